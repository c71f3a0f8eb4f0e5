/*
 * Checks the setup checklist against a real AppState, with a scripted checker and hand-driven
 * queues in place of real checks and threads. A test puts a status into the checker, starts a
 * check and drains the queues, then reads the rows and flags the model derives from the answer.
 * Fixes go through the harness's flow, whose script records the issues it was given, while booting
 * and installing only raise counters. Nothing posted to a queue has happened until settle() runs,
 * so expectations placed before it describe the state while work is still pending.
 */
#include "FixFlowHarness.h"

#include "core/drawers/SetupChecklistModel.h"
#include "varnel/testing/RunSession.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using State = StepStatus::State;
using Lines = std::vector<std::string>;

StepStatus step(State state, std::string message, Lines instructions = {}) {
    return {state, std::move(message), std::move(instructions)};
}

// The common starting point: tests make single steps fail on top of it, so whatever a row then
// offers comes from that step alone.
SetupStatus allReady() {
    SetupStatus status;
    for (auto* row : {&status.claudeCLI, &status.xcode, &status.simulator, &status.tessikMCP, &status.figmaMCP,
                      &status.linearMCP})
        *row = step(State::ready, "ok");
    return status;
}

// The checklist over a real AppState whose check answers `session.checker.status`.
class SetupChecklistTest : public ::testing::Test {
protected:
    explicit SetupChecklistTest(std::optional<std::string> claude = "/found/claude") : fix(std::move(claude)) {}

    // The callbacks capture the fixture, so a test that flips hasXcodeSelect changes what the next
    // look-up answers without building a new model.
    SetupChecklistModel::Services services() {
        return {fix.executor, fix.worker, state, fix.settings, fix.flow, [this] { ++boots; },
                [this] { ++installs; }, [this] { return hasXcodeSelect; }};
    }
    // Shows `status` as the newest check's answer.
    void show(SetupStatus status) {
        // The answer has to be in place before the check starts, and settle() has to follow, or
        // the model would still show the previous status.
        session.checker.status = std::move(status);
        state.checkSetup(fix.settings);
        settle();
    }
    // Work on one queue may post to another, so rounds repeat until one runs nothing. The sum
    // calls all four queues in every round, where || would stop at the first that had work. The
    // clock stays put: delayed work needs advance().
    void settle() {
        while (session.worker.runPending() + fix.worker.runPending() + session.executor.runPending() +
                   fix.executor.runPending() >
               0) {
        }
    }
    // The reference points into the fixture's `rows`, which the next call replaces, so read what
    // you need before asking for another row. A missing title throws and thereby fails the test.
    const SetupRow& row(const std::string& title) {
        rows = model->setupRows();
        for (const auto& r : rows)
            if (r.title == title) return r;
        throw std::runtime_error("no row " + title);
    }
    Lines titles(const std::vector<IntegrationRow>& list) {
        Lines result;
        for (const auto& r : list) result.push_back(r.title);
        return result;
    }

    testing::FixFlowHarness fix;
    testing::RunSession session;
    AppState state{session.services()};
    bool hasXcodeSelect = true;
    int boots = 0;
    int installs = 0;
    // Declared after everything services() reads, because members are built in this order.
    // Destruction runs backwards, so the model goes before the state and queues it refers to.
    std::unique_ptr<SetupChecklistModel> model = std::make_unique<SetupChecklistModel>(services());
    std::vector<SetupRow> rows;
};

TEST_F(SetupChecklistTest, BeforeTheFirstCheckThereIsNothingButChecking) {
    EXPECT_FALSE(model->hasStatus());
    EXPECT_TRUE(model->setupRows().empty());
    EXPECT_TRUE(model->integrationRows().empty());
    EXPECT_FALSE(model->showsFixButton());
    int changes = 0;
    model->changed.connect([&] { ++changes; });
    show(allReady());
    EXPECT_TRUE(model->hasStatus());
    EXPECT_GE(changes, 1);
    // Six steps were answered but only three are setup rows; the three MCP steps appear among the
    // integration rows.
    EXPECT_EQ(model->setupRows().size(), 3u);
}

