// TessikMCP for the application against real processes, as a new user in an empty HOME:
// the real server started and stopped on a free port, its Cursor configuration used by the
// MCP client library, the Claude Code registration healed through the fake agent, and the
// setup check reading the simulator stand-in.

#include "core/mcp/AIToolDetector.h"
#include "core/mcp/MCPService.h"
#include "core/state/SetupChecks.h"
#include "core/setup/SetupService.h"

#include "LoopbackServer.h"
#include "SimulatorSession.h"
#include "varnel/testing/ToolHome.h"

#include "common/JsonCoding.h"
#include "common/Process.h"
#include "testing/ShippedTree.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::ToolHome;

class MCPEndToEndTest : public ::testing::Test {
protected:
    // The shipped tree is the application's folder, as for the installed Varnel.
    fs::path bundle() const { return tessik::testing::shippedTree(); }
    std::string url(int port) const { return "http://localhost:" + std::to_string(port); }
    // A started server needs time before it answers, so this polls up to 100 times with 50 ms
    // between tries: about five seconds plus the time of the probes.
    bool waitForStatus(int port, MCPService::StatusProbe wanted) {
        for (int i = 0; i < 100; ++i) {
            if (MCPService::probeStatus(port) == wanted) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Must stay declared above environment, whose initializer reads it. Members are destroyed in
    // reverse order, so the environment also goes first, while the home still exists.
    ToolHome tools;
    ScopedEnvironment environment{[this] {
        auto variables = tools.environment();
        variables["VARNEL_BUNDLE_DIR"] = bundle().string();
        return variables;
    }()};
};

TEST_F(MCPEndToEndTest, TheRealServerStartsOnceAndStopsWithoutATrace) {
    int port = tessik::testing::unusedLoopbackPort();
    MCPService::startTessikMCPServer(url(port));
    auto pid = MCPService::runningServerPid();
    ASSERT_TRUE(pid);
    // The second start below is only meaningful once the first server answers as ours.
    ASSERT_TRUE(waitForStatus(port, MCPService::StatusProbe::ours));

    MCPService::startTessikMCPServer(url(port));
    // An unchanged process id shows that the second start kept the running server and did not
    // replace it.
    EXPECT_EQ(MCPService::runningServerPid(), pid);

    MCPService::stopTessikMCPServer();
    EXPECT_FALSE(MCPService::runningServerPid());
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has exited
    // but was not waited for would still count as existing, so this also requires that the stop
    // reaped it.
    EXPECT_NE(::kill(*pid, 0), 0);
    EXPECT_EQ(MCPService::probeStatus(port), MCPService::StatusProbe::nothing);
}

TEST_F(MCPEndToEndTest, AForeignServerOnThePortStartsNothing) {
    // The port is taken by something that answers every request with 404, so a reply alone must
    // not pass for our server.
    simkit::testing::LoopbackServer foreign([](const auto&) { return simkit::testing::LoopbackServer::Reply{404}; });
    MCPService::startTessikMCPServer(url(foreign.port()));
    EXPECT_FALSE(MCPService::runningServerPid());
}

// The stable copy the other tools run once had no Bundled/ beside it, so it listed none of
// the device tools: it must list all that the shipped TessikMCP lists.
TEST_F(MCPEndToEndTest, CursorConfigurationStartsAServerWithEveryToolOfTheShippedOne) {
    fs::create_directories(tools.home() / ".cursor");
    CodesignSigner signer;
    auto outcome = AIToolDetector::installMCP("cursor", signer);
    ASSERT_TRUE(outcome.success) << outcome.message;

    fs::path sdk = VARNEL_MCP_SDK_DIR;
    // The skip comes after the installation's assertion, so that part is still tested on machines
    // without the client library.
    if (!fs::exists(sdk / "node_modules")) GTEST_SKIP() << "the MCP client library is not installed";
    // Node looks for imported packages from the script's own folder upwards, so the client has to
    // sit beside node_modules. Overwriting keeps a copy from an earlier run from being used.
    fs::copy_file(fs::path(VARNEL_TEST_SOURCE_DIR) / "e2e" / "cursor-config-client.mjs", sdk / "cursor-config-client.mjs",
                  fs::copy_options::overwrite_existing);
    // EXPECT is used because ASSERT returns without a value and would not compile in a lambda that
    // returns a string.
    auto listTools = [&](const fs::path& config) {
        tessik::ProcessRequest request;
        request.arguments = {VARNEL_NODE, (sdk / "cursor-config-client.mjs").string(), config.string()};
        request.timeout = 60s;
        auto result = tessik::runProcess(request);
        EXPECT_TRUE(result && result->succeeded()) << (result ? result->standardOutput + result->standardError
                                                              : result.error().message);
        return result ? result->standardOutput : std::string();
    };
    fs::path shippedConfig = tools.home() / "shipped-mcp.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the client reads it.
    std::ofstream(shippedConfig) << tessik::json::Json{{"mcpServers", {{"TessikMCP", {{"command", (bundle() / "TessikMCP").string()},
                                                                                     {"args", tessik::json::Json::array()}}}}}}
                                        .dump();
    auto shipped = listTools(shippedConfig);
    // The fixed text comes first because two equally broken listings would also be equal to each
    // other. It has to change whenever a tool is added or removed.
    EXPECT_EQ(shipped, "ok: 50 tools\n");
    EXPECT_EQ(listTools(tools.home() / ".cursor" / "mcp.json"), shipped);
}

TEST_F(MCPEndToEndTest, HealThroughTheFakeAgentEndsHealthyAndStaysSo) {
    tools.installFakeAgent();
    std::string path = MCPService::tessikMCPPath();
    EXPECT_EQ(MCPService::healTessikMCPRegistration().message, "Re-registered (not registered → " + path + ")");
    auto calls = tools.calls("claude").size();
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Healthy — registered at " + path}));
    // One more call leaves no room for a removal and an add after the listing.
    EXPECT_EQ(tools.calls("claude").size(), calls + 1);
}

TEST_F(MCPEndToEndTest, TheCheckShowsTheBootedStandInSimulator) {
    fs::create_symlink(fs::path(tessik::simulator::testing::toolsBinDirectory()) / "xcrun", tools.localBin() / "xcrun");
    // A failed command turns into empty text, which is not valid JSON, so the assertion below
    // stops the test.
    auto listing = tessik::json::parse(SetupService::shell("xcrun simctl list devices available -j", 30).value_or(""));
    ASSERT_TRUE(listing);
    std::string udid, name;
    // The last device listed is kept, with id and name taken from the same entry: the id boots it
    // and the name is expected in the message.
    for (const auto& [runtime, devices] : (*listing)["devices"].items()) {
        for (const auto& device : devices) {
            udid = device["udid"];
            name = device["name"];
        }
    }
    ASSERT_FALSE(udid.empty());
    // Checked before the boot, so that the booted state seen later can only come from the command
    // below.
    EXPECT_EQ(SetupChecks::checkSimulator().state, StepStatus::State::warning);
    ASSERT_TRUE(SetupService::shell("xcrun simctl boot " + udid, 30));

    SettingsSnapshot settings;
    auto status = SetupChecks::check(settings, "https://linear.test/mcp");
    EXPECT_EQ(status.simulator.message, name + " (booted)");
    EXPECT_EQ(status.tessikMCP.state, StepStatus::State::ready);
}

}  // namespace
}  // namespace varnel
