// The timeline, the recorded flows (byte-exact) and the rule commands.

#include "ToolTesting.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace tessik::mcp::testing {
namespace {

using client::RecordedFlowData;
using FlowStep = RecordedFlowData::FlowStepData;

class TimelineAndFlows : public ToolTest {
protected:
    // The base set-up runs first, and the time zone is in place before a test formats any time.
    // tzset makes the C library take up the changed variable.
    void SetUp() override {
        ToolTest::SetUp();
        // The timeline's clock is local time; the expected texts are written in UTC.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // A moment `secondsAgo` before now, at a known wall-clock time of day.
    static Date ago(double secondsAgo) { return Date::fromReferenceSeconds(Date::now().referenceSeconds() - secondsAgo); }
};

TEST_F(TimelineAndFlows, TimelineMergesRequestsAndLogsByTime) {
    // The events lie 10 to 7 seconds in the past: inside the default window of 30 s and outside
    // the 5 s window used further down. Time that passes during the test only makes them older, so
    // that second check stays stable.
    Date base = ago(10);
    auto at = [&](double offset) { return Date::fromReferenceSeconds(base.referenceSeconds() + offset); };
    auto quick = request("GET", "https://shop.test/" + std::string(120, 'p'), std::nullopt, at(0));
    auto slow = request("POST", "https://shop.test/api/orders", 201, at(2));
    // Milliseconds are cut off, not rounded: 1.9999 s is shown as 1999 ms, not 2000.
    slow.duration = 1.9999;
    auto odd = request("GET", "https://shop.test/odd", 200, at(3));
    // A duration this large has no usable number of milliseconds, so the line shows "?ms" in its
    // place.
    odd.duration = std::numeric_limits<double>::max();
    // This entry has the same time as the first request, and the request must come first. It also
    // shows "warning" shortened to "warn", while "INFO" stays as it is, and a message of 150
    // characters cut to 100.
    auto sameTime = logEntry("warning", "net", std::string(150, 'm'), at(0));
    auto log = logEntry("INFO", "app", "order placed", at(1));
    // The logs are given latest first, so the expected order comes about only if the tool sorts by
    // time and does not just join the two lists.
    setState({.httpRequests = {quick, slow, odd}, .logEntries = {log, sameTime}});

    auto clock = [&](double offset) { return at(offset).localClockText(); };
    EXPECT_EQ(call("tessik_timeline"),
              "Timeline (last 30s, 5 events):\n"
              "  " + clock(0) + " [NET] GET ? https://shop.test/" + std::string(62, 'p') + " [250ms]\n"
              "  " + clock(0) + " [LOG[warn]] [net] " + std::string(100, 'm') + "\n"
              "  " + clock(1) + " [LOG[INFO]] [app] order placed\n"
              "  " + clock(2) + " [NET] POST 201 https://shop.test/api/orders [1999ms]\n"
              "  " + clock(3) + " [NET] GET 200 https://shop.test/odd [?ms]");
    // The limit keeps the newest event, and the heading counts the events shown, not the five
    // found.
    EXPECT_EQ(call("tessik_timeline", R"({"limit":1})"),
              "Timeline (last 30s, 1 events):\n  " + clock(3) + " [NET] GET 200 https://shop.test/odd [?ms]");
    EXPECT_EQ(call("tessik_timeline", R"({"since_seconds":5})"), "No events in the last 5s");
    // Mended: a limit below 1 answered "No events" while there were five.
    EXPECT_EQ(call("tessik_timeline", R"({"limit":0})"), "Error: limit must be 1 or more");
    EXPECT_EQ(call("tessik_timeline", R"({"limit":-2})"), "Error: limit must be 1 or more");
    // Unlike a limit below 1, a negative window is no error. It starts after the present moment,
    // so no event falls into it.
    EXPECT_EQ(call("tessik_timeline", R"({"since_seconds":-1})"), "No events in the last -1s");
}

TEST_F(TimelineAndFlows, RecordedFlowsAreByteExact) {
    RecordedFlowData signIn{uuidStartingWith("1F2E3D4C"), "Sign in", "From the welcome screen", Date::now(), {}};
    // Fractional and negative coordinates, 195.9 and -12.7, fix how a position is turned into
    // text.
    FlowStep tap{"tap", "LoginViewController", "Email", std::nullopt, RecordedFlowData::FlowStepData::Coords{195.9, -12.7},
                 std::nullopt, std::nullopt};
    FlowStep type{"type", "LoginViewController", std::nullopt, "ann@example.com", std::nullopt, std::nullopt, std::nullopt};
    // The swipe has an empty target where other steps have none, an end position, and a note with
    // quotes, a backslash, a line break and a tab, so the golden text also covers how such
    // characters are written.
    FlowStep swipe{"swipe", "ProductList", "", std::nullopt, RecordedFlowData::FlowStepData::Coords{10, 20},
                   RecordedFlowData::FlowStepData::Coords{10, 400},
                   json::StringMap{{"direction", "up"}, {"note", "say \"hi\"\\\n\tnow"}}};
    // An empty parameter map, in contrast to the steps that have no map.
    FlowStep bare{"wait", "Home", std::nullopt, std::nullopt, std::nullopt, std::nullopt, json::StringMap{}};
    signIn.steps = {tap, type, swipe, bare};
    // This description is empty while the next flow has none, so both forms are covered beside the
    // flow with real text.
    RecordedFlowData browse{uuidStartingWith("ABCDEF01"), "Browse", "", Date::now(), {bare}};
    RecordedFlowData far{uuidStartingWith("00000002"), "Far away", std::nullopt, Date::now(), {}};
    // 1e300 is finite but beyond the range of the built-in integer types, so a plain conversion to
    // an integer would be undefined.
    FlowStep huge{"tap", "Home", std::nullopt, std::nullopt, RecordedFlowData::FlowStepData::Coords{1e300, 5}, std::nullopt,
                  std::nullopt};
    far.steps = {huge};
    setState({.recordedFlows = {signIn, browse, far}});
    // The whole listing is compared with the golden file, so a change in spacing, order or number
    // format shows up here.
    EXPECT_EQ(call("tessik_get_recorded_flows"), goldenText("recorded-flows.txt"));

    setState({});
    EXPECT_EQ(call("tessik_get_recorded_flows"),
              "No recorded flows. Record a flow in Tessik by tapping the record button on the floating bubble.");
}

// Against an app that keeps its rules as the probe does: each add and remove comes back as
// the whole rules list.
class RuleCommands : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The handlers hold this one list through copies of the pointer, so it outlives SetUp and
        // a removal sees what an earlier add stored. Each test starts with an empty list because
        // SetUp runs anew.
        auto rules = std::make_shared<companion::TransferableRulesState>();
        // The list is encoded when this is called, so a handler must change the rules first and
        // reply afterwards.
        auto reply = [rules] { return FakeProbe::Reply{"event.rulesChange", json::dumpCompact(json::encode(*rules))}; };
        auto fields = [](const companion::RawCompanionMessage& command) {
            return json::Json::parse(stringFromBytes(command.payload));
        };
        probe_.answer("command.addMockRule", [=](const companion::RawCompanionMessage& command) {
            auto asked = fields(command);
            // The rule keeps the id from the command, which is why the listing can later show the
            // id the tool's answer named. The id is dereferenced unchecked, so the payload must
            // hold a valid one.
            rules->mockRules.push_back({*Uuid::fromString(asked["id"].get<std::string>()), asked["name"].get<std::string>(),
                                        {"contains", asked["urlPattern"].get<std::string>()}, std::nullopt,
                                        asked["statusCode"].get<std::int64_t>(), {}, std::nullopt, true, Date::now()});
            return reply();
        });
        probe_.answer("command.addInterceptRule", [=](const companion::RawCompanionMessage& command) {
            auto asked = fields(command);
            // The method asked for is not kept in the stored rule; the tests check it in the
            // command's payload instead.
            rules->interceptRules.push_back({*Uuid::fromString(asked["id"].get<std::string>()),
                                             asked["name"].get<std::string>(),
                                             {"contains", asked["urlPattern"].get<std::string>()}, std::nullopt, true,
                                             Date::now()});
            return reply();
        });
        // Both remove commands get the same handler, which erases the id from both lists. Which
        // tool may remove which rule is therefore decided before the command is sent.
        for (const char* kind : {"command.removeMockRule", "command.removeInterceptRule"})
            probe_.answer(kind, [=](const companion::RawCompanionMessage& command) {
                // Text that is not an id gives an empty value, which equals no rule's id; the
                // lists then stay as they are and are still reported.
                auto id = Uuid::fromString(fields(command)["ruleId"].get<std::string>());
                std::erase_if(rules->mockRules, [&](const auto& rule) { return rule.id == id; });
                std::erase_if(rules->interceptRules, [&](const auto& rule) { return rule.id == id; });
                return reply();
            });
    }
};

