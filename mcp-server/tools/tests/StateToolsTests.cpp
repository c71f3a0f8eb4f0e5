// Environments, the QA checklist, user defaults, WebSocket traffic, rules and cookies.

#include "ToolTesting.h"
#include "companion/models/Commands.h"


namespace tessik::mcp::testing {
namespace {

using namespace tessik::companion;

// Staging comes first, has two URLs and is the active one; Production has a single URL. The
// expected texts depend on that order, and the switch tests need Production to be inactive at the
// start.
client::ReportedAppState environments() {
    client::ReportedAppState state;
    state.environments = {{uuidStartingWith("1"), "Staging", {"https://s.shop.test", "https://cdn.s"}, ""},
                          {uuidStartingWith("2"), "Production", {"https://shop.test"}, ""}};
    // The active environment is held by id, so a tool has to look up its name in the list.
    state.activeEnvironmentId = uuidStartingWith("1");
    return state;
}

using StateTools = ToolTest;

TEST_F(StateTools, EnvironmentListsTheActiveOneAndItsUrls) {
    setState(environments());
    EXPECT_EQ(call("tessik_get_environment"),
              "Active: Staging\n  URL[0]: https://s.shop.test\n  URL[1]: https://cdn.s\n\nAvailable environments:\n"
              "  Staging ← ACTIVE: https://s.shop.test, https://cdn.s\n  Production: https://shop.test");
    // With nothing reported both headings remain, "none" stands for the active name, and no
    // newline follows the last heading.
    setState({});
    EXPECT_EQ(call("tessik_get_environment"), "Active: none\n\nAvailable environments:");
}

TEST_F(StateTools, SwitchingTakesAWholeNameIgnoringCase) {
    setState(environments());
    // An app that switches reports the new active environment.
    probe_.answer("command.switchEnvironment", [](const RawCompanionMessage& command) {
        // The command carries only an id, so the scripted app answers with the full environment
        // list and that id as the active one. The tool's success text rests on this event.
        auto wanted = json::Json::parse(stringFromBytes(command.payload))["environmentId"].get<std::string>();
        auto state = TransferableEnvironmentState{environments().environments, Uuid::fromString(wanted)};
        return FakeProbe::Reply{"event.environmentChanged", json::dumpCompact(json::encode(state))};
    });
    // "production" matches "Production", and the answer uses the reported spelling and URL, not
    // the text that was typed.
    auto switched = callWithFrames("tessik_switch_environment", R"({"environment_name":"production"})");
    EXPECT_EQ(switched.answer, "Switched to: Production (https://shop.test)");
    // Comparing the whole list also shows that the tool sent no second command.
    EXPECT_EQ(commandTypes(switched), std::vector<std::string>{"command.switchEnvironment"});
    EXPECT_EQ(switched.payloadOf("command.switchEnvironment"),
              json::Json({{"environmentId", uuidStartingWith("2").toString()}}));
    // Reading the environment again shows that the event changed the stored state. The prefix is
    // enough here because the full layout is checked in the test above.
    EXPECT_TRUE(call("tessik_get_environment").starts_with("Active: Production")) << "the answer is what the app shows";

    // "stag" is only the start of "Staging". It is refused with the available names, and no
    // command reaches the app.
    auto partial = callWithFrames("tessik_switch_environment", R"({"environment_name":"stag"})");
    EXPECT_EQ(partial.answer, "Environment 'stag' not found. Available: Staging, Production");
    EXPECT_TRUE(commandTypes(partial).empty());

    // With no environments the list of names is empty, but the space after "Available:" stays in
    // the answer.
    setState({});
    EXPECT_EQ(call("tessik_switch_environment", R"({"environment_name":"Staging"})"),
              "Environment 'Staging' not found. Available: ");
}

// Mended: the probe does not switch environments, and the answer once said "Switched to"
// all the same. Now it says that the app did not confirm the switch.
TEST_F(StateTools, ASwitchTheAppDoesNotReportIsNotClaimed) {
    // No reply is scripted for the switch command here, so the tool waits out its 0.3 s and then
    // names the environment that is still active.
    setState(environments());
    auto asked = callWithFrames("tessik_switch_environment", R"({"environment_name":"Production"})");
    EXPECT_EQ(asked.answer, "Asked the app to switch to Production, but the app did not confirm it within 0.3 s; "
                            "the active environment is still Staging.");
    // The command must still have gone out: the answer reports a missing confirmation, not a
    // refusal to ask.
    EXPECT_EQ(commandTypes(asked), std::vector<std::string>{"command.switchEnvironment"});
}

// The ids differ within their first four characters, so a prefix such as "4E5F" picks exactly one
// item. Checkout starts as FAILED with a note, which makes a change to PASSED or PENDING visible
// and lets the refused calls be recognised by an unchanged line.
client::ReportedAppState checklist() {
    client::ReportedAppState state;
    state.buildNumber = "1.4 (207)";
    state.qaResults = {
        {uuidStartingWith("0A1B2C3D"), "Sign in with email", "Use the test account", "high", {"/api/login"}, "PASSED", "", {}},
        {uuidStartingWith("4E5F6A7B"), "Checkout", "", "high", {"/api/orders", "/api/cart"}, "FAILED",
         "Order total off by one cent", {}},
        {uuidStartingWith("8C9D0E1F"), "Settings screen", "", "low", {}, "passed", "", {}},
    };
    return state;
}

TEST_F(StateTools, QAChecklistIsByteExact) {
    // The golden file fixes the whole layout, including how the lower-case "passed" of the last
    // item and the items without a description or endpoints are shown.
    setState(checklist());
    EXPECT_EQ(call("tessik_get_qa_checklist"), goldenText("qa-checklist.txt"));
    setState({});
    EXPECT_EQ(call("tessik_get_qa_checklist"), "No QA checklist items registered.");
}

// An app that keeps the checklist, as the probe does: each verdict comes back as the whole
// checklist with the item changed ("event.qaUpdate", the probe's event).
void confirmVerdicts(FakeProbe& probe, client::ReportedAppState state) {
    // The three handlers share one list through this pointer, so a verdict given by one command is
    // seen by the next. It also keeps the list alive after this function returns, when the
    // handlers run.
    auto items = std::make_shared<std::vector<TransferableQAResult>>(state.qaResults);
    for (const char* kind : {"command.markQAPassed", "command.markQAFailed", "command.resetQAItem"}) {
        // The kind is captured as a string of its own because the handler runs later than this
        // loop.
        probe.answer(kind, [items, kind = std::string(kind)](const RawCompanionMessage& command) {
            auto mark = json::decodeText<MarkQACommand>(stringFromBytes(command.payload));
            for (auto& item : *items) {
                // A payload that cannot be decoded changes no item, yet the reply is still sent
                // with the list as it stands.
                if (!mark || item.id != mark->itemId) continue;
                // The status follows from the command's type alone; the payload only says which
                // item is meant and may add notes.
                item.status = kind == "command.markQAPassed" ? "PASSED" : kind == "command.markQAFailed" ? "FAILED" : "PENDING";
                // Notes survive only on a failure. Failing Checkout without notes replaces "Order
                // total off by one cent" with an empty text, and passing or resetting it clears
                // the note too.
                item.failNotes = kind == "command.markQAFailed" ? mark->notes.value_or("") : "";
            }
            return FakeProbe::Reply{"event.qaUpdate", json::dumpCompact(json::encode(*items))};
        });
    }
}

// Each case runs one call and checks four things: the answer, the commands sent, the payload of
// the first command, and the line the checklist shows afterwards. An empty command list means the
// call was refused before anything was sent, and its null payload is then not compared.
TEST_F(StateTools, MarkingSendsTheVerdictTheStatusNames) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string answer;
        std::vector<std::string> commands;
        json::Json payload;
        std::string shownAfter;  // the item's line in the checklist afterwards
    };
    // The payload must carry this full id even where the call gave only the prefix "4E5F".
    const std::string checkout = uuidStartingWith("4E5F6A7B").toString();
    // This line serves two purposes: it is the result of marking Checkout as FAILED, and it is the
    // untouched starting state that each refused call must leave behind.
    const std::string failedLine = "❌ [4E5F6A7B] Checkout — FAILED";
    // Status words are matched exactly, so "passed" is not a verdict and leads to a reset whose
    // answer explains why. Notes appear in the payload only when the call gave them, as the first
    // case shows against the second.
    const Case kCases[] = {
        {"passed", R"({"item_id":"4E5F","status":"PASSED","notes":"fixed"})", "Marked 'Checkout' as PASSED",
         {"command.markQAPassed"}, {{"itemId", checkout}, {"notes", "fixed"}}, "✅ [4E5F6A7B] Checkout — PASSED"},
        {"failed", R"({"item_id":"4E5F6A7B","status":"FAILED"})", "Marked 'Checkout' as FAILED",
         {"command.markQAFailed"}, {{"itemId", checkout}}, failedLine},
        // Mended: the answer said "Marked 'Checkout' as passed" while the item was reset.
        {"lower case resets", R"({"item_id":"4E5F","status":"passed"})",
         "Reset 'Checkout' to PENDING (\"passed\" is neither PASSED nor FAILED)", {"command.resetQAItem"},
         {{"itemId", checkout}}, "⏳ [4E5F6A7B] Checkout — PENDING"},
        {"no status resets", R"({"item_id":"4E5F"})", "Reset 'Checkout' to PENDING", {"command.resetQAItem"},
         {{"itemId", checkout}}, "⏳ [4E5F6A7B] Checkout — PENDING"},
        // Never the first item for a missing identifier.
        {"no item id", R"({"status":"PASSED"})", "Error: item_id is required", {}, nullptr, failedLine},
        {"empty item id", R"({"item_id":"","status":"PASSED"})", "Error: item_id is required", {}, nullptr, failedLine},
        {"unknown item", R"({"item_id":"FFFF","status":"PASSED"})", "QA item not found.", {}, nullptr, failedLine},
        {"prefixes respect case", R"({"item_id":"4e5f","status":"PASSED"})", "QA item not found.", {}, nullptr, failedLine},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // State and handlers are set up afresh for each case, both from the same checklist.
        // Otherwise a verdict from one case would still be in the handlers' list when the next one
        // reports it.
        setState(checklist());
        confirmVerdicts(probe_, checklist());
        auto result = callWithFrames("tessik_mark_qa", c.arguments);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(commandTypes(result), c.commands);
        // The guard keeps commands[0] from being read on an empty list in the refused cases.
        if (!c.commands.empty()) {
            EXPECT_EQ(result.payloadOf(c.commands[0]), c.payload);
        }
        // The verdict is looked up in the checklist tool's own output, so a correct answer over a
        // wrong stored status still fails.
        EXPECT_NE(call("tessik_get_qa_checklist").find(c.shownAfter), std::string::npos) << c.shownAfter;
    }
}

