// A whole QA session as an agent plays it (qa-session-e2e.mjs), over standard I/O with the
// official MCP client library and over the HTTP API, against the sample app on the
// simulator stand-in with the real probe and a loopback stand-in of the shop's API.
// TessikMCP itself launches the app, with the probe it stages from ~/.varnel/bin.

#include "ShopApiStandIn.h"
#include "SimulatorSession.h"

#include "common/Process.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(QASessionEndToEnd, AnAgentsWholeSessionOverStdioAndHTTP) {
    simkit::testing::LoopbackServer api(simkit::testing::shopApi);
    simulator::testing::SimulatorSession session({.name = "tessik-qa-session-e2e",
                                                  .discoveryFolder = "discovery",
                                                  .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.firstDeviceUdid();
    ASSERT_TRUE(udid.has_value());
    ASSERT_EQ(session.boot(*udid).exitStatus, 0);
    ASSERT_EQ(session.installSampleApp().exitStatus, 0);
    // TessikMCP stages the probe and runs AXe from its own Bundled/ folder.
    auto environment = session.environment();
    environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
    environment["SIMCTL_CHILD_SAMPLE_API_URL"] = api.url("");
    ProcessRequest agent{.arguments = {NODE_PROGRAM, std::string(MCP_SDK_DIR) + "/qa-session-e2e.mjs", TESSIK_MCP_BINARY, *udid},
                         .environment = environment,
                         .errorStream = ErrorStream::MergedIntoOutput,
                         .timeout = 270s};
    auto result = runProcess(agent);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result->succeeded()) << result->standardOutput;
}

}  // namespace
}  // namespace tessik::mcp
