/*
 * Tests the fix flow from its two entry points through planning, review, execution, stopping and
 * failure. The harness holds back worker and executor jobs until `settle`, so a check placed
 * before it sees the phase while work is pending, and one placed after it sees the result.
 * `FixScript` both supplies what the scripted engine answers and records what it was asked to do.
 * A reviewed fix needs two rounds, one for the plan and one after `executeApproved`; an
 * auto-approved fix needs one.
 */
#include "FixFlowHarness.h"

#include "core/fix/FixPrompts.h"

#include "varnel/testing/FakeShellPorts.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using testing::proposal;
using Lines = std::vector<std::string>;

// The two ways into the flow: a list of issues, or the one issue of a row.
enum class Entry { allIssues, singleIssue };

class FixFlowTest : public ::testing::Test {
protected:
    void start(Entry entry) {
        if (entry == Entry::allIssues) {
            flow.startFix({"Claude Code CLI is not installed", "Xcode or CLI tools are not configured"});
        } else {
            flow.fixSingleIssue("Xcode: CLI tools not configured");
        }
    }
    // Phase and isFixing, compared as one.
    std::pair<FixPhase, bool> now() const { return {flow.phase(), flow.isFixing()}; }

    testing::FixFlowHarness h;
    // References into the harness, so `h` has to be declared before them.
    FixFlow& flow = h.flow;
    testing::FixScript& script = h.script;
};

// Follows a plan of three commands with the middle one switched off, once for each entry. Both
// must behave alike except for the "proposed" line, which only the list of issues adds.
TEST_F(FixFlowTest, ReviewedFixPlansThenRunsTheApprovedCommandsFromBothEntries) {
    struct Case {
        Entry entry;
        std::string issue;
        Lines afterPlan;
    };
    const Case cases[] = {
        {Entry::allIssues, "Claude Code CLI is not installed; Xcode or CLI tools are not configured",
         {"[plan] Asking Claude to analyze the issue...", "[claude] Looking around.",
          "[plan] 3 command(s) proposed \u2014 review below"}},
        // The single-issue path adds no line of its own.
        {Entry::singleIssue, "Xcode: CLI tools not configured",
         {"[plan] Asking Claude to analyze the issue...", "[claude] Looking around."}},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps console lines, recorded calls and settings from
        // leaking into the next one.
        testing::FixFlowHarness run;
        auto& fix = run.flow;
        run.script.plan = {proposal("brew install node", "Install Node"), proposal("xcode-select -s /x", "Select"),
                         proposal("touch ~/ok", "Mark")};
        int refreshes = 0;
        // Counts `finished`, the signal on which the checklist refreshes itself.
        fix.finished.connect([&] { ++refreshes; });
        if (c.entry == Entry::allIssues) fix.startFix({"Claude Code CLI is not installed", "Xcode or CLI tools are not configured"});
        else fix.fixSingleIssue("Xcode: CLI tools not configured");
        // Nothing has run yet: the call itself must move the flow to planning and open the
        // console.
        EXPECT_EQ(fix.phase(), FixPhase::planning);
        EXPECT_TRUE(fix.isFixing());
        EXPECT_TRUE(fix.showConsole());
        EXPECT_EQ(fix.consoleHeader().text, "Claude is analyzing...");
        EXPECT_TRUE(fix.consoleHeader().offersStop);
        run.settle();
        // The list arrives as a single issue text joined with "; ", so the planner is asked once,
        // not once per issue.
        EXPECT_EQ(run.script.issues, Lines{c.issue});
        EXPECT_EQ(run.script.claudePaths, Lines{"/found/claude"});
        EXPECT_EQ(fix.phase(), FixPhase::approving);
        // Waiting for review does not count as fixing, which is why a new fix may start in this
        // phase.
        EXPECT_FALSE(fix.isFixing());
        EXPECT_TRUE(fix.showsApprovalPanel());
        EXPECT_EQ(fix.consoleLines(), c.afterPlan);
        EXPECT_EQ((fix.consoleHeader()), (FixConsoleHeader{"Done", "checkmark.circle.fill", DsColor::neonBlue}));
        EXPECT_EQ(refreshes, 0) << "no refresh follows a plan";

        // Leaves the first and third commands on, so the run below counts to 2 and not to 3.
        fix.setApproved(fix.proposedCommands()[1].id, false);
        fix.executeApproved();
        EXPECT_EQ(fix.phase(), FixPhase::executing);
        EXPECT_TRUE(fix.isFixing());
        EXPECT_EQ(fix.consoleHeader().text, "Running commands...");
        run.settle();
        EXPECT_EQ(run.script.started, (Lines{"brew install node", "touch ~/ok"}));
        // The execution lines follow the planning lines.
        Lines expected = c.afterPlan;
        // The skipped command is reported ahead of the first run although it was second in the
        // plan, and it takes no number: "[run 1/2]" is the first command and "[run 2/2]" the
        // third.
        for (const auto& line : {"[skip] xcode-select -s /x", "[run 1/2] brew install node", "[ok] Install Node",
                                 "[run 2/2] touch ~/ok", "[ok] Mark", "[done] All commands succeeded"})
            expected.push_back(line);
        EXPECT_EQ(fix.consoleLines(), expected);
        EXPECT_EQ(fix.phase(), FixPhase::idle);
        EXPECT_FALSE(fix.isFixing());
        EXPECT_TRUE(fix.proposedCommands().empty());
        // One signal for the whole run, not one for each command.
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ((fix.consoleHeader()), (FixConsoleHeader{"Done", "checkmark.circle.fill", DsColor::neonGreen, false, true}));
    }
}

