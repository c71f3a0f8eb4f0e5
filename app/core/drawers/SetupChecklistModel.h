#pragma once

// The system-status checklist without any view: three setup rows (Claude CLI, Xcode,
// Simulator) with their actions, the integration rows, the "Fix with Claude" rule, the
// unfolded row and the refresh. The rows are derived from the newest `AppState.setupStatus`
// and the settings each time they are asked for. Lives on the executor's thread; Boot and
// "Install CLT" block, so they run on the worker.

#include "core/drawers/FixFlow.h"
#include "core/model/DsColor.h"
#include "core/model/SetupStatus.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/state/AppState.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

struct SetupRow {
    std::string title;
    std::string icon;
    StepStatus step;
    DsColorAt dot;
    bool showsBoot = false;
    bool showsInstallCLT = false;
    bool showsFix = false;
    bool showsInstructionsToggle = false;
    bool isExpanded = false;  // its instructions are shown
    std::string fixIssue;     // what its wand hands to the fix flow

    bool operator==(const SetupRow&) const = default;
};

struct IntegrationRow {
    std::string title;
    std::string description;
    std::string icon;
    DsColorAt dot;
    std::string message;

    bool operator==(const IntegrationRow&) const = default;
};

class SetupChecklistModel {
public:
    static constexpr char kNotChecked[] = "Not checked";
    static constexpr auto kRefreshSignal = std::chrono::seconds(3);

    struct Services {
        Executor& executor;
        Worker& worker;
        AppState& state;
        UserSettings& settings;
        FixFlow& fix;
        // Block; called on the worker.
        std::function<void()> bootSimulator;
        std::function<void()> installCommandLineTools;
        // Whether this machine has `xcode-select` ("Install CLT" is offered only then).
        std::function<bool()> hasXcodeSelect;
    };

    explicit SetupChecklistModel(Services services);
    ~SetupChecklistModel();
    SetupChecklistModel(const SetupChecklistModel&) = delete;
    SetupChecklistModel& operator=(const SetupChecklistModel&) = delete;

    // Before the first check: only "Checking..." shows.
    bool hasStatus() const { return services_.state.setupStatus().has_value(); }
    std::vector<SetupRow> setupRows() const;
    // Keyed by position: two custom servers of one name are two rows.
    std::vector<IntegrationRow> integrationRows() const;
    bool showsFixButton() const;
    // What "Fix with Claude" hands to the fix flow: every row in error, integrations included.
    std::vector<std::string> fixIssues() const;
    bool canRefresh() const { return !isRefreshing_ && !services_.fix.isFixing(); }

    const std::optional<std::string>& expandedRow() const { return expandedRow_; }
    bool isRefreshing() const { return isRefreshing_; }

    // The instructions toggle of the row with this title.
    void toggleInstructions(const std::string& title);
    void refresh();
    void boot();
    void installCommandLineTools();
    void fixAll();
    void fixRow(const std::string& title);

    // Anything shown may have changed.
    Signal<> changed;

    static DsColorAt dotColor(StepStatus::State state);

private:
    bool hasClaude() const { return services_.settings.resolvedClaudePath().has_value(); }
    void tell() { changed.emit(); }

    Services services_;
    std::optional<std::string> expandedRow_;
    bool isRefreshing_ = false;
    bool hasXcodeSelect_ = false;
    std::optional<TimerId> refreshTimer_;
    Lifetime lifetime_;
    // Last: they end first, before what their slots read.
    ScopedConnection stateConnection_;
    ScopedConnection settingsConnection_;
    ScopedConnection claudePathConnection_;
    ScopedConnection fixConnection_;
    ScopedConnection fixFinishedConnection_;
};

}  // namespace varnel
