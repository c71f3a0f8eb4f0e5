// What an agent is told is what happened. One TessikMCP over standard I/O, the sample app
// on the simulator stand-in with the probe TessikMCP stages from ~/.varnel/bin, and a
// loopback stand-in of the shop's API. The agent signs in by replaying the flow the sample
// app registers, then each case calls one tool and, where the call claims an effect, asks
// the app what it shows afterwards.

#include "ShopApiStandIn.h"
#include "SimulatorSession.h"

#include "support/PipedProcess.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using simulator::testing::ScopedEnvironment;
using simulator::testing::SimulatorSession;

// An MCP client of one TessikMCP over its standard input and output.
class Agent {
public:
    explicit Agent(const fs::path& errorFile)
        : process_({.program = TESSIK_MCP_BINARY, .errorFile = errorFile.string()}) {
        ask("initialize", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                           {"clientInfo", {{"name", "truthful-answers"}, {"version", "1"}}}});
        process_.writeLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }

    // The tool's one text answer.
    std::string tool(const std::string& name, const Json& arguments = Json::object()) {
        auto result = ask("tools/call", {{"name", name}, {"arguments", arguments}});
        if (!result.contains("content") || result["content"].size() != 1) return "<no text: " + result.dump() + ">";
        return result["content"][0].value("text", "");
    }

    // Calls until `done` holds for the answer, as an agent waiting for the app does.
    std::string until(const std::string& name, const Json& arguments, const std::function<bool(const std::string&)>& done) {
        std::string answer;
        for (int i = 0; i < 100; ++i) {
            answer = tool(name, arguments);
            if (done(answer)) return answer;
            std::this_thread::sleep_for(100ms);
        }
        return answer;
    }

private:
    Json ask(const std::string& method, const Json& params) {
        Json request{{"jsonrpc", "2.0"}, {"id", ++lastId_}, {"method", method}, {"params", params}};
        process_.writeLine(request.dump());
        for (;;) {
            auto line = process_.readLine(60s);
            if (!line) return Json{{"error", "no reply"}};
            auto reply = Json::parse(*line, nullptr, false);
            if (reply.is_object() && reply.value("id", -1) == lastId_) return reply.value("result", Json::object());
        }
    }

    tessik::testing::PipedProcess process_;
    int lastId_ = 0;
};

std::string escapedForRegex(const std::string& text) {
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, kSpecial, R"(\$&)");
}

// `text` with each "{name}" replaced by its value, escaped when the text is a pattern.
std::string filledIn(std::string text, const std::map<std::string, std::string>& values, bool pattern) {
    for (const auto& [name, value] : values) {
        auto placeholder = "{" + name + "}";
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
            text.replace(at, placeholder.size(), pattern ? escapedForRegex(value) : value);
    }
    return text;
}

// One tool call: what the agent is told (a whole-answer pattern) and, when the call claims
// an effect, what the app shows afterwards (a pattern found in another tool's answer).
struct Case {
    const char* name;
    std::string tool;
    std::string arguments;  // JSON, with {placeholders}
    std::string told;       // pattern with {placeholders}; its first group, if any, is kept as `keep`
    std::string keep = {};
    std::string afterTool = {};
    std::string afterArguments = "{}";
    std::string shown = {};
    std::function<void()> before = {};
};

