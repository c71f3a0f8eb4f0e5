// The top bar and its drawers as a new user meets them on the real Varnel, with sample-app on
// the simulator stand-in and the fake agent (see SampleAppEndToEnd): choosing Cursor in the
// AI tool chip registers the real TessikMCP in Cursor's configuration beside another server
// while the window keeps answering; a run's lessons light the Lessons pill and a removal the
// agent suggested, approved in the drawer, outlives a restart; the flow recorder turns AXe's
// tap and typing on the stand-in into rows with label and screen, and Save Flow stores a
// "recorded" case. Keys and clicks go through the X server.
#include "SampleAppEndToEnd.h"

#include "core/platform/AtomicWriter.h"

#include "SimulatorSession.h"
#include "varnel/testing/FeedFixtures.h"

namespace varnel {
namespace {

using nlohmann::json;
using testing::eventually;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

class TopBarEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    // The stand-in's AXe on the booted simulator.
    ::testing::AssertionResult axe(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (fs::path(sim::toolsBinDirectory()) / "axe").string());
        arguments.insert(arguments.end(), {"--udid", udid()});
        return run(std::move(arguments));
    }
};

TEST_F(TopBarEndToEndTest, ChoosingCursorInTheChipRegistersTheRealTessikMCPKeepingAnotherServer) {
    auto config = tools.home() / ".cursor" / "mcp.json";
    ASSERT_TRUE(writeFileAtomically(config, R"({"mcpServers": {"other": {"command": "/usr/bin/other-mcp"}}})"));
    ASSERT_FALSE(udid().empty());
    ASSERT_TRUE(startVarnel());
    auto servers = [&] {
        auto text = readWholeFile(config, 1 << 20);
        return text ? json::parse(*text, nullptr, false)["mcpServers"] : json();
    };

    ASSERT_TRUE(varnel.click("aiToolChip"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("toolItem-cursor"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("toolItem-cursor"));
    ASSERT_TRUE(eventually([&] { return servers().contains("TessikMCP"); })) << servers().dump() << varnel.output();
    EXPECT_EQ(servers()["TessikMCP"]["command"], (tools.home() / ".varnel" / "bin" / "TessikMCP").string());
    EXPECT_EQ(servers()["other"]["command"], "/usr/bin/other-mcp");
    EXPECT_TRUE(eventually([&] { return varnel.text("toolName") == "Cursor"; }));
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "selectedToolName") == "Cursor"; }));
    EXPECT_TRUE(eventually([&] { return varnel.shown("topBarToast"); })) << varnel.output();
    // The window still answers: the Knowledge pill opens its drawer.
    ASSERT_TRUE(varnel.click("knowledgePill"));
    EXPECT_TRUE(eventually([&] { return canvas("showKnowledge") == true; }));
    EXPECT_TRUE(varnel.quit());
}

TEST_F(TopBarEndToEndTest, ARunsLessonsLightTheBadgeAndAnApprovedRemovalOutlivesARestart) {
    ASSERT_FALSE(udid().empty());
    ASSERT_TRUE(startVarnel());
    auto report = "## Summary\nThe cart works.\n\nREPORT_JSON:" + std::string(testing::FeedFixtures::kSampleReportJson) +
                  "\n\nLESSONS_JSON: [\"Cart needs a scroll\", \"Splash waits 5 s\"]\n"
                  "LESSONS_MAINTENANCE:\nRemove: [\"Splash waits 5 s\"]\nWhy: the splash is gone";
    tools.setAgentTranscript(json{
        {"events", {{{"line", {{"type", "system"}, {"session_id", "sess-lessons"}}}},
                    {{"line", {{"type", "result"}, {"result", report}, {"num_turns", 2}, {"duration_ms", 800}}}}}},
        {"exitStatus", 0}}.dump());
    EXPECT_FALSE(varnel.shown("lessonsBadge"));
    ASSERT_TRUE(runTypedPlan("Check the cart"));
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "2"; })) << varnel.output();
    EXPECT_TRUE(varnel.shown("lessonsBadge"));

    ASSERT_TRUE(varnel.click("lessonsPill"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("removalRow0/acceptButton"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("removalRow0/acceptButton"));
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "1"; }));
    ASSERT_TRUE(varnel.quit());

    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "1"; })) << varnel.output();
    ASSERT_TRUE(varnel.keysUntil({"ctrl+l"}, [&] { return varnel.shown("lessonRow0"); }));
    EXPECT_EQ(varnel.property("lessonsSection", "context.lessons"), json::array({"Cart needs a scroll"}));
    EXPECT_TRUE(varnel.quit());
}

