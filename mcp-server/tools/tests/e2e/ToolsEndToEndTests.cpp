// TessikMCP's tessik_* tools end to end: the sample app with the real probe against a
// loopback stand-in of the shop's API, and an agent's session (tools-e2e.mjs) calling the
// tools over standard I/O with the official MCP client library.

#include "ShopApiStandIn.h"
#include "SimulatorSession.h"

#include "common/Process.h"

#include <gtest/gtest.h>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;

TEST(ToolsEndToEnd, AnAgentsSessionAgainstTheSampleApp) {
    simkit::testing::LoopbackServer api(simkit::testing::shopApi);
    simulator::testing::SimulatorSession session({.name = "tessik-tools-e2e",
                                                  .discoveryFolder = "discovery",
                                                  .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.firstDeviceUdid();
    ASSERT_TRUE(udid.has_value());
    ASSERT_EQ(session.boot(*udid).exitStatus, 0);
    ASSERT_EQ(session.installSampleApp().exitStatus, 0);
    auto launched = session.launchSampleApp({{"SIMCTL_CHILD_SAMPLE_API_URL", api.url("")}});
    ASSERT_EQ(launched.exitStatus, 0) << launched.standardError;

    ProcessRequest agent{.arguments = {NODE_PROGRAM, std::string(MCP_SDK_DIR) + "/tools-e2e.mjs", TESSIK_MCP_BINARY, *udid},
                         .environment = session.environment(),
                         .errorStream = ErrorStream::MergedIntoOutput,
                         .timeout = 150s};
    auto result = runProcess(agent);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result->succeeded()) << result->standardOutput;
}

}  // namespace
}  // namespace tessik::mcp
