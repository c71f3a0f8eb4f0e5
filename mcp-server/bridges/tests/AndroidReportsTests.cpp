/*
 * Pins the exact text that AndroidCapture produces from the JSON capture file in the home folder.
 * Each test writes that file into a temporary home, calls one report method and compares the whole
 * answer, so wording and spacing count too. A single AndroidCapture serves all cases of a test
 * while the file changes under it, so the answers must come from the file as it is at the time of
 * the call. Freshness is measured against the fake clock, which the tests leave where it is.
 */
#include "bridges/AndroidCapture.h"
#include "support/Fakes.h"
#include "testing/HostileJson.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace tessik::bridges::testing {
namespace {

using namespace std::chrono_literals;

// `android` is built from references to `runner` and `clock` and from the path of `dir`. Members
// are initialised in the order of declaration, so it has to stay last.
class AndroidReportsTest : public ::testing::Test {
protected:
    // The text goes to disk as given, which lets a case write half a document or pad one to an
    // exact size. The Json overload dumps its value first and ends here as well.
    void capture(const std::string& content) { writeFile(dir.path() / ".varnel/android-capture.json", content); }
    void capture(const json::Json& content) { capture(content.dump()); }

    // The id is the URL with "r-" in front, so a search text taken from the URL does not equal the
    // id and has to be found through the URL. The fixed duration is where "(12ms)" in the expected
    // lines comes from.
    static json::Json request(const std::string& url, const std::string& method = "GET", int status = 200) {
        return {{"id", "r-" + url}, {"url", url}, {"method", method}, {"statusCode", status}, {"duration", 12}};
    }

    TemporaryDirectory dir;
    FakeRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock, {.homeDirectory = dir.path()}};
};

// `text` followed by spaces to `size` bytes.
std::string paddedTo(std::string text, std::size_t size) {
    // JSON allows white space after the value, so the padded document stays valid and only its
    // size can make it fail. A `size` below the length of the text would cut it instead.
    text.resize(size, ' ');
    return text;
}