// With auto-approval there is no plan and no review: Claude gets a prompt and does the work
// itself, and the flow goes straight to executing.
TEST_F(FixFlowTest, AutoApprovedFixRunsClaudeItselfFromBothEntries) {
    struct Case {
        Entry entry;
        std::string prompt;
    };
    const Case cases[] = {
        {Entry::allIssues, FixRunner::buildFixAllPrompt({"Claude Code CLI is not installed",
                                                         "Xcode or CLI tools are not configured"},
                                                        "https://mcp.linear.app/mcp")},
        {Entry::singleIssue, "Fix this on macOS: Xcode: CLI tools not configured\n\nFor MCPs use: claude mcp add -s user ..."},
    };
    for (const auto& c : cases) {
        testing::FixFlowHarness run;
        // Has to be set before the start, since the phase is checked right after it.
        run.settings.setAutoApproveFixes(true);
        int refreshes = 0;
        run.flow.finished.connect([&] { ++refreshes; });
        if (c.entry == Entry::allIssues) run.flow.startFix({"Claude Code CLI is not installed", "Xcode or CLI tools are not configured"});
        else run.flow.fixSingleIssue("Xcode: CLI tools not configured");
        EXPECT_EQ(run.flow.phase(), FixPhase::executing);
        EXPECT_TRUE(run.flow.isFixing());
        EXPECT_EQ(run.flow.consoleHeader().text, "Running commands...");
        run.settle();
        EXPECT_EQ(run.script.prompts, Lines{c.prompt});
        // `issues` is filled by planning alone, so an empty list shows that the planner was never
        // asked.
        EXPECT_TRUE(run.script.issues.empty()) << "no planning";
        EXPECT_EQ(run.flow.consoleLines(), (Lines{"Installing.", "[tool] Bash"}));
        EXPECT_EQ(run.flow.phase(), FixPhase::idle);
        EXPECT_FALSE(run.flow.isFixing());
        EXPECT_FALSE(run.flow.showsApprovalPanel());
        // An auto-approved run also ends with exactly one `finished`, so the checklist refreshes
        // after either kind.
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(run.flow.consoleHeader().text, "Done");
    }
}

// The script's plan is left empty, so there is nothing to review and both entries go back to idle.
TEST_F(FixFlowTest, AnEmptyPlanWarnsOnlyForAllIssues) {
    start(Entry::allIssues);
    h.settle();
    EXPECT_EQ(now(), std::make_pair(FixPhase::idle, false));
    EXPECT_EQ(flow.consoleLines().back(), FixFlow::kEmptyPlanWarning);

    start(Entry::singleIssue);
    h.settle();
    EXPECT_EQ(now(), std::make_pair(FixPhase::idle, false));
    // The same flow is used again: the warning from the first run is gone because a start empties
    // the console, and the single issue adds none of its own.
    EXPECT_EQ(flow.consoleLines(), (Lines{"[plan] Asking Claude to analyze the issue...", "[claude] Looking around."}));
}

