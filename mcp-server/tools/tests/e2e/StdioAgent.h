#pragma once

// An agent's side of TessikMCP over standard I/O: the shipped tree's TessikMCP started in a
// simulator session's environment, and its tools called one at a time.

#include "SimulatorSession.h"

#include "support/PipedProcess.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessik::mcp::e2e {

using Json = nlohmann::json;

inline std::vector<std::pair<std::string, std::string>> variables(const simulator::testing::Environment& environment) {
    std::vector<std::pair<std::string, std::string>> set;
    for (const auto& [name, value] : environment)
        if (value) set.emplace_back(name, *value);
    return set;
}

inline Json toolCall(int id, const std::string& name, const Json& arguments) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}};
}

inline Json initialize() {
    return Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                {"params", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                            {"clientInfo", {{"name", "stdio-e2e"}, {"version", "1"}}}}}};
}

// TessikMCP from the shipped tree in `environment` (on a free HTTP port), initialized.
inline std::unique_ptr<tessik::testing::PipedProcess> startServer(const simulator::testing::SimulatorSession& session,
                                                                  simulator::testing::Environment environment) {
    environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
    auto server = std::make_unique<tessik::testing::PipedProcess>(tessik::testing::PipedProcess::Options{
        .program = TESSIK_MCP_BINARY,
        .environment = variables(environment),
        .errorFile = (session.home() / "tessik-mcp.log").string()});
    server->writeLine(initialize().dump());
    EXPECT_TRUE(server->readLine(std::chrono::seconds(60))) << "no answer to initialize";
    return server;
}

// One tool call over TessikMCP's standard input; its result.
inline Json toolResult(tessik::testing::PipedProcess& server, int id, const std::string& name, const Json& arguments) {
    server.writeLine(toolCall(id, name, arguments).dump());
    while (auto line = server.readLine(std::chrono::seconds(60))) {
        auto reply = Json::parse(*line, nullptr, false);
        if (reply.is_object() && reply.value("id", -1) == id) return reply["result"];
    }
    return Json{{"content", {{{"type", "text"}, {"text", "<no reply>"}}}}};
}

// Its one text answer.
inline std::string tool(tessik::testing::PipedProcess& server, int id, const std::string& name, const Json& arguments) {
    return toolResult(server, id, name, arguments)["content"][0].value("text", "<no text>");
}

}  // namespace tessik::mcp::e2e