// Two things make the bridge active: `connected` is the boolean true, and the timestamp, if there
// is a usable one, is less than 30,000 ms old. An unusable timestamp is treated like a missing one
// and does not make the bridge inactive.
TEST_F(AndroidReportsTest, IsActiveWhileConnectedAndFresh) {
    // Counted in milliseconds, the unit of the file's timestamp. The value is taken once for the
    // whole table, so the cases one millisecond apart hold only while the clock stands still.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    struct Case {
        const char* name;
        std::string file;
        bool active;
    };
    // 12.5 is not a whole number and is ignored, so that case is active, while a whole value
    // written with ".0" is used and is stale at 40,000 ms. Subtracting -9223372036854775807 from a
    // positive time of more than one millisecond overflows 64 bits, so that age cannot be computed
    // plainly and the answer must be false. The last two cases hold the same valid JSON and differ
    // by one byte of padding.
    const Case kCases[] = {
        {"written 29,999 ms ago", fmt::format(R"({{"connected":true,"timestamp":{}}})", now - 29'999), true},
        {"written 30,000 ms ago", fmt::format(R"({{"connected":true,"timestamp":{}}})", now - 30'000), false},
        {"a timestamp in the future", fmt::format(R"({{"connected":true,"timestamp":{}}})", now + 60'000), true},
        {"no timestamp", R"({"connected":true})", true},
        {"a fractional timestamp counts as none", R"({"connected":true,"timestamp":12.5})", true},
        {"a whole timestamp written with a point", fmt::format(R"({{"connected":true,"timestamp":{}.0}})", now - 40'000), false},
        {"a timestamp too far off to subtract", R"({"connected":true,"timestamp":-9223372036854775807})", false},
        {"not connected", fmt::format(R"({{"connected":false,"timestamp":{}}})", now), false},
        {"connected is not a boolean", R"({"connected":"true"})", false},
        {"half written", R"({"connected":tr)", false},
        {"not an object", "[true]", false},
        {"nested too deep", R"({"connected":true,"x":)" + tessik::testing::nestedArrays(600) + "}", false},
        {"a file of the most bytes read", paddedTo(R"({"connected":true})", 50'000'000), true},
        {"a byte more is not read", paddedTo(R"({"connected":true})", 50'000'001), false},
    };
    // Has to come before the loop, because the first capture() leaves a file behind for the rest
    // of the test.
    EXPECT_FALSE(android.isActive()) << "no file";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        capture(c.file);
        EXPECT_EQ(android.isActive(), c.active);
    }
}

// Unlike isActive(), the status does not look at the age: a timestamp of 1 still reports
// CONNECTED. An array with an element that is not an object counts as 0, as `[1]` shows, and a
// missing package is printed as "?".
TEST_F(AndroidReportsTest, Status) {
    const std::string kNotConnected = "Android bridge: NOT CONNECTED\nRun: python3 tessik-bridge.py <package> --serial <serial>";
    struct Case {
        const char* name;
        // No value means that no file exists, which differs from a file that says it is not
        // connected, although both give the same answer.
        std::optional<std::string> file;
        std::string answer;
    };
    const Case kCases[] = {
        {"no file", std::nullopt, kNotConnected},
        {"not connected", R"({"connected":false,"package":"com.shop"})", kNotConnected},
        {"connected, stale or not",
         R"({"connected":true,"timestamp":1,"package":"com.shop","httpRequests":[{},{}],"logEntries":[{}]})",
         "Android bridge: CONNECTED\nPackage: com.shop\nNetwork requests: 2\nLog entries: 1"},
        {"connected without details", R"({"connected":true,"httpRequests":[1]})",
         "Android bridge: CONNECTED\nPackage: ?\nNetwork requests: 0\nLog entries: 0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before wrote, so that "no file" holds wherever it stands in the
        // table. Removing a file that does not exist is not an error.
        std::filesystem::remove(dir.path() / ".varnel/android-capture.json");
        if (c.file) capture(*c.file);
        EXPECT_EQ(android.status(), c.answer);
    }
}

// The filter is applied first, then the last `limit` matches are kept in file order. The header
// gives the number shown and the number in the file before filtering, so three cart requests among
// 120 read "3 of 120 total".
TEST_F(AndroidReportsTest, NetworkLogs) {
    json::Json many = json::Json::array();
    // i % 40 is 0 for 0, 40 and 80, which gives exactly three cart URLs; the other 117 are items.
    for (int i = 0; i < 120; ++i) many.push_back(request(fmt::format("https://api.shop.test/{}/{}", i % 40 == 0 ? "cart" : "item", i)));
    // The prefix has 22 characters, and 48 more make 70, the longest URL printed whole. One more
    // character in `url71` gives the same 70 followed by "...".
    const std::string url70 = "https://api.shop.test/" + std::string(48, 'a');
    const std::string url71 = url70 + "b";

    struct Case {
        const char* name;
        json::Json file;
        std::int64_t limit;
        std::optional<std::string> filter;
        std::string answer;
    };
    // Two different messages are kept apart: a missing or spoiled array means no data, while a
    // valid array from which nothing is shown means no requests. A single 5 beside a good request
    // is enough to spoil the array. For single fields a wrong type falls back instead: the string
    // "200" becomes status 0 and 12.5 becomes 0 ms, but 201.0 is whole and prints as 201.
    const Case kCases[] = {
        {"no requests array", json::Json{{"connected", true}}, 20, {},
         "No Android capture data available. Ensure tessik-bridge.py is running."},
        {"an element that is not an object spoils the array", {{"httpRequests", {request("https://a.test/x"), 5}}}, 20, {},
         "No Android capture data available. Ensure tessik-bridge.py is running."},
        {"limit zero", {{"httpRequests", {request("https://a.test/x")}}}, 0, {}, "No network requests captured."},
        {"a negative limit shows nothing", {{"httpRequests", {request("https://a.test/x")}}}, -3, {},
         "No network requests captured."},
        {"nothing matches", {{"httpRequests", {request("https://a.test/x")}}}, 20, "/cart", "No network requests captured."},
        {"filtered, with the total before filtering", {{"httpRequests", many}}, 20, "/cart/",
         "Android Network Logs (3 of 120 total):\n"
         "  GET https://api.shop.test/cart/0 → 200 (12ms)\n"
         "  GET https://api.shop.test/cart/40 → 200 (12ms)\n"
         "  GET https://api.shop.test/cart/80 → 200 (12ms)"},
        {"the last ones, in file order", {{"httpRequests", many}}, 2, "",
         "Android Network Logs (2 of 120 total):\n"
         "  GET https://api.shop.test/item/118 → 200 (12ms)\n"
         "  GET https://api.shop.test/item/119 → 200 (12ms)"},
        {"the filter is case-sensitive", {{"httpRequests", many}}, 20, "/CART/", "No network requests captured."},
        {"URLs cut after 70 characters", {{"httpRequests", {request(url70), request(url71)}}}, 20, {},
         "Android Network Logs (2 of 2 total):\n  GET " + url70 + " → 200 (12ms)\n  GET " + url70 + "... → 200 (12ms)"},
        {"missing and mistyped fields fall back",
         {{"httpRequests", {{{"duration", 12.5}, {"statusCode", "200"}}, {{"method", "POST"}, {"url", "https://a.test/é"}, {"statusCode", 201.0}}}}},
         20, {}, "Android Network Logs (2 of 2 total):\n  ? ? → 0 (0ms)\n  POST https://a.test/é → 201 (0ms)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        capture(c.file);
        EXPECT_EQ(android.networkLogs(c.limit, c.filter), c.answer);
    }
}

TEST_F(AndroidReportsTest, UrlsAreCutAfterWholeCharacters) {
    // 69 ASCII characters, then a flag (two code points, one character), then more.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    // The prefix of 18 characters and 51 letters make 69, so the flag is the 70th character and
    // must survive whole. A cut counted in bytes or code points would split it and leave half a
    // flag before the dots.
    const std::string url = "https://shop.test/" + std::string(51, 'a') + flag + "tail";
    capture(json::Json{{"httpRequests", {request(url)}}});
    EXPECT_EQ(android.networkLogs(1, {}),
              "Android Network Logs (1 of 1 total):\n  GET https://shop.test/" + std::string(51, 'a') + flag + "... → 200 (12ms)");
}

// The lookup tries the id of all requests before any URL, and among URLs the last match wins. The
// report then leaves out each header or body section that has nothing to print.
TEST_F(AndroidReportsTest, RequestDetail) {
    // The headers are given as b, A and expected as A, b. The request body is 500 characters over
    // the 2,000 that are printed, and the response body has several lines to show that only its
    // first one is indented.
    json::Json full = {
        {"id", "abc"},
        {"url", "https://shop.test/cart"},
        {"method", "POST"},
        {"statusCode", 201},
        {"duration", 87},
        {"requestHeaders", {{"b", "2"}, {"A", "1"}}},
        {"requestBody", std::string(2'500, 'q')},
        {"responseHeaders", {{"Content-Type", "application/json"}}},
        {"responseBody", "{\n  \"ok\": true\n}"},
    };
    struct Case {
        const char* name;
        json::Json file;
        std::string id;
        std::string answer;
    };
    // In the id case the first request has "abc" in its URL and the second has it as its id, so a
    // search by URL alone would return the wrong one. A header whose value is the number 1 is
    // dropped, which leaves its section empty and so unprinted. The URL search is case-sensitive:
    // "CART" does not find "/cart".
    const Case kCases[] = {
        {"no data", json::Json::object(), "abc", "No capture data."},
        {"everything, headers sorted, body cut without a mark", {{"httpRequests", {full}}}, "abc",
         "URL: https://shop.test/cart\nMethod: POST\nStatus: 201\nDuration: 87ms\n"
         "\nRequest Headers:\n  A: 1\n  b: 2\n"
         "\nRequest Body:\n  " + std::string(2'000, 'q') + "\n"
         "\nResponse Headers:\n  Content-Type: application/json\n"
         "\nResponse Body:\n  {\n  \"ok\": true\n}"},
        {"empty and mistyped sections are left out",
         {{"httpRequests", {{{"id", "x"}, {"requestHeaders", json::Json::object()}, {"responseHeaders", {{"n", 1}}}, {"requestBody", ""}}}}},
         "x", "URL: ?\nMethod: ?\nStatus: 0\nDuration: 0ms"},
        {"an exact id wins over URLs",
         {{"httpRequests", {request("https://shop.test/abc"), {{"id", "abc"}, {"url", "https://shop.test/by-id"}}}}}, "abc",
         "URL: https://shop.test/by-id\nMethod: ?\nStatus: 0\nDuration: 0ms"},
        {"else the last URL that contains it",
         {{"httpRequests", {request("https://shop.test/cart/1"), request("https://shop.test/cart/2")}}}, "cart",
         "URL: https://shop.test/cart/2\nMethod: GET\nStatus: 200\nDuration: 12ms"},
        {"nothing found", {{"httpRequests", {request("https://shop.test/cart")}}}, "CART", "Request not found: CART"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        capture(c.file);
        EXPECT_EQ(android.requestDetail(c.id), c.answer);
    }
}

// Follows the same order as the network report: filter by level, keep the last `limit` entries,
// and count the total before filtering.
TEST_F(AndroidReportsTest, AppLogs) {
    // The second message is one character over the 100 that are printed. The third has no level or
    // tag and a number as message, so it prints as "[?] ?: " with nothing after the space.
    json::Json entries = {
        {{"level", "error"}, {"tag", "Net"}, {"message", "timeout"}},
        {{"level", "ERROR"}, {"tag", "Cart"}, {"message", std::string(101, 'm')}},
        {{"message", 5}},
        {{"level", "info"}, {"tag", "App"}, {"message", "ready"}},
    };
    struct Case {
        const char* name;
        json::Json file;
        std::int64_t limit;
        std::optional<std::string> level;
        std::string answer;
    };
    const Case kCases[] = {
        {"no data", {{"connected", true}}, 10, {}, "No Android capture data available."},
        {"all, long messages cut", {{"logEntries", entries}}, 10, {},
         "Android App Logs (4 of 4 total):\n  [error] Net: timeout\n  [ERROR] Cart: " + std::string(100, 'm') +
             "...\n  [?] ?: \n  [info] App: ready"},
        {"the level matches exactly", {{"logEntries", entries}}, 10, "ERROR",
         "Android App Logs (1 of 4 total):\n  [ERROR] Cart: " + std::string(100, 'm') + "..."},
        {"the last ones", {{"logEntries", entries}}, 1, "", "Android App Logs (1 of 4 total):\n  [info] App: ready"},
        {"nothing of that level", {{"logEntries", entries}}, 10, "warn", "No log entries captured."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        capture(c.file);
        EXPECT_EQ(android.appLogs(c.limit, c.level), c.answer);
    }
}

// A request matches when its URL contains the pattern and its method equals the wanted one in any
// case; "*" or no method accepts them all. The answer describes the last match in file order, so
// the two logins, 200 and then 401, report 401.
TEST_F(AndroidReportsTest, AssertRequest) {
    json::Json requests = {request("https://shop.test/login", "POST", 200), request("https://shop.test/cart", "GET", 200),
                           request("https://shop.test/login", "POST", 401)};
    struct Case {
        const char* name;
        json::Json file;
        std::string pattern;
        std::optional<std::string> method;
        std::string answer;
    };
    // An object without the array means no data, whereas an empty array is data in which nothing
    // matches. Without a method the failure text has no parentheses, which leaves two spaces
    // before "found".
    const Case kCases[] = {
        {"an empty object", json::Json::object(), "/login", {}, "FAIL: No capture data."},
        {"an empty array", {{"httpRequests", json::Json::array()}}, "/login", {},
         "FAIL: No request matching '/login'  found."},
        {"the method in any case", {{"httpRequests", requests}}, "/login", "post",
         "PASS: Found 2 request(s) matching '/login'. Last: POST → 401"},
        {"any method", {{"httpRequests", requests}}, "shop.test", "*",
         "PASS: Found 3 request(s) matching 'shop.test'. Last: POST → 401"},
        {"wrong method", {{"httpRequests", requests}}, "/cart", "DELETE", "FAIL: No request matching '/cart' (DELETE) found."},
        {"no match with any method", {{"httpRequests", requests}}, "/orders", "*", "FAIL: No request matching '/orders' (*) found."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        capture(c.file);
        EXPECT_EQ(android.assertRequest(c.pattern, c.method), c.answer);
    }
}

}  // namespace
}  // namespace tessik::bridges::testing
