// The run's device preparation and the pre-warm against the simulator stand-in: the sample
// app launched with the real probe, found running afterwards, and relaunched by the pre-warm.

#include "core/agent/AppLaunch.h"
#include "core/agent/DevicePreparation.h"

#include "varnel/testing/RecordingSeams.h"

#include "common/Paths.h"

#include "SimulatorSession.h"
#include "testing/ShippedTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace varnel {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

// Answers the pre-warm's HTTP requests itself with a 200 and keeps each body, so the test can
// compare what was posted with no server listening.
class PostedDefaults final : public HttpClient {
public:
    tessik::Result<HttpResponse> send(const HttpRequest& request) override {
        bodies.push_back(request.body);
        return HttpResponse{200, {}, R"({"result":"Defaults updated"})"};
    }
    std::vector<std::string> bodies;
};

class DevicePreparationEndToEndTest : public ::testing::Test {
protected:
    // Runs one preparation and flattens each feed item to a pair of title and detail. An item
    // without a detail gets an empty string, so the tests can compare plain pairs; `run` receives
    // the outcome.
    std::vector<std::pair<std::string, std::string>> prepare(const TestConfig& config, PreparedRun& run) {
        std::vector<std::pair<std::string, std::string>> items;
        DevicePreparationOptions options;
        options.navPathsDir = session.home() / "nav-paths";
        ModeDevicePreparation(options).prepare(config, run, [&](FeedItem item) {
            items.emplace_back(item.title(), item.detail().value_or(""));
        });
        return items;
    }

    // Members are built in the order they are declared, and that order matters: `environment`
    // reads from `session`, and the search path is completed only once `environment` has set PATH.
    // Keep the three in this sequence.
    sim::SimulatorSession session{{.name = "varnel-prep-e2e",
                                   .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; }}};
    // A user's environment: the user's PATH, which Varnel completes with the simulator's tools
    // at start, and the core run as the installed Varnel: TessikMCP and the probe are found in
    // the shipped tree.
    sim::ScopedEnvironment environment{[this] {
        auto variables = session.environment();
        const char* path = std::getenv("PATH");
        // getenv returns null when PATH is unset, and a string can't be built from null, so that
        // case becomes an empty PATH.
        variables["PATH"] = path ? path : "";
        variables["VARNEL_BUNDLE_DIR"] = tessik::testing::shippedTree().string();
        return variables;
    }()};
    // The value is never read. The member exists so that its initializer runs the call while the
    // fixture is being built, after `environment` and before any test body.
    bool searchPathCompleted = [] {
        tessik::addSimulatorToolsToSearchPath();
        return true;
    }();
};

TEST_F(DevicePreparationEndToEndTest, TheAppStartsWithTheProbeAndIsThenFoundRunning) {
    if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
    auto udid = session.firstDeviceUdid();
    ASSERT_TRUE(udid);
    ASSERT_EQ(session.boot(*udid).exitStatus, 0);
    ASSERT_EQ(session.installSampleApp().exitStatus, 0);

    TestConfig config;
    config.mode = TestingMode::simulatorOnly;
    config.bundleIdentifier = sim::kSampleAppBundleId;
    PreparedRun run;
    auto items = prepare(config, run);
    // With the app not yet running, the feed shows three steps: the simulator, the launch, and the
    // probe answering.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], std::make_pair(std::string("Pre-warming"), std::string("Simulator: iPhone 15")));
    EXPECT_EQ(items[1], std::make_pair(std::string("Pre-warming"), std::string("Launching app...")));
    EXPECT_EQ(items[2].first, "✅ Tessik SDK active");
    EXPECT_TRUE(run.tessikAvailable);
    EXPECT_NE(run.userPrompt.find("The app is ALREADY RUNNING"), std::string::npos);

    // A fresh PreparedRun, so that `tessikAvailable` can't be left over from the first call. The
    // app still runs, so the launch step drops out and two items remain instead of three.
    PreparedRun again;
    items = prepare(config, again);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], std::make_pair(std::string("Pre-warming"), std::string("App ready")));
    EXPECT_TRUE(again.tessikAvailable);

    // The pre-warm ends the app and starts it again with the probe.
    fs::remove(AppLaunch::readinessMarker());
    auto posted = std::make_shared<PostedDefaults>();
    RecordingSleeper sleeper;
    AppLaunch::PrewarmOptions options;
    // PostedDefaults ignores the address, so nothing has to listen there.
    options.tessikMCPURL = "http://127.0.0.1:1";
    options.http = posted;
    options.sleeper = &sleeper;
    AppLaunch::prewarm(*udid, false, sim::kSampleAppBundleId, options);
    // A missing trace file reads as an empty string, so the two searches below fail instead of the
    // read itself.
    std::ifstream trace(AppLaunch::launchTracePath());
    std::string traced{std::istreambuf_iterator<char>(trace), {}};
    EXPECT_NE(traced.find("Probe path: " + AppLaunch::stagedProbePath().string()), std::string::npos) << traced;
    EXPECT_NE(traced.find(std::string("simctl launch result: ") + sim::kSampleAppBundleId + ": "), std::string::npos)
        << traced;
    // Comparing the whole vector checks the count as well as the text: exactly one post, with its
    // keys in this order and no spaces.
    EXPECT_EQ(posted->bodies,
              std::vector<std::string>{R"({"simulatorId":")" + *udid + R"(","bundleId":"com.tessik.SampleShop"})"});
    // The relaunched app loads the probe again.
    bool marked = false;
    // The marker was removed before the pre-warm, so finding it now means the relaunched app wrote
    // a new one. 200 polls of 50 ms give it about 10 seconds.
    for (int poll = 0; poll < 200 && !marked; ++poll) {
        marked = fs::exists(AppLaunch::readinessMarker());
        if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(marked);
}

}  // namespace
}  // namespace varnel
