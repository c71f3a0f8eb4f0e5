#pragma once

// The direct runner against two scripted services on loopback: the Messages API and
// TessikMCP's HTTP API, with the items the run gave and the request bodies as recorded.

#include "core/agent/DirectAPIRunner.h"

#include "varnel/testing/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::agent_testing {

using namespace std::chrono_literals;
using tessik::json::Json;
using testing::ScriptedServer;

constexpr char kKey[] = "sk-ant-test-7f3a9c";
constexpr char kMessages[] = "/v1/messages";

inline Json textBlock(const std::string& text) { return {{"type", "text"}, {"text", text}}; }
inline Json toolUse(const std::string& id, const std::string& name, Json input = Json::object()) {
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}
inline std::string reply(Json blocks, const std::string& stopReason) {
    return Json{{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", std::move(blocks)},
                {"stop_reason", stopReason}}
        .dump();
}

inline std::string describe(const FeedItem& item) {
    static const char* kTypes[] = {"setup", "thinking", "agentText", "toolCall", "toolResult", "screenshot", "error", "complete"};
    std::string text = std::string(kTypes[static_cast<int>(item.type())]) + " | " + item.title();
    if (item.detail()) text += " | " + *item.detail();
    if (item.imageBase64) text += " | image " + *item.imageBase64;
    return text;
}

class DirectAPIRunnerTest : public ::testing::Test {
protected:
    DirectAPIRunnerTest() {
        tessik.scriptJson("/status", {R"({"ok":true,"server":"TessikMCP","port":8686})"});
        tessik.scriptJson("/tap", {R"j({"result":"Tapped at (120, 300)"})j"});
        tessik.scriptJson("/tessik/status", {R"({"result":"Tessik connected: SampleShop"})"});
        config.testPlan = "TC1: sign in with a wrong password";
        config.bundleIdentifier = "com.tessik.SampleShop";
        config.maxTurns = 10;
    }

    DirectAPIRunner runner(std::string key = kKey, std::optional<std::string> tessikURL = std::nullopt) {
        return DirectAPIRunner(std::move(key), tessikURL.value_or(tessik.baseURL()), {http, api.baseURL()});
    }
    void run(DirectAPIRunner& runner) {
        runner.run(config, [this](FeedItem item) { items.push_back(std::move(item)); });
    }
    std::vector<std::string> feed() const {
        std::vector<std::string> lines;
        for (const auto& item : items) lines.push_back(describe(item));
        return lines;
    }
    std::vector<Json> apiBodies() const {
        std::vector<Json> bodies;
        for (const auto& request : api.requestsTo(kMessages)) bodies.push_back(Json::parse(request.body));
        return bodies;
    }

    ScriptedServer api;
    ScriptedServer tessik;
    CurlHttpClient http;
    TestConfig config;
    std::vector<FeedItem> items;
};

}  // namespace varnel::agent_testing
