#pragma once

// The test library drawer without Qt: three tabs over the library's recorded flows, saved
// cases and QA checklist, each entry run with one click, the add and edit sheets' cases and
// the sync every 60 seconds while the drawer is shown. It owns no data: lists and the fetch
// flag are the library's, the run is the session's, "Run All" is the run queue's. Rows are
// addressed by their entry's id. Main thread.

#include "core/library/TestLibraryStore.h"
#include "core/model/DsColor.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/settings/UserSettings.h"
#include "core/state/AppState.h"
#include "core/state/RunQueue.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

enum class LibraryTab { flows, saved, checklist };
inline constexpr std::array<LibraryTab, 3> kLibraryTabs{LibraryTab::flows, LibraryTab::saved, LibraryTab::checklist};
// "Flows", "Saved Tests", "Checklist".
std::string_view title(LibraryTab tab);

// What a tab shows when its list is empty.
struct TabEmptyState {
    std::string_view icon;
    std::string_view title;
    std::string_view subtitle;
};
TabEmptyState emptyStateOf(LibraryTab tab);

// "Replay: <name>[\n<description>]\n\nRECORDED FLOW:\n<steps>".
std::string flowPlan(const TessikFlowRef& flow);
// "Test: <title>[\n<notes>][\nCheck these API endpoints via Tessik: <a>, <b>]".
std::string qaPlan(const TessikQAItem& item);

// The checklist orb: "PASSED" green, "FAILED" red, anything else (compared exactly) ghost.
DsColor qaStatusColor(std::string_view status);
// The "HIGH" pill is shown for exactly "HIGH".
bool isHighPriority(std::string_view priority);
// A saved case's orb and result text: ghost without a result, green when all passed, else red.
DsColor resultColor(const SavedTestCase& testCase);
// "<passed>/<total> passed"; none without a result.
std::optional<std::string> resultText(const SavedTestCase& testCase);

class LibraryDrawerModel {
public:
    struct Services {
        Executor& executor;
        AppState& state;
        UserSettings& settings;
        TestLibraryStore& library;
        RunQueue& queue;
        // Starts the library's fetch of the flows and checklist from TessikMCP.
        std::function<void()> fetch;
        std::chrono::milliseconds syncInterval{60'000};
    };

    explicit LibraryDrawerModel(Services services);
    ~LibraryDrawerModel();
    LibraryDrawerModel(const LibraryDrawerModel&) = delete;
    LibraryDrawerModel& operator=(const LibraryDrawerModel&) = delete;

    LibraryTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(LibraryTab tab);
    std::size_t count(LibraryTab tab) const;
    std::size_t totalCount() const;
    // The play buttons and "Run All": only while no run is in progress.
    bool canRun() const { return !services_.state.isRunning(); }
    bool isSyncing() const { return services_.library.isFetchingFlows(); }

    // The sync button (and each tick): a fetch unless one is running.
    void sync();
    // The drawer came on screen: the first automatic fetch comes one interval later.
    void startAutoSync();
    // The drawer left the screen.
    void stopAutoSync();
    bool isAutoSyncing() const { return autoSyncTimer_.has_value(); }

    // Each writes the plan and starts a run; an unknown id or a run in progress does nothing.
    // True when a run started.
    bool runFlow(const tessik::Uuid& id);
    bool runQAItem(const tessik::Uuid& id);
    bool runSavedCase(const tessik::Uuid& id);
    // Every saved case, one after another.
    bool runAll();

    // The add sheet's case: a fresh id, no name, the session's plan, its Figma address
    // when there is one, the feed's recorded flow, created now.
    static SavedTestCase newCaseFrom(const AppState& state);
    SavedTestCase newCase() const { return newCaseFrom(services_.state); }
    // The edit sheet's copy of a saved case; none for an unknown id.
    std::optional<SavedTestCase> editCopy(const tessik::Uuid& id) const;
    // The sheets' onSave: appends a new case, replaces one with the same id in place.
    void save(const SavedTestCase& testCase);
    // The row menu's "Delete": at once, without confirmation.
    void remove(const tessik::Uuid& id);

    // Told when the selected tab changed.
    Signal<> changed;

private:
    Services services_;
    LibraryTab selectedTab_ = LibraryTab::flows;
    std::optional<TimerId> autoSyncTimer_;
    Lifetime lifetime_;
};

}  // namespace varnel
