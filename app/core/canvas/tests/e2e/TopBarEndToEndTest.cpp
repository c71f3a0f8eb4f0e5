// The top bar's outside effects with real programs, each in a temporary HOME: the tool chip
// registering the real TessikMCP with Cursor off the caller's thread, keeping Cursor's other
// servers; and the flow recorder reading what the stand-in simulator journals while AXe taps
// and types in the sample app with the probe, saved as a "recorded" case.

#include "core/canvas/AiToolMenu.h"
#include "core/drawers/FlowRecorder.h"
#include "core/library/TestLibraryStore.h"
#include "core/mcp/MCPService.h"
#include "core/platform/AtomicWriter.h"
#include "core/wiring/SystemServices.h"

#include "varnel/testing/ManualExecutor.h"

#include "SimulatorSession.h"
#include "common/JsonCoding.h"
#include "testing/ShippedTree.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using namespace std::chrono_literals;

// The two tests drive application objects against real programs and files, then judge them by what
// ends up on disk. Each puts a ScopedEnvironment in place before it builds the objects under test,
// and pumps a ManualExecutor itself, so posted work advances only when the test asks. The first
// seeds a config, picks a tool, pumps until the registered signal arrives and reads the config
// back. The second starts the recorder, acts on the app, pumps until the steps show up, then
// stops, saves and loads the library through a second store.
TEST(ToolChipEndToEndTest, ChoosingCursorWritesTheRealTessikMCPPathAndKeepsAnotherServer) {
    tessik::testing::TemporaryDirectory home("chip-home");
    // The core as the installed Varnel runs it, its TessikMCP in the shipped tree.
    sim::ScopedEnvironment environment(
        {{"HOME", home.path().string()}, {"VARNEL_BUNDLE_DIR", tessik::testing::shippedTree().string()}});
    auto config = home.path() / ".cursor" / "mcp.json";
    // Seeded before the choice, so the registration meets an existing file: one that wrote the
    // config from scratch would lose this entry and fail the check below.
    ASSERT_TRUE(writeFileAtomically(config, R"({"mcpServers": {"other": {"command": "/usr/bin/other-server"}}})"));

    // Declared before the settings and the menu built on them: locals are destroyed in reverse
    // order, so these outlive both.
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    ManualExecutor executor;
    ThreadWorker worker(1);
    UserSettings settings({defaults, secrets, executor, worker, {}});
    AiToolMenu menu(SystemServices::aiToolMenu(settings, executor, worker));
    std::optional<AiToolMenu::Registration> done;
    // Connected before the choice, so the outcome cannot be emitted without a listener.
    menu.registered.connect([&](const AiToolMenu::Registration& registration) { done = registration; });

    auto tools = AIToolDetector::detectAll();
    auto cursor = std::find_if(tools.begin(), tools.end(), [](const auto& tool) { return tool.id == "cursor"; });
    ASSERT_NE(cursor, tools.end());
    ASSERT_TRUE(cursor->isDetected);
    // The config holds only the other server here, which must not count as registered; otherwise
    // hasMCP at the end would prove nothing.
    ASSERT_FALSE(cursor->hasMCP);
    menu.chooseTool(*cursor);
    // The caller's thread goes on at once; the outcome comes back to it.
    EXPECT_EQ(settings.selectedToolName(), "Cursor");
    // Each round waits up to 200 ms for posted work and runs it on this thread, where the callback
    // fills done. After 60 seconds the loop gives up and the assertion below reports the missing
    // outcome.
    for (auto deadline = std::chrono::steady_clock::now() + 60s; !done && std::chrono::steady_clock::now() < deadline;) {
        executor.waitForPosted(200ms);
        executor.runPending();
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->outcome.success) << done->outcome.message;
    EXPECT_TRUE(done->hasMCP);

    auto text = readWholeFile(config, 1 << 20);
    ASSERT_TRUE(text);
    auto json = tessik::json::parse(*text);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["mcpServers"]["other"]["command"], "/usr/bin/other-server");
    fs::path stable = (*json)["mcpServers"]["TessikMCP"]["command"].get<std::string>();
    EXPECT_EQ(stable, home.path() / ".varnel" / "bin" / "TessikMCP");
    EXPECT_EQ(fs::file_size(stable), fs::file_size(MCPService::tessikMCPPath())) << "a copy of the real server";
}

