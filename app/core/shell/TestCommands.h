#pragma once

// The Test menu's rules. "Run Test" and "Stop Test" follow the run state and check it again
// when chosen, so a shortcut reaching a disabled item does nothing; "New Test" is disabled
// during a run (it would empty the feed under it). The items that belong to the canvas
// raise named actions: an item is enabled only while a view has connected its action.
// Main thread.

#include "core/platform/Signal.h"
#include "core/settings/UserSettings.h"
#include "core/state/AppState.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace varnel {

// `systemStatus` opens the System Status drawer from the application menu (Ctrl+Shift+S).
enum class NamedAction { saveTestCase, exportHTML, testLibrary, lessons, history, recordFlow, systemStatus };
inline constexpr std::array<NamedAction, 7> kNamedActions = {
    NamedAction::saveTestCase, NamedAction::exportHTML, NamedAction::testLibrary, NamedAction::lessons,
    NamedAction::history,      NamedAction::recordFlow, NamedAction::systemStatus};
std::string_view actionName(NamedAction action);
std::optional<NamedAction> namedActionFrom(std::string_view name);

class TestCommands {
public:
    TestCommands(AppState& appState, UserSettings& settings);
    ~TestCommands();
    TestCommands(const TestCommands&) = delete;
    TestCommands& operator=(const TestCommands&) = delete;

    bool canNewTest() const { return !appState_.isRunning(); }
    bool canRunTest() const { return !appState_.isRunning(); }
    bool canStopTest() const { return appState_.isRunning(); }
    void newTest();
    void runTest();
    void stopTest();

    // A view takes over an action until it lets it go; a later connection replaces an earlier one.
    void connectAction(NamedAction action, std::function<void()> handler);
    void disconnectAction(NamedAction action);
    bool isConnected(NamedAction action) const;
    // Runs the connected handler; nothing when none is.
    void trigger(NamedAction action);

    // Told when an item's enabled state may have changed.
    Signal<> changed;

private:
    AppState& appState_;
    UserSettings& settings_;
    std::array<std::function<void()>, kNamedActions.size()> handlers_;
    ScopedConnection connection_;  // last: ends first
};

}  // namespace varnel
