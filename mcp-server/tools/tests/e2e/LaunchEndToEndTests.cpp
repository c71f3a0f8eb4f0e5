// Launching and stopping the app as an agent does: one TessikMCP over standard I/O, from the
// shipped tree, and the sample app on the simulator stand-in.

#include "SimulatorSession.h"

#include "support/PipedProcess.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using simulator::testing::SimulatorSession;

std::vector<std::pair<std::string, std::string>> variables(const simulator::testing::Environment& environment) {
    std::vector<std::pair<std::string, std::string>> set;
    for (const auto& [name, value] : environment)
        if (value) set.emplace_back(name, *value);
    return set;
}

// One tool call over TessikMCP's standard input; its one text answer.
std::string tool(tessik::testing::PipedProcess& server, int id, const std::string& name, const Json& arguments) {
    server.writeLine(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                          {"params", {{"name", name}, {"arguments", arguments}}}}
                         .dump());
    while (auto line = server.readLine(60s)) {
        auto reply = Json::parse(*line, nullptr, false);
        if (reply.is_object() && reply.value("id", -1) == id)
            return reply["result"]["content"][0].value("text", "<no text>");
    }
    return "<no reply>";
}

// Mended: simctl only brings a running app forward, so an app started without the probe (a
// pre-warmed one) stayed without it; the launch answered its pid after 15 s, and the next
// probe call failed. Now the app is started afresh with the probe, and the answer says so.
TEST(LaunchEndToEnd, AnAppRunningWithoutTheProbeIsRelaunchedWithIt) {
    SimulatorSession session({.name = "tessik-launch-e2e",
                              .discoveryFolder = "discovery",
                              .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.bootWithSampleApp();
    ASSERT_TRUE(udid.has_value());
    const std::string bundleId = simulator::testing::kSampleAppBundleId;
    auto prewarmed = session.run({"xcrun", "simctl", "launch", *udid, bundleId});
    ASSERT_EQ(prewarmed.exitStatus, 0) << prewarmed.standardError;

    auto environment = session.environment();
    environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
    tessik::testing::PipedProcess server({.program = TESSIK_MCP_BINARY,
                                          .environment = variables(environment),
                                          .errorFile = (session.home() / "tessik-mcp.log").string()});
    server.writeLine(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                          {"params", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                                      {"clientInfo", {{"name", "launch-e2e"}, {"version", "1"}}}}}}
                         .dump());
    ASSERT_TRUE(server.readLine(60s));

    auto launched = tool(server, 2, "launch_app_sim", {{"bundleId", bundleId}, {"simulatorId", *udid}});
    std::smatch pid;
    ASSERT_TRUE(std::regex_match(launched, pid, std::regex(std::regex_replace(bundleId, std::regex("\\."), "\\.") +
                                                           R"(: (\d+)\nTessikProbe connected)")))
        << launched;
    EXPECT_NE(pid[1].str() + "\n", prewarmed.standardOutput.substr(prewarmed.standardOutput.find(": ") + 2))
        << "started afresh";
    auto screen = tool(server, 3, "tessik_screen_text", Json::object());
    EXPECT_TRUE(screen.starts_with("Screen: Sample App.Login\n")) << screen;

    EXPECT_EQ(tool(server, 4, "stop_app_sim", {{"bundleId", bundleId}}), "Stopped " + bundleId);
}

}  // namespace
}  // namespace tessik::mcp