// Mended: "Marked ... as PASSED" was answered while the item stayed as it was. Without the
// app's checklist event the answer says the mark was not confirmed and what the item shows.
TEST_F(StateTools, AVerdictTheAppDoesNotReportIsNotClaimed) {
    // Without confirmVerdicts nothing answers the mark, so Checkout keeps the FAILED it started
    // with and the answer quotes that status.
    setState(checklist());
    EXPECT_EQ(call("tessik_mark_qa", R"({"item_id":"4E5F","status":"PASSED"})"),
              "Asked the app to mark 'Checkout' as PASSED, but the app did not confirm it within 0.3 s; it still "
              "shows FAILED.");
    // A call without a status asks for a reset, so the text says "reset" here in place of "mark
    // ... as".
    EXPECT_EQ(call("tessik_mark_qa", R"({"item_id":"0A1B"})"),
              "Asked the app to reset 'Sign in with email', but the app did not confirm it within 0.3 s; it still "
              "shows PASSED.");
}

TEST_F(StateTools, UserDefaultsShowFiftyEntriesAndCountTheRest) {
    // Builds entries key0, key1 and so on with equal values, so the key alone shows where the
    // listing stops.
    auto entries = [](std::size_t count) {
        std::vector<TransferableUserDefaultsEntry> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back({std::to_string(i), fmt::format("key{}", i), "v", "Int"});
        return list;
    };
    // One entry over the limit: the heading counts all 51, the listing ends at key49, and 51 - 50
    // = 1 is left for the last line.
    setState({.userDefaultsEntries = entries(51)});
    auto answer = call("tessik_get_user_defaults");
    EXPECT_TRUE(answer.starts_with("UserDefaults (51 entries):\n  [Int] key0 = v\n"));
    EXPECT_TRUE(answer.ends_with("\n  [Int] key49 = v\n  ... 1 more"));
    // Exactly 50 entries fit, so key49 is the last line and no count of further entries follows.
    setState({.userDefaultsEntries = entries(50)});
    EXPECT_TRUE(call("tessik_get_user_defaults").ends_with("\n  [Int] key49 = v"));

    // "token" is found in both authToken and TOKEN_EXPIRY, so the filter ignores case, and the
    // heading counts the two matches instead of all three entries. The value of 300 characters is
    // cut to 200 with no mark of the cut.
    setState({.userDefaultsEntries = {{"1", "authToken", std::string(300, 't'), "String"},
                                      {"2", "TOKEN_EXPIRY", "3600", "Int"},
                                      {"3", "theme", "dark", "String"}}});
    EXPECT_EQ(call("tessik_get_user_defaults", R"({"filter":"token"})"),
              "UserDefaults (2 entries):\n  [String] authToken = " + std::string(200, 't') + "\n  [Int] TOKEN_EXPIRY = 3600");
    // A filter without matches is quoted back, which sets this answer apart from the one for an
    // app with no entries at all.
    EXPECT_EQ(call("tessik_get_user_defaults", R"({"filter":"zzz"})"), "No UserDefaults entries matching 'zzz'.");
    setState({});
    EXPECT_EQ(call("tessik_get_user_defaults"), "No UserDefaults entries.");
}