// Mended: a lesson holding a line break was written as two lines of the lessons file, so it
// came back as two lessons after a restart; it is kept as one line.
TEST_F(TopBarEndToEndTest, ALessonWithALineBreakIsStillOneLessonAfterARestart) {
    ASSERT_FALSE(udid().empty());
    ASSERT_TRUE(startVarnel());
    auto report = "## Summary\nThe cart works.\n\nREPORT_JSON:" + std::string(testing::FeedFixtures::kSampleReportJson) +
                  "\n\nLESSONS_JSON: [\"Multi\\nline lesson: first\", \"Second lesson\"]";
    tools.setAgentTranscript(json{
        {"events", {{{"line", {{"type", "system"}, {"session_id", "sess-lines"}}}},
                    {{"line", {{"type", "result"}, {"result", report}, {"num_turns", 2}, {"duration_ms", 800}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(runTypedPlan("Check the cart"));
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "2"; })) << varnel.output();
    ASSERT_TRUE(varnel.quit());

    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "2"; })) << varnel.output();
    ASSERT_TRUE(varnel.keysUntil({"ctrl+l"}, [&] { return varnel.shown("lessonRow1"); }));
    EXPECT_EQ(varnel.property("lessonsSection", "context.lessons"),
              json::array({"Multi line lesson: first", "Second lesson"}));
    EXPECT_EQ(varnel.text("lessonsCount"), "2");
    auto file = readWholeFile(tools.home() / ".varnel" / "apps" / sim::kSampleAppBundleId / "lessons_ios.txt", 1 << 20);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, "Multi line lesson: first\nSecond lesson");
    EXPECT_TRUE(varnel.quit());
}

TEST_F(TopBarEndToEndTest, TheRecorderTurnsAxeTapAndTypeOnTheStandInIntoRowsAndSavesARecordedFlow) {
    ASSERT_FALSE(udid().empty());
    ASSERT_TRUE(startVarnel());
    // The pre-warm launches sample-app with the probe, which names the screens.
    ASSERT_TRUE(waitForPreWarm());

    ASSERT_TRUE(varnel.keysUntil({"ctrl+d"}, [&] { return varnel.shown("flowNameField"); }));
    ASSERT_TRUE(varnel.click("flowNameField"));
    ASSERT_TRUE(varnel.type("Sign in"));
    ASSERT_TRUE(eventually([&] { return varnel.enabled("startRecordingButton"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("startRecordingButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("stopRecordingButton"); }));

    ASSERT_TRUE(axe({"tap", "--id", "login.email"}));
    ASSERT_TRUE(axe({"type", "qa@example.com"}));
    ASSERT_TRUE(axe({"tap", "--label", "Sign In"}));
    auto steps = [&] { return varnel.property("recordingView", "recorder.steps"); };
    ASSERT_TRUE(eventually([&] { return steps().is_array() && steps().size() == 3; })) << steps().dump() << varnel.output();
    EXPECT_EQ(varnel.text("stepRow2/stepDetail"), "\"qa@example.com\"");
    EXPECT_EQ(varnel.text("stepRow3/stepDetail"), "\"Sign In\"");
    EXPECT_EQ(varnel.text("stepRow3/stepScreen"), "Sample App.Login");

    ASSERT_TRUE(varnel.click("stopRecordingButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("saveFlowButton"); }));
    EXPECT_EQ(varnel.text("stepCount"), "3 steps recorded");
    ASSERT_TRUE(varnel.click("saveFlowButton"));
    // Stored in the library of the chosen app, as a "recorded" case with its steps.
    json saved;
    ASSERT_TRUE(eventually([&] {
        for (const auto& entry : fs::recursive_directory_iterator(tools.home() / ".varnel"))
            if (entry.path().filename() == "test_library.json") {
                auto text = readWholeFile(entry.path(), 1 << 20);
                auto cases = text ? json::parse(*text, nullptr, false) : json();
                for (const auto& each : cases.is_array() ? cases : json::array())
                    if (each.value("prompt", "") == "Replay recorded flow: Sign in") saved = each;
            }
        return saved.is_object();
    })) << varnel.output();
    EXPECT_EQ(saved["tags"], json::array({"recorded"}));
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