TEST_F(SetupChecklistTest, RowActionsShowByStateTitleAndTools) {
    struct Case {
        const char* name;
        State xcode;
        State simulator;
        bool xcodeSelect;
        bool boot;
        bool installCLT;
    };
    const Case cases[] = {
        {"simulator warning: Boot", State::ready, State::warning, true, true, false},
        {"simulator error: no Boot", State::ready, State::error, true, false, false},
        {"Xcode error with xcode-select: Install CLT", State::error, State::ready, true, false, true},
        {"Xcode error without xcode-select", State::error, State::ready, false, false, false},
        {"Xcode warning: no Install CLT", State::warning, State::ready, true, false, false},
    };
    // One model serves all cases, so each sets both steps and the xcode-select answer afresh and
    // inherits nothing from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hasXcodeSelect = c.xcodeSelect;
        auto status = allReady();
        status.xcode = step(c.xcode, "x", {"do this"});
        status.simulator = step(c.simulator, "s", {"do that"});
        show(status);
        model->refresh();  // the look-up of xcode-select is made again
        settle();
        EXPECT_EQ(row("Simulator").showsBoot, c.boot);
        EXPECT_EQ(row("Xcode").showsInstallCLT, c.installCLT);
        // Each action is tied to its row as well as to the state: in the last case Xcode is at
        // warning, the state that gives Simulator its Boot, and still gets none.
        EXPECT_FALSE(row("Xcode").showsBoot);
        EXPECT_FALSE(row("Simulator").showsInstallCLT);
        // Ready rows offer nothing; failing ones the wand and their instructions.
        for (const auto& r : model->setupRows()) {
            bool failing = r.step.state != State::ready;
            EXPECT_EQ(r.showsFix, failing) << r.title;
            // Instructions alone are not enough: in the first case Xcode is ready and carries "do
            // this", yet has no toggle.
            EXPECT_EQ(r.showsInstructionsToggle, failing && !r.step.instructions.empty()) << r.title;
            EXPECT_EQ(r.dot, SetupChecklistModel::dotColor(r.step.state));
        }
    }
}

TEST_F(SetupChecklistTest, DotsAndTheRowsIssue) {
    EXPECT_EQ(SetupChecklistModel::dotColor(State::ready), DsColorAt{DsColor::neonGreen});
    EXPECT_EQ(SetupChecklistModel::dotColor(State::warning), DsColorAt{DsColor::neonAmber});
    EXPECT_EQ(SetupChecklistModel::dotColor(State::error), DsColorAt{DsColor::neonRed});
    auto status = allReady();
    status.xcode = step(State::error, "CLI tools not configured");
    show(status);
    // A single row's issue is its title, a colon and the step's message, and this same text
    // reaches the fix script below.
    EXPECT_EQ(row("Xcode").fixIssue, "Xcode: CLI tools not configured");
    EXPECT_EQ(row("Xcode").icon, "hammer.fill");
    model->fixRow("Xcode");
    settle();
    EXPECT_EQ(fix.script.issues, Lines{"Xcode: CLI tools not configured"});
}

