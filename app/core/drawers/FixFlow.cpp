/*
 * Takes a repair from its start to its outcome in the console. A start resets the console, then
 * launch() gives a worker job a fresh engine; output lines and the result return as tasks posted
 * to the executor, where the flow's state is changed. Auto-approved runs go from executing
 * straight to endRun(), while reviewed ones pass through onPlanned() and wait in approving for
 * executeApproved() or cancelReview(). A stop only sets a flag and cancels the engine; the phase
 * changes once the operation's result arrives.
 */
#include "core/drawers/FixFlow.h"

#include "core/fix/FixPrompts.h"

#include <algorithm>
#include <utility>

namespace varnel {

FixFlow::FixFlow(Services services) : services_(std::move(services)) {}

// The lifetime ends first, so tasks still queued or posted later find the guard dead and leave the
// destroyed flow alone.
FixFlow::~FixFlow() {
    lifetime_.end();
    if (fixRunner_ && isFixing_) fixRunner_->cancel();
}

bool FixFlow::canRunApproved() const {
    return std::any_of(proposedCommands_.begin(), proposedCommands_.end(),
                       [](const ProposedCommand& command) { return command.approved; });
}

// Only the idle phase looks at lastEnd_, so an earlier outcome cannot show while a new operation
// runs or a plan is under review.
FixConsoleHeader FixFlow::consoleHeader() const {
    switch (phase_) {
    case FixPhase::planning:
        return {"Claude is analyzing...", "terminal.fill", DsColor::neonBlue, true, false};
    case FixPhase::executing:
        return {"Running commands...", "terminal.fill", DsColor::neonBlue, true, false};
    case FixPhase::approving:
        return {"Done", "checkmark.circle.fill", DsColor::neonBlue, false, false};
    case FixPhase::idle:
        break;
    }
    // A run that failed or was stopped is not shown as a success.
    if (lastEnd_ == FixEnd::failed) return {"Failed", "xmark", DsColor::neonRed, false, true};
    if (lastEnd_ == FixEnd::stopped) return {"Stopped", "xmark", DsColor::neonAmber, false, true};
    return {"Done", "checkmark.circle.fill", DsColor::neonGreen, false, true};
}

// isFixing_ is false during a review too, so this does not limit starts to the idle phase.
bool FixFlow::canStart() const { return !isFixing_ && services_.settings.resolvedClaudePath().has_value(); }

// Clears stopRequested_ because a leftover stop would make onPlanned() or endRun() treat the new
// operation as stopped. The phase is set last, so its state change reports flags that are already
// reset.
void FixFlow::begin(FixPhase phase) {
    lastEnd_ = FixEnd::none;
    stopRequested_ = false;
    clearConsole();
    showConsole_ = true;
    setPhase(phase, true);
}

Generation::Ticket FixFlow::launch(std::function<void(FixEngine&, const FixOutput&, const Handback&)> job) {
    // Taking a new ticket makes lines and results of any earlier operation stale.
    auto generation = generation_.next();
    fixRunner_ = services_.makeEngine();
    auto alive = lifetime_.guard();
    // Called on the worker. It refers to the executor directly, not through services_, and uses
    // this only inside the posted task, after the guard and ticket checks.
    FixOutput sink = [&executor = services_.executor, this, alive, generation](const std::string& line) {
        executor.post([this, alive, generation, line] {
            if (alive && generation_.isCurrent(generation)) appendLine(line);
        });
    };
    Handback back{services_.executor, alive, this, generation};
    // The job shares ownership of the engine, so replacing fixRunner_ or destroying the flow does
    // not destroy a runner in use.
    services_.worker.runLong([engine = fixRunner_, job = std::move(job), sink, back] { job(*engine, sink, back); });
    return generation;
}

// type_identity_t keeps the callback out of template deduction: Result comes from the first
// argument alone, which lets callers pass a plain lambda.
template <typename Result>
void FixFlow::Handback::operator()(Result result, std::function<void(std::type_identity_t<Result>)> onResult) const {
    // Copies the members instead of capturing the Handback, which may be gone with its job before
    // the task runs.
    executor.post([flow = flow, alive = alive, generation = generation, result = std::move(result),
                   onResult = std::move(onResult)]() mutable {
        if (alive && flow->generation_.isCurrent(generation)) onResult(std::move(result));
    });
}

void FixFlow::startFix(const std::vector<std::string>& issues) {
    if (!canStart()) return;
    // Can be dereferenced because canStart() has just found a path.
    auto claude = *services_.settings.resolvedClaudePath();
    if (services_.settings.autoApproveFixes()) {
        begin(FixPhase::executing);
        auto prompt = FixRunner::buildFixAllPrompt(issues, services_.linearMCPURL);
        // The outer lambda runs on the worker and must not use this; it only passes it to the
        // inner one, which runs on the executor after the checks.
        launch([this, claude, prompt](FixEngine& engine, const FixOutput& sink, const Handback& back) {
            back(engine.runAutoApprove(claude, prompt, sink), [this](bool ok) { endRun(ok); });
        });
        return;
    }
    begin(FixPhase::planning);
    std::string issue;
    // Joins the issues into one text: "A: x" and "B: y" become "A: x; B: y".
    for (const auto& text : issues) issue += (issue.empty() ? "" : "; ") + text;
    launch([this, claude, issue](FixEngine& engine, const FixOutput& sink, const Handback& back) {
        back(engine.planFix(claude, issue, sink),
             [this](std::vector<ProposedCommand> plan) { onPlanned(std::move(plan), true); });
    });
}

void FixFlow::fixSingleIssue(const std::string& issue) {
    if (!canStart()) return;
    auto claude = *services_.settings.resolvedClaudePath();
    if (services_.settings.autoApproveFixes()) {
        begin(FixPhase::executing);
        auto prompt = FixPrompts::fixOne(issue);
        launch([this, claude, prompt](FixEngine& engine, const FixOutput& sink, const Handback& back) {
            back(engine.runAutoApprove(claude, prompt, sink), [this](bool ok) { endRun(ok); });
        });
        return;
    }
    begin(FixPhase::planning);
    launch([this, claude, issue](FixEngine& engine, const FixOutput& sink, const Handback& back) {
        back(engine.planFix(claude, issue, sink),
             [this](std::vector<ProposedCommand> plan) { onPlanned(std::move(plan), false); });
    });
}

void FixFlow::onPlanned(std::vector<ProposedCommand> plan, bool allIssues) {
    // A stop requested during planning wins even if a complete plan came back: its commands are
    // never shown for review.
    if (stopRequested_) {
        endRun(false);
        return;
    }
    if (plan.empty()) {
        if (allIssues) appendLine(kEmptyPlanWarning);
        setPhase(FixPhase::idle, false);
        return;
    }
    // Counted before the move, which gives the list away. The commands are stored before the phase
    // changes, since the approval panel needs both.
    auto count = plan.size();
    setCommands(std::move(plan));
    setPhase(FixPhase::approving, false);
    if (allIssues) appendLine("[plan] " + std::to_string(count) + " command(s) proposed \u2014 review below");
}

// Does not go through begin(), so the planning output stays in the console above the output of the
// run.
void FixFlow::executeApproved() {
    if (phase_ != FixPhase::approving || !canRunApproved()) return;
    lastEnd_ = FixEnd::none;
    stopRequested_ = false;
    setPhase(FixPhase::executing, true);
    // What runs is the list as shown, edits and switches included.
    launch([this, commands = proposedCommands_](FixEngine& engine, const FixOutput& sink, const Handback& back) {
        back(engine.executeCommands(commands, sink), [this](bool ok) {
            // The list is emptied before endRun(), so listeners to finished no longer see commands
            // that have already run.
            setCommands({});
            endRun(ok);
        });
    });
}

// A requested stop outranks the result: if the last command succeeds just as the user stops,
// succeeded is true but the run still ends as stopped.
void FixFlow::endRun(bool succeeded) {
    if (stopRequested_) {
        lastEnd_ = FixEnd::stopped;
        // The runner says so itself when it was stopped mid-operation; between two steps it may not.
        if (consoleLines_.empty() || consoleLines_.back() != FixRunner::kStoppedLine) appendLine(FixRunner::kStoppedLine);
    } else {
        lastEnd_ = succeeded ? FixEnd::done : FixEnd::failed;
    }
    setPhase(FixPhase::idle, false);
    finished.emit();
}

void FixFlow::cancelReview() {
    if (phase_ != FixPhase::approving) return;
    setCommands({});
    setPhase(FixPhase::idle, false);
}

// The phase stays as it is until the engine returns, so the console header keeps its running look
// meanwhile. A second call does nothing.
void FixFlow::stop() {
    if (phase_ != FixPhase::planning && phase_ != FixPhase::executing) return;
    if (stopRequested_ || !fixRunner_) return;
    stopRequested_ = true;
    fixRunner_->cancel();
}

void FixFlow::closeConsole() {
    if (phase_ != FixPhase::idle) return;
    showConsole_ = false;
    clearConsole();
    tell(FixFlowChange::Kind::state);
}

// Entries that already have the wanted value are skipped, so repeating a switch emits nothing.
void FixFlow::setApproved(const tessik::Uuid& id, bool approved) {
    for (std::size_t i = 0; i < proposedCommands_.size(); ++i) {
        if (proposedCommands_[i].id != id || proposedCommands_[i].approved == approved) continue;
        proposedCommands_[i].approved = approved;
        tell(FixFlowChange::Kind::commandChanged, i);
        tell(FixFlowChange::Kind::state);  // "Run Approved" may change
    }
}

void FixFlow::editCommand(const tessik::Uuid& id) {
    auto found = std::find_if(proposedCommands_.begin(), proposedCommands_.end(),
                              [&](const ProposedCommand& command) { return command.id == id; });
    if (found == proposedCommands_.end()) return;
    Alert alert{Alert::Style::informational, "Edit Command", found->description, {"Save", "Cancel"}, found->command, 1};
    // The list may change while the alert is open: the answer finds its entry again by id.
    auto alive = lifetime_.guard();
    services_.alerts.presentWithField(std::move(alert), [this, alive, id](std::size_t button, std::string text) {
        // Button 0 is "Save", the first in the alert's list; any other answer leaves the command
        // unchanged.
        if (!alive || button != 0) return;
        for (std::size_t i = 0; i < proposedCommands_.size(); ++i) {
            if (proposedCommands_[i].id != id) continue;
            proposedCommands_[i].command = std::move(text);
            tell(FixFlowChange::Kind::commandChanged, i);
            return;
        }
    });
}

DsColorAt FixFlow::lineColor(std::string_view line) {
    // A line shorter than the tag yields a shorter piece and does not match, so an empty line gets
    // the default colour.
    auto startsWith = [line](std::string_view tag) { return line.substr(0, tag.size()) == tag; };
    if (startsWith("[error]") || startsWith("[fail]")) return {DsColor::neonRed};
    // "[run" has no closing bracket, so it matches "[run]" as well as a tag with more text, such
    // as "[run 1/3]".
    if (startsWith("[tool]") || startsWith("[run")) return {DsColor::neonBlue};
    if (startsWith("[result]") || startsWith("[output]")) return {DsColor::textSecondary};
    if (startsWith("[done]") || startsWith("[ok]")) return {DsColor::neonGreen};
    if (startsWith("[plan]") || startsWith("[claude]")) return {DsColor::neonPurple};
    return {DsColor::textPrimary, 0.8};
}

void FixFlow::appendLine(std::string line) {
    consoleLines_.push_back(std::move(line));
    // The index is that of the new line: appending a third line reports 2.
    tell(FixFlowChange::Kind::linesAppended, consoleLines_.size() - 1);
}

void FixFlow::setPhase(FixPhase phase, bool isFixing) {
    phase_ = phase;
    isFixing_ = isFixing;
    tell(FixFlowChange::Kind::state);
}

void FixFlow::setCommands(std::vector<ProposedCommand> commands) {
    proposedCommands_ = std::move(commands);
    tell(FixFlowChange::Kind::commandsReset);
}

// An already empty console emits no linesCleared.
void FixFlow::clearConsole() {
    if (consoleLines_.empty()) return;
    consoleLines_.clear();
    tell(FixFlowChange::Kind::linesCleared);
}

}  // namespace varnel
