// Status, network and log tools: golden answers from the client's cache.

#include "ToolTesting.h"

#include "common/Base64.h"

namespace tessik::mcp::testing {
namespace {

using companion::TransferableNetworkRequest;

// Fills the client's cache with setState, calls a tool and compares the answer, mostly as a whole,
// so wording, order and line breaks are all fixed here. Each setState replaces what was held
// before, and its lists run from oldest to newest while the listing tools print the newest first.
// Replay is the exception to pure reading: it sends a command to the probe and waits for a new
// capture, so those tests also script the probe's reply or look at the frames sent.
class NetworkAndLogs : public ToolTest {};

TEST_F(NetworkAndLogs, StatusCountsWhatTheCacheHolds) {
    Uuid staging = uuidStartingWith("5");
    client::ReportedAppState state;
    state.buildNumber = "42";
    state.httpRequests = {request("GET", "https://a"), request("GET", "https://b")};
    state.logEntries = {logEntry("INFO", "app", "started")};
    state.environments = {{staging, "Staging", {"https://s"}, ""}};
    // The state holds only the id of the active environment; status has to look up the name
    // "Staging" in the list of environments.
    state.activeEnvironmentId = staging;
    state.userDefaultsEntries = {{"1", "k", "v", "String"}};
    setState(state);
    EXPECT_EQ(call("tessik_status"),
              "Tessik: CONNECTED ✅\nBuild: 42\nHTTP Requests: 2\nWebSocket Connections: 0\nLog Entries: 1\n"
              "Environments: 1 (active: Staging)\nQA Checklist Items: 0\nRules: 0 rewrite, 0 mock, 0 intercept\n"
              "UserDefaults: 1 entries\nKeychain: 0 entries");

    // Only the id changes, so the one environment is still counted while its name can no longer be
    // found.
    state.activeEnvironmentId = uuidStartingWith("6");
    setState(state);
    // The line breaks on both sides make the search match the whole line and not part of a longer
    // one.
    EXPECT_NE(call("tessik_status").find("\nEnvironments: 1 (active: none)\n"), std::string::npos)
        << "an active id no environment has";
}

TEST_F(NetworkAndLogs, NetworkLogListsTheNewestFirstWithFlagsAndScreens) {
    auto plain = request("GET", "https://shop.test/products");
    plain.id = uuidStartingWith("AAAA0001");
    plain.screenName = "CartViewController";
    // With no status the list shows a dash in place of the number.
    auto odd = request("POST", "https://shop.test/login", std::nullopt);
    odd.id = uuidStartingWith("BBBB0002");
    // Durations are kept in seconds and shown as rounded milliseconds: 1.2346 s is 1234.6 ms,
    // printed as 1235ms.
    odd.duration = 1.2346;
    odd.isMocked = true;
    odd.isEnvironmentRewritten = true;
    odd.source = "WebView";
    // The older request goes in first and is expected last. The flags come out in a fixed order,
    // joined by commas, and a request without any gets no brackets.
    setState({.httpRequests = {plain, odd}});
    EXPECT_EQ(call("tessik_get_network_logs"),
              "Recent HTTP Requests (2):\n"
              "[BBBB0002] POST — 1235ms https://shop.test/login (MOCKED,REWRITTEN,WEBVIEW)\n"
              "[AAAA0001] GET 200 250ms https://shop.test/products from: CartViewController");
}

TEST_F(NetworkAndLogs, NetworkLogFiltersAndLimits) {
    std::vector<TransferableNetworkRequest> requests;
    for (int i = 0; i < 30; ++i) {
        auto r = request("GET", fmt::format("https://shop.test/{}", i));
        // The id carries the index in hexadecimal, so a line can be traced back to its request: 29
        // gives 0000001D.
        r.id = uuidStartingWith(fmt::format("{:08X}", i));
        // The three special requests are among the oldest, outside the 20 that are listed by
        // default, so finding one proves that the filters run before the limit. Request 3, for
        // one, is the 27th newest.
        if (i == 3) r.screenName = "CartViewController";
        if (i == 4) r.source = "WebView";
        if (i == 5) r.source = "URLSession";
        requests.push_back(r);
    }
    setState({.httpRequests = requests});
    auto lineCount = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };

    auto defaults = call("tessik_get_network_logs");
    EXPECT_TRUE(defaults.starts_with("Recent HTTP Requests (20):\n[0000001D] GET 200 250ms https://shop.test/29\n"));
    EXPECT_TRUE(defaults.ends_with("https://shop.test/10")) << "the 20 newest";
    // One heading and 20 requests make 21 lines, hence 20 line breaks, as the answer does not end
    // in one. The newest is 29 and the last one shown is 10.
    EXPECT_EQ(lineCount(defaults), 20);
    EXPECT_EQ(lineCount(call("tessik_get_network_logs", R"({"limit":"10"})")), 20) << "a limit as text is absent";

