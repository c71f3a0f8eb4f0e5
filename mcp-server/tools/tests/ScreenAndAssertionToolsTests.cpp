// Screen values and the assertion tools, against FakeProbe's scripted replies.

#include "ToolTesting.h"

#include "companion/models/ProbeResponses.h"
#include "tools/ScreenParsing.h"

namespace tessik::mcp::testing {
namespace {

using namespace tessik::companion;

// Scripts the two probe replies most of these tools read. A test that scripts no screen text
// leaves the command unanswered, and the tool then works with "Screen text timed out".
class ScreenAndAssertions : public ToolTest {
protected:
    // Encodes the reply with the companion models, so it has the form the client decodes. It stays
    // in force for every later call until the command is given another answer.
    void showScreen(std::string screen, std::vector<std::string> lines) {
        probe_.answer("command.screenText", "response.screenText",
                      json::dumpCompact(json::encode(ScreenTextResponse{std::move(screen), std::move(lines)})));
    }
    void findReplies(std::vector<FoundElement> results) {
        // The search text is read from the command and sent back as the query, but it is not
        // matched against anything: every search gets the same results. They are captured by copy
        // because the handler runs after this method has returned.
        probe_.answer("command.findElement", [results](const RawCompanionMessage& command) {
            auto query = json::Json::parse(stringFromBytes(command.payload))["text"].get<std::string>();
            return FakeProbe::Reply{"response.findElement",
                                    json::dumpCompact(json::encode(FindResponse{"CheckoutViewController", query, results}))};
        });
    }
};

// A plain TEST, since the parser works on text alone and needs no probe.
TEST(ScreenTextParsing, OnlyAScreenTextReplyIsAScreen) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
        std::string screen;
        std::vector<std::string> items;
    };
    // A text counts as a screen when it has both the "Screen: " start and the "Visible text"
    // heading; otherwise read is false and the other two stay empty. Everything between the two is
    // the name, line breaks included. Below the heading each line becomes an item without its
    // indent. The count in the heading does not limit the items: "x\ny" under "1 items" gives two.
    const Case kCases[] = {
        {"a reply", "Screen: Cart\nVisible text (2 items):\n  Total\n  $3", true, "Cart", {"Total", "$3"}},
        {"no texts", "Screen: Cart\nVisible text (0 items):", true, "Cart", {}},
        {"a screen name over two lines", "Screen: A\nB\nVisible text (1 items):\n  x", true, "A\nB", {"x"}},
        {"a text over two lines", "Screen: A\nVisible text (1 items):\n  x\ny", true, "A", {"x", "y"}},
        {"a time-out", "Screen text timed out", false, "", {}},
        {"not connected", "Tessik not connected", false, "", {}},
        {"no heading for the texts", "Screen: A\n  x", false, "", {}},
        {"empty", "", false, "", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto parts = tools::parseScreenText(c.text);
        EXPECT_EQ(parts.read, c.read);
        EXPECT_EQ(parts.screen, c.screen);
        EXPECT_EQ(parts.items, c.items);
    }
}

// Mended: a limit of 0 or -1 reached the probe, which kept none of its entries, and the
// answer read "No WebView console entries captured" while there were three.
TEST_F(ScreenAndAssertions, AWebViewConsoleLimitBelowOneIsAnErrorNotAnEmptyConsole) {
    // As the probe answers: the last `limit` of its three entries.
    probe_.answer("command.getWebViewConsole", [](const RawCompanionMessage& command) {
        // A command without a limit is treated as asking for 50, which covers all three entries.
        auto limit = json::Json::parse(stringFromBytes(command.payload)).value("limit", std::int64_t{50});
        // The 3 is the total and stays the same however few entries are sent, so an empty list can
        // still come with a total of three.
        WebViewConsoleResponse reply{{}, 3};
        // The first index is 3 minus the limit, but at least 0. A limit of 2 starts at 1 and sends
        // entries 1 and 2, 50 starts at 0 and sends all three, and 0 starts at 3 and sends none.
        for (std::int64_t i = std::max<std::int64_t>(0, 3 - limit); i < 3; ++i)
            reply.entries.push_back({1.0, "log", "entry " + std::to_string(i), std::nullopt});
        return FakeProbe::Reply{"response.webViewConsole", json::dumpCompact(json::encode(reply))};
    });
    for (const char* arguments : {R"({"limit":0})", R"({"limit":-1})"}) {
        SCOPED_TRACE(arguments);
        auto result = callWithFrames("tessik_webview_console", arguments);
        EXPECT_EQ(result.answer, "Error: limit must be 1 or more");
        // No command was sent, so the limit is refused in the tool before the probe is asked.
        EXPECT_TRUE(commandTypes(result).empty());
    }
    // Entry 2 present and entry 0 absent show that the limit reached the probe and that the newest
    // entries are the ones kept.
    auto answer = call("tessik_webview_console", R"({"limit":2})");
    EXPECT_NE(answer.find("entry 2"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("entry 0"), std::string::npos) << answer;
}

TEST_F(ScreenAndAssertions, GetValueReadsTheLineAfterALabel) {
    // The last text has spaces and a tab around it to show that a text is trimmed before it is
    // answered. It also has no line after it.
    showScreen("CheckoutViewController", {"Order summary", "Total Payable", "1,250.00", "  Pay now\t"});
    // The search ignores case and accepts a part of a text, and the answer gives the text as the
    // screen spells it. "total payable" finds the second text, so the third, "1,250.00", is given
    // as Next.
    const AnswerCase kCases[] = {
        {"label then value", "", R"({"text":"total payable"})", "Found: Total Payable\nNext: 1,250.00"},
        {"trimmed, last line has no Next", "", R"({"text":"pay now"})", "Found: Pay now"},
        // Only the visible texts are searched: the screen's name is a heading, not a value.
        {"the heading is not searched", "", R"({"text":"CheckoutView"})",
         "NOT FOUND: No element containing \"CheckoutView\" on current screen"},
        {"not there", "", R"({"text":"Refund"})", "NOT FOUND: No element containing \"Refund\" on current screen"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = callWithFrames("tessik_get_value", c.arguments);
        EXPECT_EQ(result.answer, c.answer);
        // Each call reads the screen afresh and exactly once, also when the text is not found.
        EXPECT_EQ(commandTypes(result), std::vector<std::string>{"command.screenText"});
    }
}

TEST_F(ScreenAndAssertions, NothingIsJudgedOnAScreenThatCouldNotBeRead) {
    // No reply: the time-out text is no screen, so nothing on it passes.
    EXPECT_EQ(call("tessik_get_value", R"({"text":"timed"})"), "FAIL: could not read screen text (Screen text timed out)");
    // Taken for a screen, the time-out text would pass this check and the next: it has no "Error"
    // in it, and it does contain "Screen text". The name Home still appears because it comes from
    // the synced state and not from the reply.
    EXPECT_EQ(call("tessik_verify_screen", R"({"not_contains":"Error"})"),
              "Screen: Home\nFAIL: could not read screen text (Screen text timed out)\nOverall: FAIL");
    EXPECT_EQ(call("tessik_verify_screen", R"({"contains":"Screen text"})"),
              "Screen: Home\nFAIL: could not read screen text (Screen text timed out)\nOverall: FAIL");
    // A reply that does not decode is no screen either.
    probe_.answer("command.screenText", "response.screenText", R"({"lines":"not a list"})");
    // A reply of the wrong shape fails like a missing one, but the reason in brackets tells the
    // two apart.
    EXPECT_EQ(call("tessik_get_value", R"({"text":"x"})"), "FAIL: could not read screen text (Screen text decode failed)");
}

TEST_F(ScreenAndAssertions, VerifyScreenLooksForEachPhraseAmongTheVisibleTexts) {
    showScreen("Product List", {"Coffee Mug, large", "$12.50"});
    // Phrases are compared without regard to case and as parts of a text, so "12.50" is found in
    // "$12.50". A phrase is one unit, comma included, and is repeated in the answer as the caller
    // wrote it. Each assertion gets its own line, "contains" first, and one failure makes the
    // overall result FAIL. With neither argument there is no verdict at all.
    const AnswerCase kCases[] = {
        {"both hold", "", R"({"contains":"coffee mug, LARGE","not_contains":"Error"})",
         "Screen: Product List\nPASS: Screen contains 'coffee mug, LARGE'\n"
         "PASS: Screen does not contain 'Error' (correct)\nOverall: PASS"},
        {"missing text", "", R"({"contains":"Logo T-Shirt"})",
         "Screen: Product List\nFAIL: Screen does NOT contain 'Logo T-Shirt'\nOverall: FAIL"},
        {"unwanted text", "", R"({"not_contains":"12.50"})",
         "Screen: Product List\nFAIL: Screen contains '12.50' (should NOT)\nOverall: FAIL"},
        {"the headings are not the screen", "", R"({"contains":"Visible text"})",
         "Screen: Product List\nFAIL: Screen does NOT contain 'Visible text'\nOverall: FAIL"},
        {"nothing asked", "", "{}", "No assertion specified. Provide 'contains' or 'not_contains'."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("tessik_verify_screen", c.arguments), c.answer);
    }
}

TEST_F(ScreenAndAssertions, CurrentScreenTakesTheNameFromTheReply) {
    EXPECT_EQ(call("tessik_current_screen"), "Current screen: Home") << "no reply: the synced name";
    // A screen without texts still has a name, so an empty list must not bring back the synced
    // one.
    showScreen("Cart", {});
    auto result = callWithFrames("tessik_current_screen");
    EXPECT_EQ(result.answer, "Current screen: Cart");
    // The list covers this call alone; the command of the unanswered call above is not in it.
    EXPECT_EQ(commandTypes(result), std::vector<std::string>{"command.screenText"});
}

TEST_F(ScreenAndAssertions, AssertElementByState) {
    // The numbers are x, y, width and height, then the centre: 10 + 100/2 = 60 and 20 + 40/2 = 40.
    // The final true marks a button.
    findReplies({{"Pay now", "Button", 10, 20, 100, 40, 60, 40, true}});
    // Without a state the check is "exists". For an element that was found, "disabled" and
    // "selected" give an INFO line, neither pass nor fail, because the search result does not
    // carry those states.
    const AnswerCase kFound[] = {
        {"exists", "", R"({"text":"Pay"})", "PASS: Element 'Pay' exists on screen"},
        {"enabled", "", R"({"text":"Pay","state":"enabled"})", "PASS: Element 'Pay' found (visible = likely enabled)"},
        {"disabled", "", R"({"text":"Pay","state":"disabled"})",
         "INFO: Element 'Pay' is visible — check if it's actually disabled"},
        {"selected", "", R"({"text":"Pay","state":"selected"})",
         "INFO: Selected state check not supported. Use tessik_screen_html to inspect element attributes."},
        {"state names respect case", "", R"({"text":"Pay","state":"Exists"})",
         "Unknown state 'Exists'. Use: exists, enabled, disabled, selected"},
    };
    for (const auto& c : kFound) {
        SCOPED_TRACE(c.name);
        auto result = callWithFrames("tessik_assert_element", c.arguments);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(commandTypes(result), std::vector<std::string>{"command.findElement"}) << "the search comes first";
    }
    // With no match the verdict depends on the state: "exists" and "enabled" fail, while
    // "disabled" passes, since an element that cannot be seen may be disabled or hidden.
    findReplies({});
    EXPECT_EQ(call("tessik_assert_element", R"({"text":"Refund"})"), "FAIL: Element 'Refund' not found on screen");
    EXPECT_EQ(call("tessik_assert_element", R"({"text":"Refund","state":"enabled"})"), "FAIL: Element 'Refund' not found");
    EXPECT_EQ(call("tessik_assert_element", R"({"text":"Refund","state":"disabled"})"),
              "PASS: Element 'Refund' not visible (possibly disabled/hidden)");
}

TEST_F(ScreenAndAssertions, AssertRequestByUrlMethodStatusAndBody) {
    auto login = request("POST", "https://shop.test/api/login", 200);
    login.responseBody = bytes(R"({"name":"Ann"})");
    // 299 and 300 lie on either side of the upper end of the default range, which is 200 to 299
    // with both ends included.
    auto edge = request("GET", "https://shop.test/api/edge", 299);
    auto moved = request("GET", "https://shop.test/api/moved", 300);
    auto missing = request("GET", "https://shop.test/api/missing", 404);
    auto broken = request("GET", "https://shop.test/api/broken", 500);
    auto brokenAgain = request("GET", "https://shop.test/api/broken", 500);
    // A request still without a status. It counts among the three matches for "broken", but the
    // list of actual statuses shows just the two 500s.
    auto unanswered = request("GET", "https://shop.test/api/broken", std::nullopt);
    auto binary = request("GET", "https://shop.test/api/blob", 200);
    // The byte 0xff cannot occur in UTF-8, so the body is not text and the search fails, although
    // the letters "Ann" follow it.
    binary.responseBody = Bytes{0xff, 'A', 'n', 'n'};
    setState({.httpRequests = {login, edge, moved, missing, broken, brokenAgain, unanswered, binary}});
    // URL pattern, method and body text ignore case, and the answer repeats them as the caller
    // wrote them. A failure names just the filters that were given: a time window appears only
    // with since_seconds, and a window of 0 seconds holds no request.
    const AnswerCase kCases[] = {
        {"no arguments: the first in range", "", "{}", "PASS: POST 200 https://shop.test/api/login"},
        {"299 is in range", "", R"({"url_pattern":"EDGE"})", "PASS: GET 299 https://shop.test/api/edge"},
        {"300 is not", "", R"({"url_pattern":"moved"})",
         "FAIL: Found 1 matching request(s) but none with status 200-299. Actual statuses: 300"},
        {"a 404 range", "", R"({"url_pattern":"missing","min_status":404,"max_status":404})",
         "PASS: GET 404 https://shop.test/api/missing"},
        {"statuses listed, a missing one skipped", "", R"({"url_pattern":"broken"})",
         "FAIL: Found 3 matching request(s) but none with status 200-299. Actual statuses: 500, 500"},
        {"method ignoring case", "", R"({"url_pattern":"login","method":"post"})", "PASS: POST 200 https://shop.test/api/login"},
        {"method named as written", "", R"({"url_pattern":"login","method":"get","since_seconds":60})",
         "FAIL: No requests found matching URL \"login\" with method get in the last 60s"},
        {"since zero", "", R"({"since_seconds":0})", "FAIL: No requests found in the last 0s"},
        {"body", "", R"({"url_pattern":"login","body_contains":"ANN"})",
         "PASS: POST 200 https://shop.test/api/login — response contains \"ANN\""},
        {"a body that is no UTF-8", "", R"({"url_pattern":"blob","body_contains":"Ann"})",
         "FAIL: Found 1 request(s) with correct status but response body does not contain \"Ann\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = callWithFrames("tessik_assert_request", c.arguments);
        EXPECT_EQ(result.answer, c.answer);
        // The verdict comes from the requests the client already holds; the probe is not asked.
        EXPECT_TRUE(commandTypes(result).empty());
    }
}

TEST_F(ScreenAndAssertions, AssertFlowJudgesEachStepOnTheWholeCache) {
    // The two logins differ in status, so a step asking for 200 must look past the 401 before it.
    // The log entries differ in case and both count as "login_success", which gives "fired 2
    // time(s)".
    client::ReportedAppState state;
    state.httpRequests = {request("POST", "https://shop.test/api/login", 401), request("POST", "https://shop.test/api/login", 200),
                          request("GET", "https://shop.test/api/products", std::nullopt)};
    state.logEntries = {logEntry("INFO", "Analytics", "login_success"), logEntry("INFO", "app", "Login_Success again")};
    state.currentScreen = "ProductListViewController";
    setState(state);
    // The steps are a JSON array written inside a JSON string, hence the doubled quoting. Each
    // step is judged on its own and a failed one does not end the flow. Step types respect case.
    // Text that is not an array of objects fails as a whole, before any step is judged. In the
    // "too deep" row the 600 brackets are inside the string, so parsing the outer arguments meets
    // no nesting.
    const AnswerCase kCases[] = {
        {"three kinds", "",
         R"({"steps":"[{\"type\":\"request\",\"url_pattern\":\"/login\",\"method\":\"post\",\"status\":200},)"
         R"({\"type\":\"event\",\"event_name\":\"login_success\"},{\"type\":\"screen\",\"screen_name\":\"productlist\"}]"})",
         "Assert Flow: 3/3 passed, 0 failed — Overall: PASS\nStep 1 [request] PASS: POST 200 https://shop.test/api/login\n"
         "Step 2 [event] PASS: Event \"login_success\" fired 2 time(s)\n"
         "Step 3 [screen] PASS: Current screen \"ProductListViewController\" matches \"productlist\""},
        {"failures", "",
         R"({"steps":"[{\"type\":\"request\",\"url_pattern\":\"/login\",\"status\":500},{\"type\":\"request\",\"url_pattern\":\"/orders\"},)"
         R"({\"type\":\"event\",\"event_name\":\"refund\"},{\"type\":\"screen\",\"screen_name\":\"Cart\"},{\"type\":\"Request\"}]"})",
         "Assert Flow: 0/5 passed, 5 failed — Overall: FAIL\n"
         "Step 1 [request] FAIL: Found 2 request(s) for /login but none with status 500. Actual: 401, 200\n"
         "Step 2 [request] FAIL: No requests matching ANY /orders\n"
         "Step 3 [event] FAIL: Event \"refund\" not found in 2 log entries\n"
         "Step 4 [screen] FAIL: Current screen \"ProductListViewController\" does not match \"Cart\"\n"
         "Step 5 [unknown] FAIL: Unknown step type \"Request\". Use: request, event, screen"},
        {"an empty pattern passes with the last request, status 0 when none", "", R"({"steps":"[{\"type\":\"request\"}]"})",
         "Assert Flow: 1/1 passed, 0 failed — Overall: PASS\nStep 1 [request] PASS: GET 0 https://shop.test/api/products"},
        {"a status too large to hold", "", R"({"steps":"[{\"type\":\"request\",\"status\":1e30}]"})",
         "Assert Flow: 0/1 passed, 1 failed — Overall: FAIL\nStep 1 [request] FAIL: status is out of range"},
        {"an empty object", "", R"({"steps":"[{}]"})",
         "Assert Flow: 0/1 passed, 1 failed — Overall: FAIL\n"
         "Step 1 [unknown] FAIL: Unknown step type \"\". Use: request, event, screen"},
        {"steps as an array value count as absent", "", R"({"steps":[{"type":"screen"}]})",
         "FAIL: No steps provided. Pass a JSON array of steps."},
        {"an array of a number", "", R"({"steps":"[1]"})",
         "FAIL: Invalid JSON in 'steps' parameter. Expected a JSON array of step objects."},
        {"no JSON", "", R"({"steps":"[{"})", "FAIL: Invalid JSON in 'steps' parameter. Expected a JSON array of step objects."},
        {"too deep", "", R"({"steps":")" + std::string(600, '[') + std::string(600, ']') + R"("})",
         "FAIL: Invalid JSON in 'steps' parameter. Expected a JSON array of step objects."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call("tessik_assert_flow", c.arguments), c.answer);
    }
    // With an empty cache even a step without a pattern fails. ANY stands for the method that was
    // not given, and the answer ends in a space because the empty pattern follows it.
    setState({});
    EXPECT_EQ(call("tessik_assert_flow", R"({"steps":"[{\"type\":\"request\"}]"})"),
              "Assert Flow: 0/1 passed, 1 failed — Overall: FAIL\nStep 1 [request] FAIL: No requests matching ANY ");
}

}  // namespace
}  // namespace tessik::mcp::testing
