// The run history as a user's runs leave it: the real Varnel on a virtual display over
// sample-app, a plan typed into the prompt and run on Return, the fake agent as `claude`
// passing both cases and then ending without a report in each way a run can: the agent exits
// 1, the user clicks Stop, the agent is killed, the user quits with Ctrl+Q, the desktop quits
// it with SIGTERM. Each run's record in ~/.varnel/test_history.json says how it ended, as
// result.json does, and the history never reads it as a pass.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/canvas/DebriefSummary.h"
#include "core/library/TestHistoryStore.h"

#include "testing/ProcessWatch.h"

#include <csignal>
#include <fstream>
#include <sstream>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::assistantText;
using testing::eventually;

enum class Ending { agentExitsOne, stopButton, agentKilled, ctrlQ, sigterm };

struct EndingCase {
    const char* name;
    Ending ending;
    const char* outcome;  // result.json's and the record's
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

class RunHistoryEndToEndTest : public testing::SampleAppEndToEnd,
                               public ::testing::WithParamInterface<EndingCase> {
protected:
    // The plan typed and run on Return; the agent passes both cases, then waits for `until`
    // before it exits with `exitStatus` (it waits for good when the test never makes it).
    void runPassingBothCases(const std::string& until, int exitStatus) {
        json events = json::array({{{"line", {{"type", "system"}, {"session_id", "sess-history"}}}},
                                   {{"line", assistantText("Test Cases Parsed\nTC1: Sign in\nTC2: Sign out")}},
                                   {{"line", assistantText("TC1: PASS")}},
                                   {{"line", assistantText("TC2: PASS")}},
                                   {{"waitForFile", until}, {"line", assistantText("Done looking.")}}});
        tools.setAgentTranscript(json{{"events", events}, {"exitStatus", exitStatus}}.dump());
        ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == udid(); })) << varnel.output();
        ASSERT_TRUE(varnel.click("promptField"));
        ASSERT_TRUE(typeLines("Sign in, then sign out"));
        ASSERT_TRUE(varnel.keys({"Return"}));
        ASSERT_TRUE(eventually([&] { return varnel.text("passedChip") == "2 passed"; })) << varnel.output();
    }

    std::filesystem::path varnelFolder() const { return tools.home() / ".varnel"; }
};

TEST_P(RunHistoryEndToEndTest, ARunThatEndsWithoutPassingIsRecordedSoAndNeverAsAPass) {
    const auto& c = GetParam();
    ASSERT_TRUE(startVarnel());
    runPassingBothCases("agent-may-end", c.ending == Ending::agentExitsOne ? 1 : 0);
    bool quits = c.ending == Ending::ctrlQ || c.ending == Ending::sigterm;
    switch (c.ending) {
    case Ending::agentExitsOne: std::ofstream(tools.home() / "agent-may-end") << ""; break;
    case Ending::stopButton: ASSERT_TRUE(varnel.click("stopButton")); break;
    case Ending::agentKilled: {
        pid_t agent = tessik::testing::readPid(tools.home() / ".fake-claude" / "agent.pid", 10s);
        ASSERT_GT(agent, 0);
        ASSERT_EQ(::kill(agent, SIGKILL), 0);
        break;
    }
    case Ending::ctrlQ: ASSERT_TRUE(varnel.quitWithKeys()); break;
    case Ending::sigterm: ASSERT_TRUE(varnel.quit()); break;
    }
    if (!quits) {
        ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
        ASSERT_TRUE(eventually([&] { return varnel.text("resultTitle") == kIncompleteTitle; }))
            << varnel.text("resultTitle");
        ASSERT_TRUE(eventually([&] { return testing::readJson(varnelFolder() / "result.json").is_object(); }));
        EXPECT_EQ(testing::readJson(varnelFolder() / "result.json")["status"], c.outcome);
    }

    // The record, as written and as the history reads it.
    auto file = varnelFolder() / "test_history.json";
    auto records = testing::readJson(file);
    ASSERT_TRUE(records.is_array() && records.size() == 1) << records.dump(2);
    EXPECT_EQ(records[0]["passed"], 2);
    EXPECT_EQ(records[0]["failed"], 0);
    EXPECT_EQ(records[0]["total"], 2);
    EXPECT_EQ(records[0].value("outcome", "(none)"), c.outcome) << records.dump(2);
    std::ostringstream console;
    TestHistoryStore history(file, console);
    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_NE(runStatus(history.runs()[0]), RunStatus::pass);
    EXPECT_EQ(history.passRate(1), 0.0);
    if (!quits) {
        EXPECT_TRUE(varnel.quit());
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, RunHistoryEndToEndTest,
                         ::testing::Values(EndingCase{"AgentExitsOne", Ending::agentExitsOne, "error"},
                                           EndingCase{"StopButton", Ending::stopButton, "stopped"},
                                           EndingCase{"AgentKilled", Ending::agentKilled, "error"},
                                           EndingCase{"CtrlQ", Ending::ctrlQ, "stopped"},
                                           EndingCase{"Sigterm", Ending::sigterm, "stopped"}),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace varnel