TEST_F(StateTools, WebSocketConnectionsWithTheirLatestFrames) {
    Uuid id = uuidStartingWith("CAFE0001");
    // Text and payload are separately optional, so a frame can have either one or neither.
    auto frame = [&](std::string direction, std::optional<std::string> text, std::optional<Bytes> payload = std::nullopt) {
        return TransferableWSFrame{Uuid::random(), id, Date::now(), std::move(direction), "text", std::move(payload),
                                   std::move(text)};
    };
    TransferableWSConnection connection{id, "wss://chat.shop.test", "chat.shop.test", Date::now(), "open", {},
                                        std::nullopt, std::nullopt};
    // One frame for each way of showing content: text as it is, a payload without text as its byte
    // count, neither as nothing after the tag, and 250 characters cut to 200.
    connection.frames = {frame("Sent", "hello"), frame("Received", std::nullopt, Bytes(12, 0)),
                         frame("Received", std::nullopt), frame("Received", std::string(250, 'x'))};
    setState({.wsConnections = {connection}});
    EXPECT_EQ(call("tessik_get_websocket_logs"),
              "WebSocket Connections (1):\n[CAFE0001] wss://chat.shop.test — open\n  → [text] hello\n"
              "  ← [text] 12 bytes\n  ← [text] \n  ← [text] " + std::string(200, 'x'));
    // A limit of 1 keeps the last frame of the list, the long one, and not the first.
    EXPECT_EQ(call("tessik_get_websocket_logs", R"({"limit":1})"),
              "WebSocket Connections (1):\n[CAFE0001] wss://chat.shop.test — open\n  ← [text] " + std::string(200, 'x'));
    EXPECT_EQ(call("tessik_get_websocket_logs", R"({"limit":-3})"),
              "WebSocket Connections (1):\n[CAFE0001] wss://chat.shop.test — open")
        << "a negative limit shows no frames";

    // With 25 frames and the default limit of 20 the first five are dropped, so the listing runs
    // from 5 to 24. Looking for "open" directly before frame 5 proves that frame 4 is not shown.
    connection.frames.clear();
    for (int i = 0; i < 25; ++i) connection.frames.push_back(frame("Sent", std::to_string(i)));
    setState({.wsConnections = {connection}});
    auto answer = call("tessik_get_websocket_logs");
    EXPECT_NE(answer.find("open\n  → [text] 5\n"), std::string::npos) << "the last 20, oldest first";
    EXPECT_TRUE(answer.ends_with("  → [text] 24"));
    setState({});
    EXPECT_EQ(call("tessik_get_websocket_logs"), "No WebSocket connections.");
}

