/*
 * Derives the checklist rows from the app state, the settings and the fix flow, and starts the
 * actions those rows offer. Nothing derived is stored: signals from the three sources only emit
 * `changed`, and the listener asks for the rows again. The model itself keeps the unfolded row,
 * the refresh flag with its timer, and the last answer about `xcode-select`. A fix that finishes
 * or a simulator that has booted leads back into `refresh`, which starts a new check.
 */
#include "core/drawers/SetupChecklistModel.h"

namespace varnel {

using State = StepStatus::State;

SetupChecklistModel::SetupChecklistModel(Services services) : services_(std::move(services)) {
    // An unset function counts as "no". The answer is kept because `setupRows` runs often, and
    // `refresh` asks again.
    hasXcodeSelect_ = services_.hasXcodeSelect && services_.hasXcodeSelect();
    stateConnection_ = ScopedConnection(services_.state.changed, [this](StateField field) {
        if (field == StateField::setupStatus) tell();
    });
    // Any setting triggers an update, since the integration switches and the custom servers decide
    // which rows exist.
    settingsConnection_ = ScopedConnection(services_.settings.changed, [this](Setting) { tell(); });
    claudePathConnection_ = ScopedConnection(services_.settings.resolvedClaudePathChanged, [this] { tell(); });
    // The wands and `canRefresh` depend on `isFixing`, so a state change of the flow changes what
    // is shown.
    fixConnection_ = ScopedConnection(services_.fix.changed, [this](const FixFlowChange& change) {
        if (change.kind == FixFlowChange::Kind::state) tell();
    });
    // Every fix that ran to its end checks again.
    fixFinishedConnection_ = ScopedConnection(services_.fix.finished, [this] { refresh(); });
}

SetupChecklistModel::~SetupChecklistModel() {
    // Ends the guards first, so a boot or timer callback that still arrives sees a dead model and
    // returns.
    lifetime_.end();
    if (refreshTimer_) services_.executor.cancel(*refreshTimer_);
}

DsColorAt SetupChecklistModel::dotColor(State state) {
    switch (state) {
    case State::ready:
        return {DsColor::neonGreen};
    case State::warning:
        return {DsColor::neonAmber};
    case State::error:
        // Error leaves the switch for the shared red return, which also gives a value outside the
        // enum a colour.
        break;
    }
    return {DsColor::neonRed};
}

std::vector<SetupRow> SetupChecklistModel::setupRows() const {
    const auto& status = services_.state.setupStatus();
    if (!status) return {};
    // Worked out once for all three rows: a wand needs a Claude path, and no fix may be running.
    bool wands = hasClaude() && !services_.fix.isFixing();
    auto make = [&](const char* title, const char* icon, const StepStatus& step) {
        SetupRow row{title, icon, step, dotColor(step.state)};
        bool failing = step.state != State::ready;
        // The titles passed to `make` below act as keys here, in `expandedRow_` and in `fixRow`,
        // so renaming one means changing it everywhere. A Simulator in warning offers Boot; in
        // error it does not, though it may still show the wand.
        row.showsBoot = failing && row.title == "Simulator" && step.state == State::warning;
        row.showsInstallCLT = failing && row.title == "Xcode" && step.state == State::error && hasXcodeSelect_;
        row.showsFix = failing && wands;
        row.showsInstructionsToggle = failing && !step.instructions.empty();
        // An unfolded row whose step has lost its instructions shows as folded, while
        // `expandedRow_` still remembers it.
        row.isExpanded = expandedRow_ == row.title && !step.instructions.empty();
        row.fixIssue = row.title + ": " + step.message;
        return row;
    };
    return {make("Claude CLI", "terminal.fill", status->claudeCLI), make("Xcode", "hammer.fill", status->xcode),
            make("Simulator", "iphone", status->simulator)};
}

std::vector<IntegrationRow> SetupChecklistModel::integrationRows() const {
    const auto& status = services_.state.setupStatus();
    if (!status) return {};
    auto checked = [](std::string title, std::string description, std::string icon, const StepStatus& step) {
        return IntegrationRow{std::move(title), std::move(description), std::move(icon), dotColor(step.state),
                              step.message};
    };
    // Rows no check looks at are not reported as working.
    auto unchecked = [](std::string title, std::string description, std::string icon) {
        return IntegrationRow{std::move(title), std::move(description), std::move(icon), {DsColor::textGhost},
                              kNotChecked};
    };
    const auto& settings = services_.settings;
    std::vector<IntegrationRow> rows{
        checked("TessikMCP", "Simulator control + App inspection (unified)", "stethoscope", status->tessikMCP)};
    if (settings.enableFigmaMCP())
        rows.push_back(checked("Figma MCP", "Design: screenshots, layout context", "paintbrush.fill", status->figmaMCP));
    if (settings.enableLinearMCP())
        rows.push_back(
            checked("Linear MCP", "Bugs: create & manage issues", "list.bullet.rectangle.fill", status->linearMCP));
    if (settings.enableSlackMCP())
        rows.push_back(unchecked("Slack MCP", "Messaging: send reports to channels", "bubble.left.fill"));
    for (const auto& custom : settings.customMCPs()) {
        if (custom.enabled) rows.push_back(unchecked(custom.name, "Custom " + custom.transport + " server", "puzzle.fill"));
    }
    return rows;
}

bool SetupChecklistModel::showsFixButton() const {
    const auto& status = services_.state.setupStatus();
    if (!status || !hasClaude()) return false;
    // Only the three setup steps can bring up the button. A failing integration alone does not,
    // although `fixIssues` passes it along once the button is there.
    bool setupError = status->claudeCLI.state == State::error || status->xcode.state == State::error ||
                      status->simulator.state == State::error;
    return setupError && !status->fixableIssues().empty();
}

std::vector<std::string> SetupChecklistModel::fixIssues() const {
    const auto& status = services_.state.setupStatus();
    return status ? status->fixableIssues() : std::vector<std::string>{};
}

void SetupChecklistModel::toggleInstructions(const std::string& title) {
    // There is one remembered title, so unfolding a row folds the one that was open.
    if (expandedRow_ == title) {
        expandedRow_.reset();
    } else {
        expandedRow_ = title;
    }
    tell();
}

void SetupChecklistModel::refresh() {
    hasXcodeSelect_ = services_.hasXcodeSelect && services_.hasXcodeSelect();
    isRefreshing_ = true;
    // AppState keeps only the newest check's answer.
    services_.state.checkSetup(services_.settings);
    // A second refresh restarts the signal: pressed at 0 s and again at 2 s, it ends at 5 s, not
    // at 3 s. The signal lasts a fixed time and does not wait for the check's answer.
    if (refreshTimer_) services_.executor.cancel(*refreshTimer_);
    refreshTimer_ = services_.executor.postDelayed(kRefreshSignal, [this, alive = lifetime_.guard()] {
        if (!alive) return;
        // The timer has fired, so its id is dropped before a later refresh or the destructor could
        // cancel it.
        refreshTimer_.reset();
        isRefreshing_ = false;
        tell();
    });
    tell();
}

void SetupChecklistModel::boot() {
    runInBackground(
        services_.worker, services_.executor, services_.bootSimulator,
        [this, alive = lifetime_.guard()] {
            // The boot can outlast the model, so the guard is tested before any member is used.
            if (alive) refresh();
        },
        JobKind::lengthy);
}

void SetupChecklistModel::installCommandLineTools() { services_.worker.runLong(services_.installCommandLineTools); }

void SetupChecklistModel::fixAll() {
    // Checks the rule again, so a call made after the button has gone does nothing.
    if (showsFixButton()) services_.fix.startFix(fixIssues());
}

void SetupChecklistModel::fixRow(const std::string& title) {
    // These rows are a copy taken before the fix starts, so signals sent while it starts cannot
    // disturb the loop.
    for (const auto& row : setupRows()) {
        if (row.title == title && row.showsFix) services_.fix.fixSingleIssue(row.fixIssue);
    }
}

}  // namespace varnel