// A failed run is not shown as a success.
TEST_F(FixFlowTest, AFailedRunReadsFailedInRed) {
    script.plan = {proposal("false", "Fails")};
    // Every command reports failure, whichever one it is.
    script.commandSucceeds = [](const std::string&) { return false; };
    start(Entry::allIssues);
    h.settle();
    flow.executeApproved();
    h.settle();
    // The phase goes back to idle after a failure as after a success, so the header alone tells
    // the user which it was.
    EXPECT_EQ((flow.consoleHeader()), (FixConsoleHeader{"Failed", "xmark", DsColor::neonRed, false, true}));

    // The second half covers the auto-approved path on the same flow, where the result comes from
    // `autoResult` and not from single commands.
    h.settings.setAutoApproveFixes(true);
    script.autoResult = false;
    start(Entry::singleIssue);
    // The earlier "Failed" must give way as soon as a new run starts.
    EXPECT_EQ(flow.consoleHeader().text, "Running commands...");
    h.settle();
    EXPECT_EQ(flow.consoleHeader().text, "Failed");
}

TEST_F(FixFlowTest, RunApprovedNeedsOneCommandSwitchedOn) {
    script.plan = {proposal("a", "A"), proposal("b", "B")};
    start(Entry::allIssues);
    h.settle();
    EXPECT_TRUE(flow.canRunApproved());
    // The ids are copied up front because the switches are set by id, not by position.
    auto ids = std::vector{flow.proposedCommands()[0].id, flow.proposedCommands()[1].id};
    flow.setApproved(ids[0], false);
    flow.setApproved(ids[1], false);
    EXPECT_FALSE(flow.canRunApproved());
    flow.executeApproved();
    // The call is refused and the plan stays, so the user can still switch a command back on, as
    // the next step does.
    EXPECT_EQ(flow.phase(), FixPhase::approving) << "nothing runs with every switch off";
    flow.setApproved(ids[1], true);
    EXPECT_TRUE(flow.canRunApproved());
}

TEST_F(FixFlowTest, AnEditedCommandRunsAsEditedAndKeepsItsDescriptionAndSwitch) {
    script.plan = {proposal("touch ~/a", "Create a"), proposal("touch ~/b", "Create b")};
    start(Entry::allIssues);
    h.settle();
    auto second = flow.proposedCommands()[1].id;
    // The text the scripted dialog returns as typed. The harness's presenter answers with button
    // 0, which is "Save" in the list checked below.
    h.alerts.typed = "touch ~/edited";
    flow.editCommand(second);
    // Without a recorded dialog the index below would read past the end.
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    const auto& alert = h.alerts.shown[0];
    EXPECT_EQ(alert.title, "Edit Command");
    EXPECT_EQ(alert.text, "Create b");
    EXPECT_EQ(alert.buttons, (Lines{"Save", "Cancel"}));
    // The field starts with the second command's current text, which shows that the id led to the
    // right entry.
    EXPECT_EQ(alert.field, std::optional<std::string>("touch ~/b"));
    EXPECT_EQ(flow.proposedCommands()[1].command, "touch ~/edited");
    EXPECT_EQ(flow.proposedCommands()[1].description, "Create b");
    // Editing must not switch the command off, or the run below would leave it out.
    EXPECT_TRUE(flow.proposedCommands()[1].approved);
    flow.executeApproved();
    h.settle();
    EXPECT_EQ(script.started, (Lines{"touch ~/a", "touch ~/edited"}));
}

// The dialog may be answered long after it was opened, when the list has changed. An edit
// therefore has to look its entry up again by id: here the entry moves from position 1 to 0, and
// later it is gone altogether.
TEST_F(FixFlowTest, EditFindsItsEntryByIdAndLeavesAVanishedOneAlone) {
    script.plan = {proposal("one", "One"), proposal("two", "Two")};
    start(Entry::allIssues);
    h.settle();
    auto two = flow.proposedCommands()[1].id;
    // Keeps the answers in `later`, so the test decides when each dialog closes.
    h.alerts.answerLater = true;
    h.alerts.typed = "edited";
    flow.editCommand(two);
    // While the dialog is open a new plan replaces the list: the entry has moved to the front.
    script.plan = {flow.proposedCommands()[1], proposal("three", "Three")};
    start(Entry::allIssues);
    h.settle();
    // Answers the first dialog. An edit that had remembered position 1 would now overwrite
    // "three".
    h.alerts.later.at(0)();
    EXPECT_EQ(flow.proposedCommands()[0].command, "edited");
    EXPECT_EQ(flow.proposedCommands()[1].command, "three");

    flow.editCommand(flow.proposedCommands()[1].id);
    flow.cancelReview();  // the entry is gone when the answer comes
    // The second dialog answers for an entry that `cancelReview` has removed, so nothing may be
    // changed or added.
    h.alerts.later.at(1)();
    EXPECT_TRUE(flow.proposedCommands().empty());

    // "Cancel" changes nothing.
    testing::FixFlowHarness other;
    other.script.plan = {proposal("keep", "Keep")};
    // Button 1 is "Cancel". The typed text is set as well, to show that it is ignored.
    other.alerts = ScriptedAlertPresenter(1);
    other.alerts.typed = "changed";
    other.flow.startFix({"x"});
    other.settle();
    other.flow.editCommand(other.flow.proposedCommands()[0].id);
    EXPECT_EQ(other.flow.proposedCommands()[0].command, "keep");
}

