/*
 * Puts the menu's rules in front of the application state. A run command tests its condition again
 * before it calls the state, and a named action goes through a table of handlers indexed by the
 * enum. Run state changes and table changes are announced through the same signal.
 */
#include "core/shell/TestCommands.h"

namespace varnel {

namespace {

// In the order of the enum, because the enumerator's value is the index: lessons is 3, the fourth
// name. A name left out would still compile and leave an empty last entry.
constexpr std::array<std::string_view, kNamedActions.size()> kActionNames = {
    "saveTestCase", "exportHTML", "testLibrary", "lessons", "history", "recordFlow", "systemStatus"};

std::size_t indexOf(NamedAction action) { return static_cast<std::size_t>(action); }

}  // namespace

std::string_view actionName(NamedAction action) { return kActionNames[indexOf(action)]; }

std::optional<NamedAction> namedActionFrom(std::string_view name) {
    for (auto action : kNamedActions) {
        if (actionName(action) == name) return action;
    }
    return std::nullopt;
}

TestCommands::TestCommands(AppState& appState, UserSettings& settings) : appState_(appState), settings_(settings) {
    // The can... answers depend on no other field.
    connection_ = ScopedConnection(appState_.changed, [this](StateField field) {
        if (field == StateField::isRunning) changed.emit();
    });
}

TestCommands::~TestCommands() = default;

void TestCommands::newTest() {
    if (canNewTest()) appState_.newTest();
}

void TestCommands::runTest() {
    if (canRunTest()) appState_.runTest(settings_);
}

void TestCommands::stopTest() {
    if (canStopTest()) appState_.stopTest();
}

void TestCommands::connectAction(NamedAction action, std::function<void()> handler) {
    handlers_[indexOf(action)] = std::move(handler);
    changed.emit();
}

void TestCommands::disconnectAction(NamedAction action) {
    handlers_[indexOf(action)] = nullptr;
    changed.emit();
}

bool TestCommands::isConnected(NamedAction action) const { return static_cast<bool>(handlers_[indexOf(action)]); }

void TestCommands::trigger(NamedAction action) {
    // Calls a copy, so the handler may disconnect or replace its own action while it runs.
    if (auto handler = handlers_[indexOf(action)]) handler();
}

}  // namespace varnel