TEST(RecorderEndToEndTest, AxeTapAndTypeOnTheStandInBecomeRowsAndSaveARecordedCase) {
    // Without the probe the expected screen names cannot appear, so the test is skipped before a
    // session is started.
    if (sim::probeLibrary().empty()) GTEST_SKIP() << "the build has no probe to name screens";
    sim::SimulatorSession session;
    sim::ScopedEnvironment environment(session.environment());
    auto udid = session.launchSampleAppWithProbe();
    ASSERT_TRUE(udid);
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !fs::exists(session.readyMarker()) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(50ms);

    ManualExecutor executor;
    std::ostringstream console;
    TestLibraryStore library(session.home() / ".varnel", console);
    // Both lambdas capture by reference: the session and the library are declared earlier and so
    // outlive the recorder.
    FlowRecorder recorder({executor,
                           [&] { return std::make_unique<SimulatorStepSource>(session.home() / ".simkit" / "input-journal.jsonl"); },
                           [&](const SavedTestCase& testCase) { library.save(testCase); }});
    recorder.setRecordingName("Sign in");
    ASSERT_TRUE(recorder.canStart());
    // Started ahead of the AXe calls, so that all three actions fall within the recording.
    recorder.startRecording();
    ASSERT_TRUE(session.axe(*udid, {"tap", "--id", "login.email"}).succeeded());
    ASSERT_TRUE(session.axe(*udid, {"type", "qa@example.com"}).succeeded());
    ASSERT_TRUE(session.axe(*udid, {"tap", "--label", "Sign In"}).succeeded());
    // Two clocks move here. The real sleep gives the journal time to be written, while advance
    // moves the executor's own time. At most 50 rounds make about 5 real seconds and 50 executor
    // seconds.
    for (int tick = 0; tick < 50 && recorder.liveSteps().size() < 3; ++tick) {
        std::this_thread::sleep_for(100ms);
        executor.advance(1s);
    }
    recorder.stopRecording();

    const auto& steps = recorder.liveSteps();
    ASSERT_EQ(steps.size(), 3u);
    // Rows follow the order of the AXe calls: index 0 is the tap on the email field, 1 the typing,
    // 2 the button.
    EXPECT_EQ(steps[1].action, "type_text");
    EXPECT_EQ(steps[1].label, "qa@example.com");
    EXPECT_EQ(steps[2].action, "tap");
    EXPECT_EQ(steps[2].label, "Sign In");
    EXPECT_EQ(stepDetail(steps[2]), "\"Sign In\"");
    // As the probe's screen tracker names the sample app's login screen.
    for (const auto& step : steps) EXPECT_EQ(step.screen, "Sample App.Login");

    recorder.saveRecording();
    // A second store on the same folder has to read the case from disk, so what the first one
    // holds in memory cannot satisfy these checks.
    TestLibraryStore reloaded(session.home() / ".varnel", console);
    ASSERT_EQ(reloaded.testCases().size(), 1u);
    const auto& saved = reloaded.testCases().front();
    EXPECT_EQ(saved.tags, (std::vector<std::string>{"recorded"}));
    EXPECT_EQ(saved.prompt, "Replay recorded flow: Sign in");
    ASSERT_TRUE(saved.recordedFlow);
    EXPECT_EQ(saved.recordedFlow->steps[2].label, "Sign In");
    session.run({"xcrun", "simctl", "terminate", *udid, sim::kSampleAppBundleId});
}

}  // namespace
}  // namespace varnel