    // The two web view rows find the same request, yet only the spelling "WebView" changes the
    // heading. No request has both a cart screen and a source, so the combined row is empty and
    // names both filters. In the last row the limit is refused before the unknown source matters.
    const AnswerCase kCases[] = {
        {"screen, ignoring case; requests without a screen are dropped", "", R"({"screen":"cart"})",
         "Recent HTTP Requests (1):\n[00000003] GET 200 250ms https://shop.test/3 from: CartViewController"},
        {"web view source, mixed case, plain heading", "", R"({"source":"Web_View"})",
         "Recent HTTP Requests (1):\n[00000004] GET 200 250ms https://shop.test/4 (WEBVIEW)"},
        {"webview heading", "", R"({"source":"WebView","limit":1})",
         "WebView HTTP Requests (1):\n[00000004] GET 200 250ms https://shop.test/4 (WEBVIEW)"},
        {"native keeps requests without a source", "", R"({"source":"native","limit":2})",
         "Recent HTTP Requests (2):\n[0000001D] GET 200 250ms https://shop.test/29\n"
         "[0000001C] GET 200 250ms https://shop.test/28"},
        {"screen and source together", "", R"({"screen":"cart","source":"wv"})",
         "No HTTP requests matching screen \"cart\" + source \"wv\"."},
        // Mended: a limit that lists nothing once read "No HTTP requests captured yet."
        // while requests were captured.
        {"zero", "", R"({"limit":0})", "Error: limit must be 1 or more"},
        {"negative", "", R"({"limit":-5,"source":"rocket"})", "Error: limit must be 1 or more"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("tessik_get_network_logs", c.arguments), c.answer);
    }
    // With an empty cache the wording depends on the filter: a filtered call reports no match, and
    // only an unfiltered one says that nothing was captured.
    setState({});
    EXPECT_EQ(call("tessik_get_network_logs", R"({"source":"rocket"})"), "No HTTP requests matching source \"rocket\".");
    EXPECT_EQ(call("tessik_get_network_logs"), "No HTTP requests captured yet.");
}

TEST_F(NetworkAndLogs, RequestDetailShowsHeadersAndBodies) {
    auto first = request("POST", "https://shop.test/login", std::nullopt);
    first.id = uuidStartingWith("ABCD1234");
    // Given out of order on purpose: the answer lists the headers sorted, A before b.
    first.requestHeaders = {{"b", "2"}, {"A", "1"}};
    first.requestBody = bytes("{\"email\":\"ann\"}\nline two");
    // 5000 characters go in and 4000 are expected back, so a long body is cut, without any mark to
    // say so.
    first.responseBody = bytes(std::string(5000, 'x'));
    first.errorDescription = "The request timed out.";
    auto binary = request("GET", "https://shop.test/img");
    binary.id = uuidStartingWith("ABCD9999");
    binary.screenName = "Home";
    binary.responseHeaders = {{"Content-Type", "image/png"}};
    // The byte 0xff can occur nowhere in UTF-8, so this body cannot be shown as text.
    binary.responseBody = Bytes{0xff, 0xfe, 0x00};
    binary.requestBody = Bytes{};
    setState({.httpRequests = {first, binary}});

    // A missing status reads 0 here, not the dash of the list. Header sections keep their title
    // even when empty, while the body and error sections appear only when there is something to
    // show.
    EXPECT_EQ(call("tessik_get_request_detail", R"({"request_id":"ABCD"})"),
              "Request: POST https://shop.test/login\nStatus: 0\nDuration: 250ms\nScreen: unknown\n\n"
              "--- Request Headers ---\nA: 1\nb: 2\n\n--- Request Body ---\n{\"email\":\"ann\"}\nline two\n\n"
              "--- Response Headers ---\n\n--- Response Body ---\n" +
                  std::string(4000, 'x') + "\n\n--- Error ---\nThe request timed out.")
        << "two requests share the prefix: the older wins";
    EXPECT_EQ(call("tessik_get_request_detail", R"({"request_id":"ABCD9999"})"),
              "Request: GET https://shop.test/img\nStatus: 200\nDuration: 250ms\nScreen: Home\n\n"
              "--- Request Headers ---\n\n--- Response Headers ---\nContent-Type: image/png")
        << "an empty body and one that is no UTF-8 are left out";
    // Every id starts with the empty text, so the first request in the cache matches. Replay must
    // not share this leniency, since it acts on what it finds.
    EXPECT_TRUE(call("tessik_get_request_detail").starts_with("Request: POST https://shop.test/login\n"))
        << "the empty identifier shows the oldest";
    // The prefix is compared with its case, so "abcd" does not find ABCD1234.
    EXPECT_EQ(call("tessik_get_request_detail", R"({"request_id":"abcd"})"),
              "Request not found. Use tessik_get_network_logs to see available requests.");
}

TEST_F(NetworkAndLogs, ReplaySendsTheRequestBackOnlyWhenNamed) {
    auto login = request("POST", "https://shop.test/login");
    login.id = uuidStartingWith("ABCD1234");
    login.requestHeaders = {{"Content-Type", "application/json"}};
    login.requestBody = bytes("{}");
    auto plain = request("GET", "https://shop.test/products");
    plain.id = uuidStartingWith("EEEE0000");
    setState({.httpRequests = {login, plain}});

    // An app that replays: the request comes back as a new capture with its outcome.
    probe_.answer("command.replayRequest", [](const companion::RawCompanionMessage& command) {
        // The reply is built from the method and address in the command, so a wrong command would
        // show up in the answer too. Status 201 and the id FEED0001 differ from the original's,
        // which proves that the answer describes the new capture.
        auto asked = json::Json::parse(stringFromBytes(command.payload));
        auto again = request(asked["method"].get<std::string>(), asked["url"].get<std::string>(), 201);
        again.id = uuidStartingWith("FEED0001");
        return FakeProbe::Reply{"event.httpRequest", json::dumpCompact(json::encode(again))};
    });
    auto replay = callWithFrames("tessik_replay_request", R"({"request_id":"ABCD1234"})");
    EXPECT_EQ(replay.answer, "Replayed: POST https://shop.test/login → 201 (new request [FEED0001])");
    // The overlay frames around the call do not appear in this list; what remains must be a single
    // replay command.
    EXPECT_EQ(commandTypes(replay), std::vector<std::string>{"command.replayRequest"});
    // The body travels as Base64, since it may be arbitrary bytes: the two characters {} become
    // e30=.
    EXPECT_EQ(replay.payloadOf("command.replayRequest"),
              json::Json::parse(R"({"url":"https://shop.test/login","method":"POST",)"
                                R"("headers":{"Content-Type":"application/json"},"body":"e30="})"));

    auto bodiless = callWithFrames("tessik_replay_request", R"({"request_id":"EEEE"})");
    // A request captured without a body sends no body key at all, and not a null or an empty text.
    // The prefix EEEE is enough to name it.
    EXPECT_FALSE(bodiless.payloadOf("command.replayRequest").contains("body"));

    // Never the first request for a missing identifier.
    for (const char* arguments : {"{}", R"({"request_id":""})", R"({"request_id":7})"}) {
        SCOPED_TRACE(arguments);
        auto missing = callWithFrames("tessik_replay_request", arguments);
        EXPECT_EQ(missing.answer, "Error: request_id is required");
        EXPECT_TRUE(commandTypes(missing).empty());
    }
    // An id that matches nothing gets a different answer from a missing one, and again no command
    // goes out.
    auto unknown = callWithFrames("tessik_replay_request", R"({"request_id":"FFFF"})");
    EXPECT_EQ(unknown.answer, "Request not found.");
    EXPECT_TRUE(commandTypes(unknown).empty());
}

// Mended: "Replaying: ..." was answered while nothing was replayed. Without a new capture
// the answer says so.
TEST_F(NetworkAndLogs, AReplayTheAppDoesNotCaptureIsNotClaimed) {
    auto plain = request("GET", "https://shop.test/products");
    plain.id = uuidStartingWith("EEEE0000");
    setState({.httpRequests = {plain}});
    // No reply is scripted for the replay command here, so the wait runs out. The answer names the
    // request and the time waited, and claims only that the app was asked.
    EXPECT_EQ(call("tessik_replay_request", R"({"request_id":"EEEE"})"),
              "Asked the app to replay GET https://shop.test/products, but the app did not confirm it within 0.3 s: "
              "no new request was captured.");
}

TEST_F(NetworkAndLogs, AppLogsByLevelAndScreen) {
    auto onCart = logEntry("ERROR", "net", "checkout failed");
    onCart.screenName = "CartViewController";
    // The second entry differs from the third in the case of its level, so the level row would
    // return two entries if case were ignored. Only the third has a screen, so the screen filter
    // must drop the others.
    setState({.logEntries = {logEntry("INFO", "app", "started"), logEntry("error", "db", "lower case"), onCart}});
    const AnswerCase kCases[] = {
        {"all, newest first", "", "{}",
         "App Logs (3):\n[ERROR] [net] checkout failed [CartViewController]  (App.swift:42)\n"
         "[error] [db] lower case  (App.swift:42)\n[INFO] [app] started  (App.swift:42)"},
        {"level is exact", "", R"({"level":"ERROR"})",
         "App Logs (1):\n[ERROR] [net] checkout failed [CartViewController]  (App.swift:42)"},
        {"screen", "", R"({"screen":"cart"})",
         "App Logs (1 on cart):\n[ERROR] [net] checkout failed [CartViewController]  (App.swift:42)"},
        {"limit", "", R"({"limit":1})", "App Logs (1):\n[ERROR] [net] checkout failed [CartViewController]  (App.swift:42)"},
        {"nothing at that level", "", R"({"level":"WARN","screen":"cart"})",
         "No log entries matching level WARN + screen \"cart\"."},
        {"a negative limit", "", R"({"limit":-1})", "Error: limit must be 1 or more"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("tessik_get_app_logs", c.arguments), c.answer);
    }
}

TEST_F(NetworkAndLogs, EventChecks) {
    // Dated two minutes back, so that a window of 60 seconds leaves it out while a call without
    // since_seconds still counts it.
    auto old = logEntry("INFO", "analytics", "checkout amount=12", Date::fromReferenceSeconds(Date::now().referenceSeconds() - 120));
    // The first of these matches "analytics" only through its message and the second only through
    // its category, so together they show that both are searched.
    setState({.logEntries = {old, logEntry("INFO", "app", "Analytics: Checkout_Started"),
                             logEntry("INFO", "analytics", "checkout amount=49.99")}});
    // All three entries match "checkout", and two of them hold "amount". The value 49 is satisfied
    // by 49.99, so it need not be the whole value, while 12 fails: one match. The property goes
    // into the expression as it is, so "amount(" is invalid and ends as a mismatch, not an error.
    // A since_seconds of 0 counts as given: it leaves 0 entries to search and is named in the
    // answer.
    const AnswerCase kCases[] = {
        {"name ignoring case", "", R"({"event_name":"checkout"})",
         "PASS: Event \"checkout\" fired 3 time(s)\nLatest: checkout amount=49.99"},
        {"category matches too", "", R"({"event_name":"ANALYTICS","since_seconds":60})",
         "PASS: Event \"ANALYTICS\" fired 2 time(s)\nLatest: checkout amount=49.99"},
        {"property present", "", R"({"event_name":"checkout","property":"amount"})",
         "PASS: Event \"checkout\" fired with \"amount\" present (2x)\nLatest: checkout amount=49.99"},
        {"property missing", "", R"({"event_name":"started","property":"amount"})",
         "FOUND but MISSING PROPERTY: Event \"started\" fired 1x but property \"amount\" not found\n"
         "Latest: Analytics: Checkout_Started"},
        {"property and value", "", R"({"event_name":"checkout","property":"amount","value":"49"})",
         "PASS: Event \"checkout\" fired with amount = 49 (1 match(es))"},
        {"value mismatch", "", R"({"event_name":"checkout","property":"amount","value":"50","since_seconds":60})",
         "FOUND but PROPERTY MISMATCH: Event \"checkout\" fired 2x but \"amount\" != \"50\"\nLatest: checkout amount=49.99"},
        {"an invalid expression finds nothing", "", R"({"event_name":"checkout","property":"amount(","value":"1"})",
         "FOUND but PROPERTY MISMATCH: Event \"checkout\" fired 3x but \"amount(\" != \"1\"\nLatest: checkout amount=49.99"},
        {"a value without a property is ignored", "", R"({"event_name":"checkout","value":"zzz"})",
         "PASS: Event \"checkout\" fired 3 time(s)\nLatest: checkout amount=49.99"},
        {"since zero searches nothing", "", R"({"event_name":"checkout","since_seconds":0})",
         "NOT FOUND: Event \"checkout\" not found in 0 log entries (last 0s)"},
        {"not found", "", R"({"event_name":"refund"})", "NOT FOUND: Event \"refund\" not found in 3 log entries"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("tessik_check_event", c.arguments), c.answer);
    }
}

TEST_F(NetworkAndLogs, AnAgentsExpressionCannotHoldTheServer) {
    // Catastrophic backtracking on every message: each search and the whole call are bounded
    // in time, so the call ends (well within the test's own time-out) and finds nothing.
    std::vector<companion::TransferableLogEntry> entries;
    // A run of 40 letters can be split among the repeats of (a+)+ in 2 to the 39th ways, and as no
    // message contains the value "b", a backtracking search would try them all before giving up.
    // Fifty such entries make the total matter as well as the single search.
    for (int i = 0; i < 50; ++i) entries.push_back(logEntry("INFO", "app", "event " + std::string(40, 'a') + "!"));
    setState({.logEntries = entries});
    auto answer = call("tessik_check_event", R"({"event_name":"event","property":"(a+)+","value":"b"})");
    // The 50 counts entries that match the event name, which is found without the agent's
    // expression; a search that was cut short counts as no match.
    EXPECT_TRUE(answer.starts_with("FOUND but PROPERTY MISMATCH: Event \"event\" fired 50x")) << answer;
}

}  // namespace
}  // namespace tessik::mcp::testing
