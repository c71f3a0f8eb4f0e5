// The canvas on the simulator stand-in's real xcrun: the booted simulator listed, measured
// through simctl getenv and selected (the settings hold its mode and UDID), sample-app
// pre-warmed once with the real probe, a typed plan run and its report decoded at the end,
// New Test back to the briefing.

#include "core/agent/AppLaunch.h"
#include "core/canvas/CanvasModel.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"
#include "core/wiring/SystemServices.h"

#include "SimulatorSession.h"
#include "varnel/testing/FeedFixtures.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/ToolHome.h"
#include "varnel/testing/RecordingSeams.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace varnel {
namespace {

// TessikMCP's HTTP API as the pre-warm sees it: every posted body kept.
class PostedDefaults final : public HttpClient {
public:
    tessik::Result<HttpResponse> send(const HttpRequest& request) override {
        std::lock_guard lock(mutex);
        bodies.push_back(request.body);
        return HttpResponse{200, {}, R"({"result":"Defaults updated"})"};
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
    std::mutex mutex;
    std::vector<std::string> bodies;
};

using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

class CanvasEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
    }
    // The pre-warmed app does not outlive the test.
    void TearDown() override {
        if (udid) SetupService::shell("xcrun simctl terminate " + shq(*udid) + " " + sim::kSampleAppBundleId, 10);
    }
    void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(session.runUntil(condition)); }

    ToolHome tools;
    ScopedEnvironment environment{tools.shippedEnvironment()};
    std::optional<std::string> udid;
    testing::RunSession session;
};

TEST_F(CanvasEndToEndTest, ListsMeasuresSelectsPreWarmsOnceRunsAndReturnsToTheBriefing) {
    ::setenv("SIMKIT_SCREEN", "393x852@3", 1);
    udid = Devices::bootFirstAvailableSimulator();
    ASSERT_TRUE(udid);
    ASSERT_TRUE(SetupService::shell("xcrun simctl install " + shq(*udid) + " " + shq(sim::sampleAppBundle()), 30));
    session.settings.setBundleIdentifier(sim::kSampleAppBundleId);

    AppState state{session.services()};
    ThreadWorker worker(2);
    bool withProbe = !sim::probeLibrary().empty();
    std::vector<std::string> launches;
    auto posted = std::make_shared<PostedDefaults>();
    RecordingSleeper sleeper;
    ServiceSettings serviceSettings(session.defaults);
    auto services = SystemServices::canvas(session.executor, worker, state, session.settings, serviceSettings, {});
    services.launchAppWithProbe = [&](const std::string& id, bool isAndroid, const std::string& app) {
        launches.push_back(id + " " + app);
        AppLaunch::PrewarmOptions options;
        options.tessikMCPURL = "http://127.0.0.1:1";
        options.http = posted;
        options.sleeper = &sleeper;
        if (withProbe) AppLaunch::launchAppWithProbe(id, isAndroid, app, std::move(options));
    };
    services.detectTools = [] { return std::vector<AIToolDetector::DetectedTool>{}; };
    CanvasModel canvas{services};
    canvas.show();
    waitFor([&] { return canvas.selectedDevice().has_value() && canvas.fields().installedApps.size() == 1; });

    auto device = *canvas.selectedDevice();
    EXPECT_EQ(device.id, *udid);
    EXPECT_EQ(device.platform, "iOS.17.5");
    EXPECT_EQ(device.logicalWidth, 393);
    EXPECT_EQ(device.logicalHeight, 852);
    EXPECT_EQ(session.settings.testingMode(), TestingMode::simulatorOnly);
    EXPECT_EQ(session.settings.selectedSimulatorUDID(), *udid);
    EXPECT_EQ(canvas.fields().installedApps[0].bundleId, sim::kSampleAppBundleId);
    EXPECT_EQ(launches, (std::vector<std::string>{*udid + " " + sim::kSampleAppBundleId}));
    if (withProbe) {
        // sample-app restarted with the probe, which marks itself ready; TessikMCP told the device.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!fs::exists(AppLaunch::readinessMarker()) || posted->count() == 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(AppLaunch::readinessMarker()));
        ASSERT_EQ(posted->count(), 1u);
        EXPECT_EQ(posted->bodies[0], R"({"simulatorId":")" + *udid + R"(","bundleId":"com.tessik.SampleShop"})");
    }

    // A typed plan runs on Return; the feed goes live, then the debrief shows the report.
    for (auto& item : testing::FeedFixtures::finishedRun())
        session.runners.runScript.steps.push_back({std::chrono::milliseconds(0), item});
    state.setTestPlan("Sign in with the test account");
    canvas.runTest();
    EXPECT_EQ(canvas.phase(), AppPhase::live);
    session.settle();
    EXPECT_EQ(canvas.phase(), AppPhase::debrief);
    ASSERT_TRUE(canvas.fields().cachedTestReport);
    EXPECT_EQ(canvas.fields().cachedTestReport->summary, "Sign-in works");
    EXPECT_EQ(launches.size(), 1u);

    canvas.newTest();
    EXPECT_EQ(canvas.phase(), AppPhase::briefing);
    canvas.hide();
    ::unsetenv("SIMKIT_SCREEN");
}

}  // namespace
}  // namespace varnel