TEST_F(SetupChecklistTest, IntegrationRowsFollowTheSwitchesAndCustomServersByPosition) {
    auto status = allReady();
    status.linearMCP = step(State::error, "Not configured");
    fix.settings.setEnableFigmaMCP(false);
    fix.settings.setEnableLinearMCP(true);
    fix.settings.setEnableSlackMCP(true);
    // Two enabled servers share a name on purpose. Both must keep a row, told apart by position:
    // "stdio" at index 3, "http" at index 4. The disabled one leaves no gap.
    fix.settings.setCustomMCPs({{"notes", "notes-mcp", "stdio", true},
                                {"off", "off-mcp", "http", false},
                                {"notes", "other-notes", "http", true}});
    show(status);
    auto list = model->integrationRows();
    EXPECT_EQ(titles(list), (Lines{"TessikMCP", "Linear MCP", "Slack MCP", "notes", "notes"}));
    EXPECT_EQ(list[0], (IntegrationRow{"TessikMCP", "Simulator control + App inspection (unified)", "stethoscope",
                                       {DsColor::neonGreen}, "ok"}));
    EXPECT_EQ(list[1].dot, DsColorAt{DsColor::neonRed});
    EXPECT_EQ(list[1].message, "Not configured");
    // Rows no check looks at are not reported as working.
    EXPECT_EQ(list[2], (IntegrationRow{"Slack MCP", "Messaging: send reports to channels", "bubble.left.fill",
                                       {DsColor::textGhost}, "Not checked"}));
    EXPECT_EQ(list[3].description, "Custom stdio server");
    EXPECT_EQ(list[4].description, "Custom http server");
    EXPECT_EQ(list[4].dot, DsColorAt{DsColor::textGhost});

    fix.settings.setEnableSlackMCP(false);
    fix.settings.setEnableFigmaMCP(true);
    fix.settings.setCustomMCPs({{"off", "off-mcp", "http", false}});
    // No check ran since the switches changed, so the list follows the settings by itself. Figma
    // returns to its place before Linear, and a lone disabled custom server adds nothing.
    EXPECT_EQ(titles(model->integrationRows()), (Lines{"TessikMCP", "Figma MCP", "Linear MCP"}));
}

TEST_F(SetupChecklistTest, FixWithClaudeNeedsASetupErrorAndPassesEveryIssue) {
    auto integrationOnly = allReady();
    integrationOnly.linearMCP = step(State::error, "Not configured");
    show(integrationOnly);
    EXPECT_FALSE(model->showsFixButton()) << "integration rows alone offer no fix";

    auto withSetupError = integrationOnly;
    withSetupError.xcode = step(State::error, "CLI tools not configured");
    show(withSetupError);
    ASSERT_TRUE(model->showsFixButton());
    // The combined fix uses wording of its own instead of the row messages, setup issues first. An
    // integration failure can't bring up the button but is included once a setup error does.
    EXPECT_EQ(model->fixIssues(), (Lines{"Xcode or CLI tools are not configured", "Linear MCP is not installed"}));
    model->fixAll();
    // The flow counts as fixing as soon as fixAll() returns, before any queue is drained, so the
    // rows can't offer a second fix in between.
    EXPECT_TRUE(fix.flow.isFixing());
    // While a fix runs: no wands, no Refresh.
    EXPECT_FALSE(row("Xcode").showsFix);
    EXPECT_FALSE(model->canRefresh());
    settle();
    // All issues travel as one request, joined by "; ", so the script records a single entry.
    EXPECT_EQ(fix.script.issues, Lines{"Xcode or CLI tools are not configured; Linear MCP is not installed"});
    EXPECT_TRUE(row("Xcode").showsFix);
}

class NoClaudeChecklistTest : public SetupChecklistTest {
protected:
    // No path means no wand, whatever the claudeCLI step reports; the path and the step's state
    // are separate inputs.
    NoClaudeChecklistTest() : SetupChecklistTest(std::nullopt) {}
};

TEST_F(NoClaudeChecklistTest, WithoutAClaudePathNoWandAndNoFixButOtherActionsStay) {
    auto status = allReady();
    status.claudeCLI = step(State::error, "Not installed", {"Install"});
    status.xcode = step(State::error, "CLI tools not configured", {"x"});
    status.simulator = step(State::warning, "3 available", {"y"});
    show(status);
    EXPECT_FALSE(model->showsFixButton());
    for (const auto& r : model->setupRows()) {
        EXPECT_FALSE(r.showsFix) << r.title;
        EXPECT_TRUE(r.showsInstructionsToggle) << r.title;
    }
    EXPECT_TRUE(row("Simulator").showsBoot);
    EXPECT_TRUE(row("Xcode").showsInstallCLT);
    // Called directly, past the hidden buttons: no engine may be counted for either call.
    model->fixAll();
    model->fixRow("Xcode");
    EXPECT_EQ(fix.script.engines, 0);
}