// Giving up the review and closing the console are separate steps: the first drops the commands
// and keeps the lines readable, the second hides the console and empties it.
TEST_F(FixFlowTest, CancelDiscardsTheCommandsAndKeepsTheConsole) {
    script.plan = {proposal("a", "A")};
    start(Entry::allIssues);
    h.settle();
    // A copy, so the comparison below is with the lines as they were before the cancel.
    auto lines = flow.consoleLines();
    flow.cancelReview();
    EXPECT_EQ(now(), std::make_pair(FixPhase::idle, false));
    EXPECT_TRUE(flow.proposedCommands().empty());
    EXPECT_EQ(flow.consoleLines(), lines);
    EXPECT_TRUE(flow.showsConsoleView());
    EXPECT_EQ((flow.consoleHeader()), (FixConsoleHeader{"Done", "checkmark.circle.fill", DsColor::neonGreen, false, true}));
    flow.closeConsole();
    EXPECT_FALSE(flow.showConsole());
    EXPECT_TRUE(flow.consoleLines().empty());
}

// Three starts with different outcomes: the first leads to review, the second is accepted during
// that review, and the third is ignored because the second is still planning.
TEST_F(FixFlowTest, AFixStartsWhileCommandsWaitForReviewButNotWhileOneRuns) {
    script.plan = {proposal("a", "A")};
    start(Entry::allIssues);
    h.settle();
    ASSERT_EQ(flow.phase(), FixPhase::approving);
    script.plan = {proposal("b", "B"), proposal("c", "C")};
    start(Entry::singleIssue);
    EXPECT_EQ(flow.phase(), FixPhase::planning);
    EXPECT_TRUE(flow.consoleLines().empty()) << "the console is emptied";
    // The old command is still listed, yet the approval panel is hidden because the phase is
    // planning. Both are replaced when the new plan arrives.
    EXPECT_EQ(flow.proposedCommands().size(), 1u) << "the waiting commands stay until the new plan";
    EXPECT_FALSE(flow.showsApprovalPanel());
    start(Entry::allIssues);  // ignored: a fix is under way
    h.settle();
    // One engine for the first plan and one for the second; the ignored start made none.
    EXPECT_EQ(script.engines, 2);
    // The commands "b" and "c" replace "a" and are not added to it.
    EXPECT_EQ(flow.proposedCommands().size(), 2u);
}

TEST_F(FixFlowTest, WithoutAClaudePathNothingChanges) {
    // Here the settings find no Claude tool, so both entries must return before touching anything.
    testing::FixFlowHarness none(std::nullopt);
    int changes = 0;
    none.flow.changed.connect([&](const FixFlowChange&) { ++changes; });
    none.flow.startFix({"x"});
    none.flow.fixSingleIssue("y");
    none.settle();
    // Zero signals also means that no console opens and no phase flickers.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(none.script.engines, 0);
}

// A repair can be stopped while it is planned and while it runs.
TEST_F(FixFlowTest, StopWhilePlanningEndsIdleWithAStoppedLineAndNoWarning) {
    start(Entry::allIssues);
    // Stopped before the planner's job has run, since nothing is settled yet.
    flow.stop();
    h.settle();
    EXPECT_EQ(script.cancels, 1);
    EXPECT_EQ(now(), std::make_pair(FixPhase::idle, false));
    // The planner's own lines do not appear, nor does the empty-plan warning, although the
    // script's plan is empty.
    EXPECT_EQ(flow.consoleLines(), Lines{FixRunner::kStoppedLine});
    EXPECT_EQ((flow.consoleHeader()), (FixConsoleHeader{"Stopped", "xmark", DsColor::neonAmber, false, true}));
}

