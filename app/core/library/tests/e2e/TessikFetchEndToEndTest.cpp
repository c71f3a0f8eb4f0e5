// The test library's fetch of recorded flows and the QA checklist against real processes:
// the real TessikMCP over standard I/O with the sample app and its probe, the real TessikMCP
// with a fake probe reporting flows and checklist items (texts by the server's own
// formatter), and stand-in servers that answer and keep running or never answer.

#include "core/library/TestLibraryStore.h"
#include "core/mcp/AIToolDetector.h"

#include "varnel/testing/ManualExecutor.h"

#include "FakeProbe.h"
#include "SimulatorSession.h"
#include "testing/ProcessWatch.h"
#include "testing/ShippedTree.h"
#include "testing/TemporaryDirectory.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessik::simulator::testing::ScopedEnvironment;
using Clock = std::chrono::steady_clock;

// The processes this one started that still run (zombies count as ended).
std::vector<pid_t> runningChildren() {
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid = 0; in >> pid;)
            if (tessik::testing::isRunning(pid)) children.push_back(pid);
    }
    return children;
}

void writeScript(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

TessikFlowRef oldFlow() { return {tessik::Uuid::random(), "Old flow", "", 1, "1. tap"}; }
TessikQAItem oldItem() { return {tessik::Uuid::random(), "Old item", "", "NORMAL", {}, "PENDING"}; }

// A library with lists from an earlier fetch, fetching on a worker thread of its own and
// storing on a manual executor, as the application's main thread would.
class FetchTest : public ::testing::Test {
protected:
    FetchTest() { library.setFetched({std::vector{oldFlow()}, std::vector{oldItem()}}); }

    // Fetches and waits for the result to reach the main thread; the time it took.
    Clock::duration fetch(TestLibraryStore::TessikFetch how) {
        auto started = Clock::now();
        library.fetchTessikData(worker, executor, std::move(how));
        EXPECT_TRUE(executor.waitForPosted(60s));
        executor.runPending();
        EXPECT_FALSE(library.isFetchingFlows());
        return Clock::now() - started;
    }

    tessik::testing::TemporaryDirectory home{"varnel-fetch"};
    std::ostringstream console;
    TestLibraryStore library{home.path() / ".varnel", console};
    ManualExecutor executor;
    ThreadWorker worker{1};
};

TEST_F(FetchTest, TheRealServerWithTheSampleAppsProbeBringsItsFlowAndChecklist) {
    tessik::simulator::testing::SimulatorSession session(
        {.name = "varnel-fetch-e2e", .discoveryFolder = "discovery", .onRunFailure = [](const std::string& m) {
             ADD_FAILURE() << m;
         }});
    ASSERT_TRUE(session.launchSampleAppWithProbe());
    auto environment = session.environment();
    environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
    environment["VARNEL_BUNDLE_DIR"] = tessik::testing::shippedTree().string();
    ScopedEnvironment scoped(environment);
    // The fetch starts the stable copy, which the application makes from the shipped tree.
    CodesignSigner signer;
    ASSERT_TRUE(AIToolDetector::ensureBinaryAtStablePath(signer));

    std::ostringstream fetchConsole;
    auto took = fetch([&] { return fetchAllFromMCP({.console = &fetchConsole}); });
    EXPECT_LT(took, 10s) << "ended by the answers, not by the limit";
    EXPECT_EQ(fetchConsole.str(), "");
    // The sample app's registered flow and checklist, through its probe, replace the earlier lists.
    ASSERT_EQ(library.tessikFlows().size(), 1u);
    const auto& flow = library.tessikFlows()[0];
    EXPECT_EQ(flow.name, "Sign in");
    EXPECT_EQ(flow.description, "From the login screen to the shop");
    EXPECT_EQ(flow.stepCount, 5);
    ASSERT_EQ(library.tessikQAItems().size(), 2u);
    EXPECT_EQ(library.tessikQAItems()[0].title, "Sign in with the test account");
    EXPECT_EQ(library.tessikQAItems()[0].notes, "me@example.com with the password secret");
    EXPECT_EQ(library.tessikQAItems()[0].endpoints, std::vector<std::string>{"/api/login"});
    EXPECT_EQ(library.tessikQAItems()[1].title, "Add a product to the cart");
    EXPECT_TRUE(runningChildren().empty());
}

TEST_F(FetchTest, FlowsAndChecklistAsTheRealServerWritesThem) {
    std::string steps;
    for (int i = 1; i <= 12; ++i) {
        if (i > 1) steps += ",";
        steps += R"({"action":"tap","screen":"Screen )" + std::to_string(i) + R"(","label":"Next",)" +
                 R"("startCoordinates":{"x":)" + std::to_string(10 * i) + R"(.7,"y":200}})";
    }
    auto flowId = tessik::Uuid::random().toString();
    std::string sync = R"j({"currentScreen":"Home","recordedFlows":[{"id":")j" + flowId +
                       R"j(","name":"Checkout (guest)","description":"From the cart","recordedAt":0,"steps":[)j" + steps +
                       R"j(]}],"qaState":{"buildNumber":"207","results":[)j"
                       R"j({"id":")j" + tessik::Uuid::random().toString() +
                       R"j(","title":"Pay — card","notes":"Use [x] the test card","priority":"HIGH",)j"
                       R"j("endpoints":["/api/pay","/api/cart"],"status":"FAILED","failNotes":"HIGH total off",)j"
                       R"j("attachedRequestIds":[]},)j"
                       R"j({"id":")j" + tessik::Uuid::random().toString() +
                       R"j(","title":"Sign in","notes":"","priority":"NORMAL","endpoints":[],"status":"PASSED",)j"
                       R"j("failNotes":"","attachedRequestIds":[]}]}})j";
    auto discovery = home.path() / "discovery";
    tessik::testing::FakeProbe probe({.discoveryDirectory = discovery,
                                      .readyMarker = home.path() / "tessprobe_ready",
                                      .syncPayload = sync});
    ScopedEnvironment scoped({{"HOME", home.path().string()},
                              {"TESSIK_TMP_DIR", home.path().string()},
                              {"TESSIK_DISCOVERY_DIR", discovery.string()},
                              {"TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort())}});

    std::ostringstream fetchConsole;
    auto took = fetch([&] { return fetchAllFromMCP({.executable = TESSIK_MCP_BINARY, .console = &fetchConsole}); });
    EXPECT_LT(took, 10s);
    EXPECT_EQ(fetchConsole.str(), "");

    ASSERT_EQ(library.tessikFlows().size(), 1u);
    const auto& flow = library.tessikFlows()[0];
    EXPECT_EQ(flow.name, "Checkout");
    EXPECT_EQ(flow.description, "From the cart");
    EXPECT_EQ(flow.stepCount, 12);
    EXPECT_EQ(std::count(flow.steps.begin(), flow.steps.end(), '\n'), 11) << flow.steps;
    EXPECT_TRUE(flow.steps.starts_with("1. tap \"Next\" at (10,200) [screen: Screen 1]\n")) << flow.steps;
    EXPECT_TRUE(flow.steps.ends_with("\n12. tap \"Next\" at (120,200) [screen: Screen 12]")) << flow.steps;

    ASSERT_EQ(library.tessikQAItems().size(), 2u);
    const auto& pay = library.tessikQAItems()[0];
    EXPECT_EQ(pay.title, "Pay");
    EXPECT_EQ(pay.status, "FAILED");
    EXPECT_EQ(pay.notes, "Use [x] the test card");
    EXPECT_EQ(pay.endpoints, (std::vector<std::string>{"/api/pay", "/api/cart"}));
    EXPECT_EQ(pay.priority, "HIGH") << "raised by the fail reason, the server writes no priority";
    EXPECT_EQ(library.tessikQAItems()[1].title, "Sign in");
    EXPECT_EQ(library.tessikQAItems()[1].priority, "NORMAL");
    EXPECT_TRUE(runningChildren().empty());
}

// Mended: with no app connected the fetch waited out both calls and ended "timed out after
// 12s"; the server's first answer that no app is connected ends it, and the lists stay.
// Mended: with no app at all the server's answer took 13 s, past the fetch's own 12 s limit
// (this test ran with 60 s); it now comes once the server finds nothing to connect to.
TEST_F(FetchTest, TheRealServerWithoutAnAppEndsTheFetchWithItsReason) {
    tessik::testing::TemporaryDirectory userHome{"varnel-fetch-home"};
    ScopedEnvironment scoped({{"HOME", userHome.path().string()},
                              {"TESSIK_DISCOVERY_DIR", (userHome.path() / "discovery").string()},
                              {"TESSIK_TMP_DIR", userHome.path().string()},
                              {"TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort())}});
    std::ostringstream fetchConsole;
    fetch([&] {
        return fetchAllFromMCP({.executable = TESSIK_MCP_BINARY, .console = &fetchConsole});
    });
    EXPECT_EQ(fetchConsole.str(), "[Varnel] TessikMCP fetch ended: Tessik not connected\n");
    ASSERT_EQ(library.tessikFlows().size(), 1u);
    EXPECT_EQ(library.tessikFlows()[0].name, "Old flow");
    EXPECT_TRUE(runningChildren().empty());
}

// Mended: with a service registry TessikMCP cannot use, each of the fetch's two calls waited
// for the probe in vain, and the reason given was that no app was connected; the first
// answer now names the registry, and the fetch ends with it.
TEST_F(FetchTest, TheRealServerWithARegistryItCannotUseEndsTheFetchWithThatReason) {
    tessik::testing::TemporaryDirectory userHome{"varnel-fetch-home"};
    auto registry = userHome.path() / "discovery";
    fs::create_directory(registry);
    fs::permissions(registry, fs::perms::all);  // open to others
    ScopedEnvironment scoped({{"HOME", userHome.path().string()},
                              {"TESSIK_DISCOVERY_DIR", registry.string()},
                              {"TESSIK_TMP_DIR", userHome.path().string()},
                              {"TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort())}});
    std::ostringstream fetchConsole;
    fetch([&] { return fetchAllFromMCP({.executable = TESSIK_MCP_BINARY, .console = &fetchConsole}); });
    EXPECT_EQ(fetchConsole.str(), "[Varnel] TessikMCP fetch ended: Tessik not connected\nDiscovery failed: refusing the folder " +
                                      registry.string() + ": writable by other users\n");
    ASSERT_EQ(library.tessikFlows().size(), 1u);
    EXPECT_EQ(library.tessikFlows()[0].name, "Old flow");
    EXPECT_TRUE(runningChildren().empty());
}

TEST_F(FetchTest, AServerThatAnswersAndKeepsRunningIsEndedOnceBothAnswersAreIn) {
    auto server = home.path() / "answering-server";
    writeScript(server, "echo $$ > \"$0.pid\"\n"
                        "cat > /dev/null\n"
                        "echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}'\n"
                        "echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[{\"type\":\"text\","
                        "\"text\":\"No QA checklist items registered.\"}]}}'\n"
                        "echo '{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"content\":[{\"type\":\"text\","
                        "\"text\":\"[0A1B2C3D] Login (1 steps)\\\\n  1. tap [screen: Home]\"}]}}'\n"
                        "exec sleep 600\n");
    std::ostringstream fetchConsole;
    auto took = fetch([&] { return fetchAllFromMCP({.executable = server, .console = &fetchConsole}); });
    EXPECT_LT(took, 10s);
    EXPECT_EQ(fetchConsole.str(), "");
    ASSERT_EQ(library.tessikFlows().size(), 1u);
    EXPECT_EQ(library.tessikFlows()[0].steps, "1. tap [screen: Home]");
    EXPECT_TRUE(library.tessikQAItems().empty());
    auto pid = tessik::testing::readPid(fs::path(server.string() + ".pid"));
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(tessik::testing::isRunning(pid));
    EXPECT_TRUE(runningChildren().empty());
}

// Mended: at the limit the child is ended and reaped, and a fetch that brought nothing keeps
// the lists of the one before.
TEST_F(FetchTest, AServerThatNeverAnswersTimesOutOnceLeavesNoChildAndKeepsTheLists) {
    auto server = home.path() / "silent-server";
    writeScript(server, "echo $$ > \"$0.pid\"\nexec sleep 600\n");
    std::ostringstream fetchConsole;
    fetch([&] { return fetchAllFromMCP({.executable = server, .limit = 1s, .console = &fetchConsole}); });
    EXPECT_EQ(fetchConsole.str(), "[Varnel] \u26A0\uFE0F TessikMCP fetch timed out after 1s\n");
    ASSERT_EQ(library.tessikFlows().size(), 1u);
    EXPECT_EQ(library.tessikFlows()[0].name, "Old flow");
    ASSERT_EQ(library.tessikQAItems().size(), 1u);
    EXPECT_EQ(library.tessikQAItems()[0].title, "Old item");
    auto pid = tessik::testing::readPid(fs::path(server.string() + ".pid"));
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(tessik::testing::isRunning(pid));
    EXPECT_TRUE(runningChildren().empty());
}

}  // namespace
}  // namespace varnel