TEST(TruthfulAnswersEndToEnd, EachToolSaysWhatHappenedAndTheAppShowsIt) {
    simkit::testing::LoopbackServer api(simkit::testing::shopApi);
    SimulatorSession session({.name = "tessik-truthful-e2e",
                              .discoveryFolder = "discovery",
                              .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.firstDeviceUdid();
    ASSERT_TRUE(udid.has_value());
    ASSERT_EQ(session.boot(*udid).exitStatus, 0);
    ASSERT_EQ(session.installSampleApp().exitStatus, 0);

    auto environment = session.environment();
    environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
    environment["SIMCTL_CHILD_SAMPLE_API_URL"] = api.url("");
    ScopedEnvironment scoped(environment);
    Agent agent(session.home() / "tessik-mcp.log");

    const std::string bundleId = simulator::testing::kSampleAppBundleId;
    ASSERT_TRUE(agent.tool("session_set_defaults", {{"simulatorId", *udid}, {"bundleId", bundleId}})
                    .starts_with("Defaults updated"));
    auto launched = agent.tool("launch_app_sim");
    ASSERT_TRUE(std::regex_match(launched, std::regex(escapedForRegex(bundleId) + R"(: \d+\nTessikProbe connected)")))
        << launched;

    // The flow the sample app registers, replayed step by step on the screens it names,
    // signs in: its screens are the probe's names and its points hit the real fields.
    auto flows = agent.tool("tessik_get_recorded_flows");
    static const std::regex kStep(R"re(  \d+\. (tap|type_text)(?: "[^"]*")?(?: at \((\d+),(\d+)\))?(?: text="([^"]*)")? \[screen: ([^\]]+)\])re");
    int steps = 0;
    std::istringstream lines(flows);
    for (std::string line; std::getline(lines, line);) {
        std::smatch step;
        if (!std::regex_match(line, step, kStep)) continue;
        SCOPED_TRACE(line);
        ++steps;
        EXPECT_TRUE(agent.tool("tessik_screen_text").starts_with("Screen: " + step[5].str() + "\n"));
        if (step[1] == "tap")
            EXPECT_FALSE(agent.tool("tap", {{"x", std::stoi(step[2])}, {"y", std::stoi(step[3])}}).starts_with("Error"));
        else
            EXPECT_TRUE(agent.tool("type_text", {{"text", step[4].str()}}).starts_with("OK")) << "typed into a field";
    }
    ASSERT_EQ(steps, 5) << flows;
    EXPECT_NE(agent.until("tessik_screen_text", {}, [](const std::string& t) { return t.find("Coffee Mug") != std::string::npos; })
                  .find("Coffee Mug"),
              std::string::npos)
        << "the flow reaches the shop";

    std::map<std::string, std::string> values{{"api", api.url("")}, {"bundle", bundleId}};
    auto requests = agent.until("tessik_get_network_logs", {{"limit", 50}}, [](const std::string& t) {
        return t.find("/api/login") != std::string::npos && t.find("GET 200") != std::string::npos;
    });
    for (const auto& [name, pattern] : {std::pair{"login", R"(\[([0-9A-F]{8})\] POST 200 \d+ms \S+/api/login)"},
                                        std::pair{"products", R"(\[([0-9A-F]{8})\] GET 200 \d+ms \S+/api/products)"}}) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(requests, found, std::regex(pattern))) << requests;
        values[name] = found[1];
    }

    const std::string kFailOnlyWord = R"(\("passed" is neither PASSED nor FAILED\))";
    const Case kCases[] = {
        // The checklist: the probe keeps it and marks its items (once "Marked ..." while
        // the item stayed PENDING).
        {"pass an item", "tessik_mark_qa", R"({"item_id":"5E2C7B1A","status":"PASSED"})",
         "Marked 'Sign in with the test account' as PASSED", {}, "tessik_get_qa_checklist", "{}",
         "✅ \\[5E2C7B1A\\] Sign in with the test account — PASSED"},
        {"fail an item with a reason", "tessik_mark_qa", R"({"item_id":"8A1F","status":"FAILED","notes":"cart stays empty"})",
         "Marked 'Add a product to the cart' as FAILED", {}, "tessik_get_qa_checklist", "{}",
         "❌ \\[8A1F6D2C\\] Add a product to the cart — FAILED\n   Endpoints: /api/products, /api/orders\n"
         "   Fail reason: cart stays empty"},
        {"a status that is no verdict resets", "tessik_mark_qa", R"({"item_id":"5E2C7B1A","status":"passed"})",
         "Reset 'Sign in with the test account' to PENDING " + kFailOnlyWord, {}, "tessik_get_qa_checklist", "{}",
         "⏳ \\[5E2C7B1A\\] Sign in with the test account — PENDING"},
        {"an unknown item", "tessik_mark_qa", R"({"item_id":"FFFF","status":"PASSED"})", "QA item not found."},

        // Replay: the probe sends the request again through the app's own session.
        {"replay the sign-in", "tessik_replay_request", R"({"request_id":"{login}"})",
         "Replayed: POST {api}/api/login → 200 \\(new request \\[([0-9A-F]{8})\\]\\)", "replayed",
         "tessik_get_network_logs", R"({"limit":3})", "\\[{replayed}\\] POST 200 \\d+ms {api}/api/login"},

        // Environments: the sample app registers none, and the probe switches none.
        {"switch to an environment the app does not have", "tessik_switch_environment",
         R"({"environment_name":"staging"})", "Environment 'staging' not found. Available: ", {},
         "tessik_get_environment", "{}", "^Active: none\n"},

        // Rules: an add is listed by the next call, with the id the removal takes.
        {"add a mock rule", "tessik_add_mock_rule", R"({"url_pattern":"/api/orders","status_code":503})",
         "Mock rule added: ANY /api/orders → 503 Mock /api/orders\nRule id: ([0-9A-F-]{36})", "mock", "tessik_get_rules",
         "{}", "^Mock Rules \\(1\\):\n  ✅ Mock /api/orders: /api/orders → 503 \\(id: {mock}\\)$"},
        {"remove a rule nobody has", "tessik_remove_mock_rule", R"({"rule_id":"0BADF00D-0000-4000-8000-000000000000"})",
         "No mock rule with id 0BADF00D-0000-4000-8000-000000000000\\. Use tessik_get_rules to see each rule's id\\.", {},
         "tessik_get_rules", "{}", "\\(id: {mock}\\)"},
        {"remove the rule by the id the listing shows", "tessik_remove_mock_rule", R"({"rule_id":"{mock}"})",
         "Mock rule removed: {mock}", {}, "tessik_get_rules", "{}", "^No rules configured\\.$"},
        // Deviation: the probe fails requests an intercept rule matches; nothing holds them.
        {"an intercept rule says matching requests fail", "tessik_add_intercept_rule", R"({"url_pattern":"/api/products"})",
         "Intercept rule added: ANY /api/products — Intercept /api/products\n"
         "Matching requests now fail at once with an error \\(nothing holds them for approval\\)\\.\n"
         "Rule id: ([0-9A-F-]{36})",
         "intercept", "tessik_get_rules", "{}", "✅ Intercept /api/products: /api/products \\(id: {intercept}\\)"},
        {"a matching request fails", "tessik_replay_request", R"({"request_id":"{products}"})",
         "Replayed: GET {api}/api/products → failed: .*Intercept /api/products \\(new request \\[([0-9A-F]{8})\\]\\)",
         "refused", "tessik_get_network_logs", R"({"limit":3})", "\\[{refused}\\] GET — \\d+ms \\S+ \\(INTERCEPTED\\)"},
        {"remove the intercept rule", "tessik_remove_intercept_rule", R"({"rule_id":"{intercept}"})",
         "Intercept rule removed: {intercept}", {}, "tessik_get_rules", "{}", "^No rules configured\\.$"},

        // A limit that lists nothing is no empty capture.
        {"a negative limit", "tessik_get_network_logs", R"({"limit":-1})", "Error: limit must be 1 or more", {},
         "tessik_get_network_logs", R"({"limit":1})", "^Recent HTTP Requests \\(1\\):\n"},

        // AXe's own error, prefixed once.
        {"an AXe error", "tap", R"({"id":"no.such.element"})", "Error: (?!Error).+"},
        // Where there is no Simulator.app, it is not said to be opened.
        {"open a Simulator this machine does not have", "open_sim", "{}", "Simulator\\.app not opened(: [\\s\\S]*)?"},
        // No xcodebuild here: the app is not stopped, and it still serves.
        {"a rebuild that cannot start", "tessik_rebuild_app", R"({"scheme":"SampleShop"})",
         "Rebuild not started: xcodebuild could not be started\n{bundle} was not stopped", {}, "tessik_status", "{}",
         "^Tessik: CONNECTED"},

        // Android mode without adb or the capture script.
        {"Android mode", "session_set_defaults", R"({"androidSerial":"emulator-5554"})", "Defaults updated: .*"},
        {"an Android screen that could not be read", "tessik_screen_text", "{}", "Failed to dump UI hierarchy"},
        {"an Android mock without the capture script", "tessik_add_mock_rule", R"({"url_pattern":"/a"})",
         "Mock rule not added: the Android capture script is not running\\.\n"
         "Run: python3 tessik-bridge\\.py <package> --serial <serial>"},
        {"an Android removal without the capture script", "tessik_remove_mock_rule", R"({"rule_id":"mock-1"})",
         "Mock rule not removed: the Android capture script is not running\\.\n"
         "Run: python3 tessik-bridge\\.py <package> --serial <serial>"},
        {"back to the simulator", "session_set_defaults", R"({"androidSerial":""})", "Defaults updated: .*"},

        // A launch that goes without the probe answers at once and says so.
        {"stop the app", "stop_app_sim", "{}", "Stopped {bundle}"},
        {"a launch with no probe to stage", "launch_app_sim", "{}",
         "{bundle}: \\d+\nLaunched without TessikProbe: .+", {}, {}, "{}", {},
         [&session] {
             // Nothing to stage, and no safe staged copy to fall back on.
             fs::remove(session.home() / ".varnel/bin/TessikProbe.dylib");
             fs::remove(session.home() / "TessikProbe.dylib");
             fs::create_directories(session.home() / "TessikProbe.dylib");
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before();
        auto told = agent.tool(c.tool, Json::parse(filledIn(c.arguments, values, false)));
        std::smatch kept;
        ASSERT_TRUE(std::regex_match(told, kept, std::regex(filledIn(c.told, values, true)))) << told;
        if (!c.keep.empty()) values[c.keep] = kept[1];
        if (c.afterTool.empty()) continue;
        auto shown = agent.tool(c.afterTool, Json::parse(filledIn(c.afterArguments, values, false)));
        EXPECT_TRUE(std::regex_search(shown, std::regex(filledIn(c.shown, values, true)))) << shown;
    }
}

}  // namespace
}  // namespace tessik::mcp