TEST_F(FixFlowTest, StopWhileACommandRunsStartsNoOtherCommand) {
    script.plan = {proposal("first", "First"), proposal("second", "Second")};
    // Stops the flow from inside the run, at the moment the first command starts. The second
    // command is approved and next in line, so its absence from `started` shows that the stop was
    // noticed between the two.
    script.onCommandStarted = [this](std::size_t index) {
        if (index == 0) flow.stop();
    };
    start(Entry::allIssues);
    // Plans only. The hook fires in the second `settle`, after `executeApproved`.
    h.settle();
    flow.executeApproved();
    EXPECT_TRUE(flow.consoleHeader().offersStop);
    h.settle();
    EXPECT_EQ(script.started, Lines{"first"});
    EXPECT_EQ(flow.consoleLines().back(), FixRunner::kStoppedLine);
    EXPECT_EQ(now(), std::make_pair(FixPhase::idle, false));
    EXPECT_EQ(flow.consoleHeader().text, "Stopped");
}

TEST_F(FixFlowTest, StopDuringAnAutoApprovedRun) {
    h.settings.setAutoApproveFixes(true);
    start(Entry::allIssues);
    flow.stop();
    flow.stop();  // once is enough
    h.settle();
    // Two calls to `stop` reach the engine as one cancel.
    EXPECT_EQ(script.cancels, 1);
    EXPECT_EQ(flow.consoleLines(), Lines{FixRunner::kStoppedLine});
    EXPECT_EQ(flow.consoleHeader().text, "Stopped");
    // Idle or approving: nothing to stop.
    flow.stop();
    // The count has not moved, so a stop on an idle flow does not reach the finished engine.
    EXPECT_EQ(script.cancels, 1);
}

TEST_F(FixFlowTest, LinesFromTheRunnersThreadKeepTheirOrder) {
    // Removes the default planning lines, so the 200 numbered ones are the whole expected output.
    script.planLines.clear();
    for (int i = 0; i < 200; ++i) script.planLines.push_back("[claude] " + std::to_string(i));
    start(Entry::singleIssue);
    // Only the worker runs here. The lines it produces wait on the executor until the next step,
    // which delivers them in one go.
    h.worker.runPending();
    // Every line and the plan's end are posted in order: the lines arrive before the end.
    h.executor.runPending();
    // An exact count: the empty plan of a single issue adds no warning. It also guards the indexes
    // in the loop below.
    ASSERT_EQ(flow.consoleLines().size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(flow.consoleLines()[i], "[claude] " + std::to_string(i));
    EXPECT_EQ(flow.phase(), FixPhase::idle);
}

TEST_F(FixFlowTest, AFlowGoneBeforeItsRunnerAnswersIsLeftAlone) {
    // Held by pointer so that it can be destroyed in the middle of a run, which the fixture's own
    // flow cannot.
    auto owned = std::make_unique<FixFlow>(FixFlow::Services{h.executor, h.worker, h.settings, h.alerts,
                                                             testing::scriptedEngines(script), "u"});
    owned->startFix({"x"});
    owned.reset();
    EXPECT_EQ(script.cancels, 1) << "the run is ended with its flow";
    // Callbacks still queued must notice that their flow is gone; touching it here would use freed
    // memory.
    h.settle();  // the runner's lines and end arrive for nobody
}

// The tag counts only at the very start of the line and in lower case, so "[ERROR]" and an
// indented "[fail]" stay plain. The "[run" tag carries its numbers inside the brackets and must
// still be found.
TEST_F(FixFlowTest, LineColoursFollowTheLeadingTag) {
    struct Case {
        const char* line;
        DsColorAt colour;
    };
    // The colour for everything without a coloured tag, which includes "[warn]", "[skip]" and the
    // empty line.
    const DsColorAt plain{DsColor::textPrimary, 0.8};
    const Case cases[] = {
        {"[error] Claude exited", {DsColor::neonRed}},   {"[fail] false", {DsColor::neonRed}},
        {"[tool] Bash", {DsColor::neonBlue}},             {"[run 1/2] echo", {DsColor::neonBlue}},
        {"[result] ok", {DsColor::textSecondary}},        {"[output] x", {DsColor::textSecondary}},
        {"[done] All", {DsColor::neonGreen}},             {"[ok] Done", {DsColor::neonGreen}},
        {"[plan] 3 command(s)", {DsColor::neonPurple}},   {"[claude] hi", {DsColor::neonPurple}},
        {"[warn] Fix stopped", plain},                    {"[skip] rm", plain},
        {"Installing Node.js", plain},                    {"", plain},
        {"[ERROR] upper case", plain},                    {" [fail] indented", plain},
    };
    for (const auto& c : cases) EXPECT_EQ(FixFlow::lineColor(c.line), c.colour) << c.line;
}

}  // namespace
}  // namespace varnel
