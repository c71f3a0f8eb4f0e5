/*
 * Turns library entries into test plans and starts them, while a repeating timer refreshes the
 * lists. The free functions build plan texts and pick colours from their arguments alone. The
 * methods that run one entry share a path: find it by id, check that no run is in progress, hand
 * its content to the session and report whether a run started. Lists are read from the library at
 * each call, so nothing here needs updating after a fetch, save or removal.
 */
#include "core/drawers/LibraryDrawerModel.h"

#include <algorithm>

namespace varnel {

namespace {

// Returns a pointer into the caller's vector, so it must not be kept once that vector can change.
// An unknown id gives null; of two entries with the same id the first is taken.
template <typename T>
const T* findById(const std::vector<T>& entries, const tessik::Uuid& id) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const T& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace

std::string_view title(LibraryTab tab) {
    switch (tab) {
    case LibraryTab::flows: return "Flows";
    case LibraryTab::saved: return "Saved Tests";
    case LibraryTab::checklist: return "Checklist";
    }
    return "";
}

TabEmptyState emptyStateOf(LibraryTab tab) {
    switch (tab) {
    case LibraryTab::flows: return {"record.circle", "No recorded flows", "Record a flow in Tessik"};
    case LibraryTab::saved: return {"tray", "No saved tests", "Run a test then tap Save"};
    case LibraryTab::checklist:
        return {"checklist", "No checklist items", "Register via Tessik.shared.registerChecklist()"};
    }
    return {};
}

// The blank line before the steps stays when the description is empty: name "Login" and steps "Tap
// OK" give "Replay: Login\n\nRECORDED FLOW:\nTap OK".
std::string flowPlan(const TessikFlowRef& flow) {
    std::string plan = "Replay: " + flow.name;
    if (!flow.description.empty()) plan += "\n" + flow.description;
    plan += "\n\nRECORDED FLOW:\n" + flow.steps;
    return plan;
}

std::string qaPlan(const TessikQAItem& item) {
    std::string plan = "Test: " + item.title;
    if (!item.notes.empty()) plan += "\n" + item.notes;
    if (!item.endpoints.empty()) {
        plan += "\nCheck these API endpoints via Tessik: ";
        for (std::size_t i = 0; i < item.endpoints.size(); ++i) {
            // The separator goes before every endpoint but the first, so two entries "/a" and "/b"
            // read "/a, /b" with no trailing comma.
            if (i > 0) plan += ", ";
            plan += item.endpoints[i];
        }
    }
    return plan;
}

DsColor qaStatusColor(std::string_view status) {
    if (status == "PASSED") return DsColor::neonGreen;
    if (status == "FAILED") return DsColor::neonRed;
    return DsColor::textGhost;
}

bool isHighPriority(std::string_view priority) { return priority == "HIGH"; }

DsColor resultColor(const SavedTestCase& testCase) {
    if (!testCase.lastResult) return DsColor::textGhost;
    // Compares the two counts only: 3 of 3 is green, 2 of 3 is red, and 0 of 0 is green as well.
    return testCase.lastResult->passed == testCase.lastResult->total ? DsColor::neonGreen : DsColor::neonRed;
}

std::optional<std::string> resultText(const SavedTestCase& testCase) {
    if (!testCase.lastResult) return std::nullopt;
    return std::to_string(testCase.lastResult->passed) + "/" + std::to_string(testCase.lastResult->total) + " passed";
}

LibraryDrawerModel::LibraryDrawerModel(Services services) : services_(std::move(services)) {}

LibraryDrawerModel::~LibraryDrawerModel() {
    // The guard ends before the timer is cancelled, so a tick that still arrives finds `alive`
    // false and does not touch the model.
    lifetime_.end();
    stopAutoSync();
}

void LibraryDrawerModel::setSelectedTab(LibraryTab tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    changed.emit();
}

std::size_t LibraryDrawerModel::count(LibraryTab tab) const {
    const auto& library = services_.library;
    switch (tab) {
    case LibraryTab::flows: return library.tessikFlows().size();
    case LibraryTab::saved: return library.testCases().size();
    case LibraryTab::checklist: return library.tessikQAItems().size();
    }
    return 0;
}

std::size_t LibraryDrawerModel::totalCount() const {
    std::size_t total = 0;
    // A new tab is counted here only once it is also listed in kLibraryTabs.
    for (auto tab : kLibraryTabs) total += count(tab);
    return total;
}

void LibraryDrawerModel::sync() {
    if (!isSyncing() && services_.fetch) services_.fetch();
}

void LibraryDrawerModel::startAutoSync() {
    // One tick source at most, however often the drawer is shown.
    stopAutoSync();
    autoSyncTimer_ = services_.executor.startRepeating(services_.syncInterval, [this, alive = lifetime_.guard()] {
        if (alive) sync();
    });
}

void LibraryDrawerModel::stopAutoSync() {
    // Returning quietly without a timer lets startAutoSync and the destructor call this
    // unconditionally.
    if (!autoSyncTimer_) return;
    services_.executor.cancel(*autoSyncTimer_);
    autoSyncTimer_.reset();
}

bool LibraryDrawerModel::runFlow(const tessik::Uuid& id) {
    const auto* flow = findById(services_.library.tessikFlows(), id);
    // Both checks come before setTestPlan, so an unknown id or a run in progress leaves the
    // current plan untouched.
    if (!flow || !canRun()) return false;
    services_.state.setTestPlan(flowPlan(*flow));
    return services_.state.runTest(services_.settings);
}

bool LibraryDrawerModel::runQAItem(const tessik::Uuid& id) {
    const auto* item = findById(services_.library.tessikQAItems(), id);
    if (!item || !canRun()) return false;
    services_.state.setTestPlan(qaPlan(*item));
    return services_.state.runTest(services_.settings);
}

bool LibraryDrawerModel::runSavedCase(const tessik::Uuid& id) {
    const auto* testCase = findById(services_.library.testCases(), id);
    if (!testCase || !canRun()) return false;
    // `testCase` points into the library's list; the copy stays valid if that list changes while
    // the run is set up.
    SavedTestCase copy = *testCase;
    return varnel::runSavedCase(services_.state, services_.settings, copy);
}

bool LibraryDrawerModel::runAll() {
    if (!canRun()) return false;
    // Collects ids in the library's order; the queue gets no pointers into the list.
    std::vector<tessik::Uuid> ids;
    for (const auto& testCase : services_.library.testCases()) ids.push_back(testCase.id);
    return services_.queue.runAll(ids);
}

// Only builds the case; it enters the library when save() is called with it.
SavedTestCase LibraryDrawerModel::newCaseFrom(const AppState& state) {
    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.prompt = state.testPlan();
    if (!state.figmaUrl().empty()) testCase.figmaUrl = state.figmaUrl();
    testCase.recordedFlow = TestLibrary::extractFlow(state.feedItems());
    testCase.createdAt = tessik::Date::now();
    return testCase;
}

std::optional<SavedTestCase> LibraryDrawerModel::editCopy(const tessik::Uuid& id) const {
    const auto* testCase = findById(services_.library.testCases(), id);
    if (!testCase) return std::nullopt;
    return *testCase;
}

void LibraryDrawerModel::save(const SavedTestCase& testCase) { services_.library.save(testCase); }

void LibraryDrawerModel::remove(const tessik::Uuid& id) { services_.library.remove(id); }

}  // namespace varnel