// One rule of each kind fixes the order of the sections. The mock rule is disabled to show the
// other mark, only the rewrite rule spells out its kind of match, and the intercept rule's POST
// does not appear in its line.
TEST_F(StateTools, RulesByKind) {
    client::ReportedAppState state;
    state.rewriteRules = {{Uuid::random(), "To staging", {"host", "shop.test"}, "s.shop.test", true, Date::now()}};
    state.mockRules = {{Uuid::random(), "Down", {"contains", "/products"}, std::nullopt, 503, {}, std::nullopt, false, Date::now()}};
    state.interceptRules = {{Uuid::random(), "Hold login", {"contains", "/api/login"}, "POST", true, Date::now()}};
    setState(state);
    // Each rule's id is on its line: the remove tools take it.
    EXPECT_EQ(call("tessik_get_rules"),
              "URL Rewrite Rules (1):\n  ✅ To staging: host(shop.test) → s.shop.test (id: " +
                  state.rewriteRules[0].id.toString() + ")\nMock Rules (1):\n  ❌ Down: /products → 503 (id: " +
                  state.mockRules[0].id.toString() + ")\nIntercept Rules (1):\n  ✅ Hold login: /api/login (id: " +
                  state.interceptRules[0].id.toString() + ")");
    // Kinds without rules leave out their heading entirely instead of showing a count of zero.
    setState({.interceptRules = state.interceptRules});
    EXPECT_EQ(call("tessik_get_rules"),
              "Intercept Rules (1):\n  ✅ Hold login: /api/login (id: " + state.interceptRules[0].id.toString() + ")");
    setState({});
    EXPECT_EQ(call("tessik_get_rules"), "No rules configured.");
}