TEST_F(SetupChecklistTest, TheUnfoldedRowSurvivesARefreshByTitle) {
    auto status = allReady();
    status.simulator = step(State::warning, "2 available \u2014 none booted", {"auto-boots", "or wand"});
    status.xcode = step(State::error, "x", {"install"});
    show(status);
    model->toggleInstructions("Simulator");
    // The unfolded row is remembered by title because the rows themselves are rebuilt with each
    // answer.
    EXPECT_EQ(model->expandedRow(), std::optional<std::string>("Simulator"));
    EXPECT_TRUE(row("Simulator").isExpanded);

    // Ready now, still with instructions: they stay shown, their toggle goes.
    status.simulator = step(State::ready, "iPhone 15 (booted)", {"still here"});
    show(status);
    EXPECT_TRUE(row("Simulator").isExpanded);
    EXPECT_FALSE(row("Simulator").showsInstructionsToggle);
    // Unfolding another row folds it.
    model->toggleInstructions("Xcode");
    EXPECT_FALSE(row("Simulator").isExpanded);
    EXPECT_TRUE(row("Xcode").isExpanded);
    model->toggleInstructions("Xcode");
    EXPECT_FALSE(model->expandedRow());
}

TEST_F(SetupChecklistTest, RefreshSignalsForThreeSecondsAndOnlyTheNewestCheckShows) {
    show(allReady());
    auto first = allReady();
    first.xcode = step(State::error, "old");
    session.checker.status = first;
    model->refresh();
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_FALSE(model->canRefresh());
    auto second = allReady();
    second.xcode = step(State::warning, "new");
    session.checker.status = second;
    // The second check starts before any queue is drained, so the refresh's own check is no longer
    // the newest when the answers are handled.
    state.checkSetup(fix.settings);
    settle();
    EXPECT_EQ(row("Xcode").step.message, "new");
    EXPECT_TRUE(model->isRefreshing()) << "a fixed signal, not the check's end";
    // 2900 ms stops just short of the three seconds, and 200 ms more makes 3100 and passes them.
    // The clock to move is fix.executor, the one handed to the model.
    fix.executor.advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(model->isRefreshing());
    fix.executor.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(model->isRefreshing());
}

TEST_F(SetupChecklistTest, BootAndInstallRunOnTheWorkerAndOnlyBootRefreshes) {
    show(allReady());
    // show() has already run a check, so later counts are compared with this one and not with
    // zero.
    int checks = session.checker.checks;
    model->boot();
    model->installCommandLineTools();
    EXPECT_EQ(boots, 0) << "nothing blocks the caller";
    EXPECT_EQ(installs, 0);
    settle();
    EXPECT_EQ(boots, 1);
    EXPECT_EQ(installs, 1);
    // Two actions finished but only one check was added, since installing the tools doesn't start
    // one.
    EXPECT_EQ(session.checker.checks, checks + 1);
}

TEST_F(SetupChecklistTest, AFixThatRanToItsEndRefreshes) {
    auto status = allReady();
    status.claudeCLI = step(State::error, "Not installed");
    show(status);
    int checks = session.checker.checks;
    // With approval automatic, settle() can carry the fix through to its end without an answer
    // from the test.
    fix.settings.setAutoApproveFixes(true);
    model->fixAll();
    settle();
    EXPECT_EQ(session.checker.checks, checks + 1);
    // Still signalling, because settle() never moves the clock and the three seconds haven't begun
    // to pass.
    EXPECT_TRUE(model->isRefreshing());
}

}  // namespace
}  // namespace varnel