TEST_F(RuleCommands, AddedRulesCarryAFreshIdTheAnswerNames) {
    auto mock = callWithFrames("tessik_add_mock_rule", R"({"url_pattern":"/api/init"})");
    // The test stops here if the command is missing, since all that follows reads its payload.
    ASSERT_EQ(commandTypes(mock), std::vector<std::string>{"command.addMockRule"});
    auto payload = mock.payloadOf("command.addMockRule");
    auto id = payload["id"].get<std::string>();
    ASSERT_TRUE(Uuid::fromString(id).has_value());
    // The id differs on each run, so it is checked by itself and then taken out to compare the
    // remaining fields exactly. They show the defaults: status 200, body "{}", and a null method,
    // which the answer writes as ANY.
    payload.erase("id");
    EXPECT_EQ(payload, json::Json::parse(R"({"urlPattern":"/api/init","statusCode":200,"responseBody":"{}",)"
                                         R"("httpMethod":null,"name":"Mock /api/init"})"));
    EXPECT_EQ(mock.answer, "Mock rule added: ANY /api/init → 200 Mock /api/init\nRule id: " + id);
    // Mended: the listing once showed an added rule only after the app's event happened to arrive.
    EXPECT_EQ(call("tessik_get_rules"), "Mock Rules (1):\n  ✅ Mock /api/init: /api/init → 200 (id: " + id + ")");

    // The same pattern is added a second time, so only a newly made id can tell the two rules
    // apart.
    auto again = callWithFrames("tessik_add_mock_rule", R"({"url_pattern":"/api/init"})");
    EXPECT_NE(again.payloadOf("command.addMockRule")["id"], id) << "each rule its own id";

    // Values of the wrong type fall back to the defaults without an error. The name takes only the
    // first 30 of the pattern's 40 characters.
    auto full = callWithFrames("tessik_add_mock_rule", R"({"url_pattern":")" + std::string(40, 'u') +
                                                           R"(","status_code":"503","method":7,"response_body":"x"})");
    auto fullPayload = full.payloadOf("command.addMockRule");
    EXPECT_EQ(fullPayload["name"], "Mock " + std::string(30, 'u'));
    EXPECT_EQ(fullPayload["statusCode"], 200) << "a status as text is absent";
    EXPECT_TRUE(fullPayload["httpMethod"].is_null()) << "a method as a number is absent";
    EXPECT_EQ(fullPayload["responseBody"], "x");

    // The method is passed on as typed: "post" stays in lower case in both the payload and the
    // answer.
    auto intercept = callWithFrames("tessik_add_intercept_rule", R"({"url_pattern":"/api/login","method":"post"})");
    auto interceptPayload = intercept.payloadOf("command.addInterceptRule");
    auto interceptId = interceptPayload["id"].get<std::string>();
    interceptPayload.erase("id");
    EXPECT_EQ(interceptPayload,
              json::Json::parse(R"({"urlPattern":"/api/login","httpMethod":"post","name":"Intercept /api/login"})"));
    // Deviation: the probe refuses matching requests (nothing approves a held one), and the
    // answer says so instead of promising that they are held.
    EXPECT_EQ(intercept.answer, "Intercept rule added: post /api/login — Intercept /api/login\n"
                                "Matching requests now fail at once with an error (nothing holds them for approval).\n"
                                "Rule id: " + interceptId);
}