TEST_F(StateTools, RulesFollowTheProbesRulesEvent) {
    // The probe reports its rules after every change, under either name of the event.
    TransferableRulesState rules;
    rules.mockRules = {{Uuid::random(), "Down", {"contains", "/products"}, std::nullopt, 503, {}, std::nullopt, true, Date::now()}};
    // The rules arrive here as an event and not through setState, so this covers the path from the
    // app's message to the listing.
    probe_.send("event.rulesChange", json::dumpCompact(json::encode(rules)));
    std::string answer;
    // The event is handled at its own pace, so the listing is asked for up to 100 times with 10 ms
    // between, about a second in all. If the event never takes effect, the last answer is still
    // "No rules configured." and the comparison below fails.
    for (int i = 0; i < 100 && (answer = call("tessik_get_rules")) == "No rules configured."; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(answer, "Mock Rules (1):\n  ✅ Down: /products → 503 (id: " + rules.mockRules[0].id.toString() + ")");
}

TEST_F(StateTools, CookiesAreTheStorageKeysThatNameOne) {
    // The match is on the key, in upper or lower case, and lists the entries in their stored
    // order. The theme entry between the two matches has to be left out.
    setState({.userDefaultsEntries = {{"1", "HTTPCookieStorage", "session=abc", "Data"},
                                      {"2", "theme", "dark", "String"},
                                      {"3", "lastCOOKIEconsent", "yes", "String"}}});
    EXPECT_EQ(call("tessik_get_cookies"), "HTTPCookieStorage: session=abc\nlastCOOKIEconsent: yes");
    // Entries exist but none has a cookie key, so the answer depends on the matches and not on
    // whether storage is empty.
    setState({.userDefaultsEntries = {{"2", "theme", "dark", "String"}}});
    EXPECT_EQ(call("tessik_get_cookies"),
              "No cookie data in current sync. Cookie inspection requires Tessik SDK or TessikProbe Phase 2.");
}

}  // namespace
}  // namespace tessik::mcp::testing
