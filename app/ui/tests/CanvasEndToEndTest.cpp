// The main canvas as a new user meets it: the real Varnel on a virtual display in a
// temporary HOME, with the simulator stand-in booted and sample-app installed, the real
// TessikMCP (Varnel's child, and the one the fake agent starts on standard I/O) and the
// real probe, and the fake agent as `claude`. The canvas lists, measures and selects the
// simulator, pre-warms sample-app with the probe once, runs a plan typed into the prompt
// on Return, shows the live phase and then the debrief with the report decoded; Ctrl+N
// returns to the briefing. Keys and clicks go through the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/platform/HttpClient.h"

#include "SimulatorSession.h"
#include "varnel/testing/FeedFixtures.h"

#include "testing/Files.h"

#include <fstream>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::assistantText;
using testing::eventually;
namespace sim = tessik::simulator::testing;

constexpr char kPlan[] = "Sign in with the test account";

class CanvasEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    int prewarms() {
        auto trace = tessik::testing::readFile(launchTrace);
        int count = 0;
        for (auto at = trace.find("Probe path: "); at != std::string::npos; at = trace.find("Probe path: ", at + 1)) ++count;
        return count;
    }
};

TEST_F(CanvasEndToEndTest, ListsMeasuresSelectsPreWarmsOnceRunsATypedPlanAndReturnsToTheBriefing) {
    ASSERT_TRUE(startVarnel());

    // Listed, measured through simctl getenv and selected; the settings hold mode and UDID.
    ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == udid(); })) << canvas("detectedDevices").dump()
                                                                                   << varnel.output();
    auto devices = canvas("detectedDevices");
    ASSERT_EQ(devices.size(), 1u) << devices.dump();
    EXPECT_EQ(devices[0]["id"], udid());
    EXPECT_EQ(devices[0]["platform"], "iOS.17.5");
    EXPECT_TRUE(eventually([&] { return canvas("detectedDevices.0.logicalWidth") == 393; })) << canvas("detectedDevices").dump();
    EXPECT_EQ(canvas("detectedDevices.0.logicalHeight"), 852);
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "selectedSimulatorUDID") == udid(); }));
    EXPECT_EQ(testing::storedSetting(tools, "testingMode"), "simulatorOnly");

    // sample-app pre-warmed with the probe, once: it marks itself ready, TessikMCP knows the device.
    ASSERT_TRUE(waitForPreWarm());
    // Varnel's own TessikMCP was told the device and the app.
    CurlHttpClient http;
    json status;
    EXPECT_TRUE(eventually([&] {
        auto answer = http.send({"GET", "http://127.0.0.1:" + std::to_string(varnel.port()) + "/status"});
        status = answer && answer->status == 200 ? json::parse(answer->body, nullptr, false) : json();
        return status.is_object() && status.value("simulatorId", "") == udid();
    })) << status.dump();
    EXPECT_EQ(status.value("bundleId", ""), sim::kSampleAppBundleId);
    // Once: the five-second device poll that follows does not launch it again.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(prewarms(), 1) << tessik::testing::readFile(launchTrace);

    // A plan typed into the prompt runs on Return: live while the agent works, then the debrief.
    tools.setAgentTranscript(json{
        {"events",
         {{{"line", {{"type", "system"}, {"session_id", "sess-canvas"}}}},
          {{"mcpTool", "tessik_screen_text"}, {"arguments", json::object()}},
          {{"line", assistantText("[STEP] TC1: Sign in")}},
          {{"waitForFile", "seen-live"}, {"line", {{"type", "result"},
                                                  {"result", testing::FeedFixtures::finalReport("## Summary\nSign-in works.").detail().value_or("")},
                                                  {"num_turns", 3}, {"duration_ms", 1200}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(varnel.type(kPlan));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::live); })) << varnel.output();
    std::ofstream(tools.home() / "seen-live") << "";
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    auto runs = agentRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(testing::mentions(runs.back(), kPlan));
    EXPECT_TRUE(eventually([&] { return canvas("hasTestReport") == true; }));
    EXPECT_EQ(canvas("reportSummary"), "Sign-in works");

    // Ctrl+N: back to the briefing.
    ASSERT_TRUE(varnel.keysUntil({"ctrl+n"}, [&] { return phase() == static_cast<int>(AppPhase::briefing); }));
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
