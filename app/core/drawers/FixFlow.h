#pragma once

// The Claude-driven repair of the setup checklist, without any view: the phase, the console,
// the commands under review and the runner. Two entries (every issue, or one row's issue)
// and two modes (auto-approved: Claude repairs by itself; reviewed: Claude proposes commands
// that the user switches, edits and runs). It lives with the canvas, not the drawer, so
// closing the drawer mid-fix neither ends nor orphans the run.
//
// Lives on the executor's thread. The runner works on a worker; its lines come back one
// posted task each, so they keep their order, and an operation's end is posted after its
// last line. Every operation carries a generation and a stale answer is dropped.

#include "core/drawers/FixEngine.h"
#include "core/model/DsColor.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/shell/ShellPorts.h"

#include "common/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace varnel {

enum class FixPhase { idle, planning, approving, executing };

// How the last run of commands (or auto-approved run) ended; the console header shows it.
enum class FixEnd { none, done, failed, stopped };

struct FixConsoleHeader {
    std::string text;
    std::string icon;
    DsColor color;
    bool offersStop = false;   // while planning or executing
    bool offersClose = false;  // once idle

    bool operator==(const FixConsoleHeader&) const = default;
};

struct FixFlowChange {
    enum class Kind { state, linesAppended, linesCleared, commandsReset, commandChanged };
    Kind kind;
    std::size_t index = 0;  // the first appended line, or the changed command
};

class FixFlow {
public:
    static constexpr char kEmptyPlanWarning[] =
        "[warn] Claude couldn't determine commands. Try manual fix or enable auto-approve.";

    struct Services {
        Executor& executor;
        Worker& worker;
        const UserSettings& settings;
        AlertPresenter& alerts;
        // A fresh runner for each operation.
        std::function<std::unique_ptr<FixEngine>()> makeEngine;
        std::string linearMCPURL;  // named by the all-issues prompt
    };

    explicit FixFlow(Services services);
    // Stops what runs; the worker's job keeps its runner until it returns.
    ~FixFlow();
    FixFlow(const FixFlow&) = delete;
    FixFlow& operator=(const FixFlow&) = delete;

    FixPhase phase() const { return phase_; }
    bool isFixing() const { return isFixing_; }
    const std::vector<std::string>& consoleLines() const { return consoleLines_; }
    bool showConsole() const { return showConsole_; }
    const std::vector<ProposedCommand>& proposedCommands() const { return proposedCommands_; }
    FixEnd lastEnd() const { return lastEnd_; }
    // The runner of the operation under way, or of the last one.
    const std::shared_ptr<FixEngine>& fixRunner() const { return fixRunner_; }

    bool showsApprovalPanel() const { return phase_ == FixPhase::approving && !proposedCommands_.empty(); }
    bool showsConsoleView() const { return showConsole_ && !consoleLines_.empty(); }
    bool canRunApproved() const;
    FixConsoleHeader consoleHeader() const;

    // Every fixable issue at once; nothing without a Claude path or while a fix runs.
    void startFix(const std::vector<std::string>& issues);
    // One row's issue ("<title>: <message>"); the console shows only the runner's lines.
    void fixSingleIssue(const std::string& issue);
    // Runs the reviewed list as shown (switches and edits included).
    void executeApproved();
    // "Cancel" of the review: the commands go, the console stays.
    void cancelReview();
    // Ends the planning or the run (the runner ends its process groups); idle once it returned.
    void stop();
    // The console's close button, once idle.
    void closeConsole();

    void setApproved(const tessik::Uuid& id, bool approved);
    // Asks for the command's new text in an alert with one text field; "Save" stores it in
    // the entry with this id, if it is still there.
    void editCommand(const tessik::Uuid& id);

    // The colour of a console line, by its leading tag.
    static DsColorAt lineColor(std::string_view line);

    Signal<FixFlowChange> changed;
    // A fix ran to its end (auto-approved run or commands): the checklist refreshes.
    Signal<> finished;

private:
    bool canStart() const;
    void begin(FixPhase phase);
    // How a job on the worker hands its result back: posted to the main thread, where it is
    // dropped if the flow is gone or has moved on. Nothing of the flow is touched before,
    // since the flow may be destroyed while its job still runs.
    struct Handback {
        Executor& executor;
        Lifetime::Guard alive;
        FixFlow* flow;
        Generation::Ticket generation;
        template <typename Result>
        void operator()(Result result, std::function<void(std::type_identity_t<Result>)> onResult) const;
    };
    Generation::Ticket launch(std::function<void(FixEngine&, const FixOutput&, const Handback&)> job);
    void appendLine(std::string line);
    void endRun(bool succeeded);
    void onPlanned(std::vector<ProposedCommand> plan, bool allIssues);
    void setPhase(FixPhase phase, bool isFixing);
    void setCommands(std::vector<ProposedCommand> commands);
    void clearConsole();
    void tell(FixFlowChange::Kind kind, std::size_t index = 0) { changed.emit({kind, index}); }

    Services services_;
    FixPhase phase_ = FixPhase::idle;
    bool isFixing_ = false;
    std::vector<std::string> consoleLines_;
    bool showConsole_ = false;
    std::vector<ProposedCommand> proposedCommands_;
    FixEnd lastEnd_ = FixEnd::none;
    bool stopRequested_ = false;
    std::shared_ptr<FixEngine> fixRunner_;
    Generation generation_;
    Lifetime lifetime_;
};

}  // namespace varnel