TEST_F(RuleCommands, RemovalTakesAListedIdAndSaysWhenThereIsNone) {
    auto added = call("tessik_add_mock_rule", R"({"url_pattern":"/cart"})");
    // The answer ends with the rule's id, so the text after the last space is that id. A change to
    // the end of the answer would break this.
    auto id = added.substr(added.rfind(' ') + 1);
    auto lower = id;
    // The parameter is an unsigned char because tolower is undefined for negative character
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The cases share one mock rule and must run in this order. The refused calls come first and
    // leave it in place, the lower-case id then removes it, and the last case repeats the call to
    // show that the id is no longer known. The second case gives the mock rule's id to the
    // intercept tool, which refuses it by kind.
    const struct {
        const char* tool;
        std::string arguments;
        std::string answer;
        std::vector<std::string> commands;
    } kCases[] = {
        // Mended: an id no rule has was answered "Mock rule removed".
        {"tessik_remove_mock_rule", R"({"rule_id":"abc"})",
         "No mock rule with id abc. Use tessik_get_rules to see each rule's id.", {}},
        {"tessik_remove_intercept_rule", R"({"rule_id":")" + id + R"("})",
         "No intercept rule with id " + id + ". Use tessik_get_rules to see each rule's id.", {}},
        {"tessik_remove_intercept_rule", "{}", "Error: rule_id is required", {}},
        {"tessik_add_mock_rule", R"({"url_pattern":""})", "Error: url_pattern is required", {}},
        {"tessik_add_intercept_rule", "{}", "Error: url_pattern is required", {}},
        // The id as listed, in either case.
        {"tessik_remove_mock_rule", R"({"rule_id":")" + lower + R"("})", "Mock rule removed: " + id,
         {"command.removeMockRule"}},
        {"tessik_remove_mock_rule", R"({"rule_id":")" + id + R"("})",
         "No mock rule with id " + id + ". Use tessik_get_rules to see each rule's id.", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        auto result = callWithFrames(c.tool, c.arguments);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(commandTypes(result), c.commands);
        if (!c.commands.empty()) {
            // The command carries the id as it was listed, also when the call gave it in lower
            // case.
            EXPECT_EQ(result.payloadOf(c.commands[0]), json::Json({{"ruleId", id}}));
        }
    }
    // An empty listing shows that the rule is gone and that the refused adds left nothing behind.
    EXPECT_EQ(call("tessik_get_rules"), "No rules configured.");
}

// Without the app's rules event the answers say the change was not confirmed.
class UnconfirmedRuleCommands : public ToolTest {};

TEST_F(UnconfirmedRuleCommands, AreNotClaimed) {
    auto added = call("tessik_add_mock_rule", R"({"url_pattern":"/cart"})");
    // The id is given even though the add is not confirmed, so the caller can still refer to the
    // rule if the app lists it later.
    auto id = added.substr(added.rfind(' ') + 1);
    EXPECT_EQ(added, "Sent the mock rule Mock /cart to the app, but the app did not confirm it within 0.3 s; "
                     "tessik_get_rules does not list it.\nRule id: " + id);
    // The rule is put into the state directly under the same id. Without it the removal would be
    // refused as an unknown id and would never reach the wait for the app.
    client::ReportedAppState state;
    state.mockRules = {{*Uuid::fromString(id), "Mock /cart", {"contains", "/cart"}, std::nullopt, 200, {}, std::nullopt,
                        true, Date::now()}};
    setState(state);
    EXPECT_EQ(call("tessik_remove_mock_rule", R"({"rule_id":")" + id + R"("})"),
              "Asked the app to remove mock rule " + id + ", but the app did not confirm it within 0.3 s; "
              "tessik_get_rules still lists it.");
}

}  // namespace
}  // namespace tessik::mcp::testing
