/*
 * Pins down two things: a bounded in-memory store of log entries, requests, screen name and user
 * defaults, and the functions that turn typed default values into display text. The store tests
 * feed in numbered entries, so the numbers that come back show which entries were dropped and in
 * what order the rest are kept. The rendering tests compare whole results with exact strings, so a
 * change in number format, JSON escaping or cut-off length fails here.
 */
#include "state/ProbeState.h"

#include <gtest/gtest.h>

#include <string>

namespace tessik::probe {
namespace {

using companion::TransferableLogEntry;
using companion::TransferableNetworkRequest;

// The number travels in the message because the id is random and can't be predicted by a test.
TransferableLogEntry logNumbered(int n) {
    TransferableLogEntry entry;
    entry.id = Uuid::random();
    entry.message = std::to_string(n);
    return entry;
}

TransferableNetworkRequest requestNumbered(int n) {
    TransferableNetworkRequest request;
    request.id = Uuid::random();
    request.url = "https://example.com/" + std::to_string(n);
    return request;
}

TEST(ProbeState, KeepsTheNewestFiveHundredInOrder) {
    ProbeState state;
    // One entry past the cap: adding 501 drops number 1, so 2 becomes the oldest.
    for (int n = 1; n <= 501; ++n) state.addLog(logNumbered(n));
    auto entries = state.logEntries();
    // An assert, not an expect, because front() and back() on an empty container would be
    // undefined.
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().message, "2");
    EXPECT_EQ(entries.back().message, "501");

    // Requests have their own cap of 500, unaffected by the logs already held. After 1200
    // additions the survivors start at 1200 - 500 + 1 = 701.
    for (int n = 1; n <= 1200; ++n) state.addRequest(requestNumbered(n));
    auto requests = state.httpRequests();
    ASSERT_EQ(requests.size(), 500u);
    EXPECT_EQ(requests.front().url, "https://example.com/701");
    EXPECT_EQ(requests.back().url, "https://example.com/1200");
}

TEST(ProbeState, RecentRequestsAreTheLastFiveOldestFirst) {
    struct Case {
        const char* name;
        int stored;
        std::vector<std::string> expected;
    } const kCases[] = {
        {"none", 0, {}},
        {"fewer than five", 3, {"1", "2", "3"}},
        {"more than five", 12, {"8", "9", "10", "11", "12"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ProbeState state;
        for (int n = 1; n <= c.stored; ++n) state.addRequest(requestNumbered(n));
        std::vector<std::string> urls;
        // Strips the shared prefix so that only the number is compared: with 12 stored, 8 to 12
        // remain.
        for (const auto& r : state.recentRequests()) urls.push_back(r.url.substr(std::string("https://example.com/").size()));
        EXPECT_EQ(urls, c.expected);
    }
}

TEST(ProbeState, ClearReturnsToTheInitialState) {
    // The supplier returns the same token on each call, so an empty result after clear() also
    // shows that userDefaults() reads a stored copy and does not ask the supplier again.
    ProbeState state([] { return DefaultsMap{{"token", {std::string("abc")}}}; });
    state.addLog(logNumbered(1));
    state.addRequest(requestNumbered(1));
    state.setScreen("Login");
    state.refreshUserDefaults();
    // Without this check the emptiness test after clear() could pass even if the refresh had
    // loaded nothing.
    ASSERT_EQ(state.userDefaults().size(), 1u);

    state.clear();
    EXPECT_TRUE(state.logEntries().empty());
    EXPECT_TRUE(state.httpRequests().empty());
    EXPECT_TRUE(state.userDefaults().empty());
    EXPECT_EQ(state.currentScreen(), "Unknown");
}

TEST(ProbeState, ObserverHearsScreenAndRequestChangesButNotLogs) {
    ProbeState state;
    int calls = 0;
    state.setContextObserver([&] {
        ++calls;
        // Called outside the lock: reading the store from the observer must not deadlock.
        (void)state.currentScreen();
    });
    state.setScreen("Home");
    state.addRequest(requestNumbered(1));
    state.addLog(logNumbered(1));
    // One call for the screen, one for the request, none for the log. The count is read straight
    // away, so the observer has to run before the setters return.
    EXPECT_EQ(calls, 2);
}

TEST(RenderUserDefaults, LeavesOutSystemKeysCaseSensitivelyAndSortsByKey) {
    // Near misses sit beside the system keys: nsLower and appleLower differ from the filtered
    // prefixes by case, and com.example shares only "com." with com.apple.x. Seven of the twelve
    // keys are dropped.
    DefaultsMap defaults = {
        {"zeta", {std::int64_t{1}}},       {"NSLanguages", {std::string("en")}}, {"AppleLocale", {std::string("en_GB")}},
        {"WebKitCache", {true}},            {"com.apple.x", {true}},              {"AKLast", {true}},
        {"PKPass", {true}},                 {"INNextHint", {true}},               {"nsLower", {std::string("kept")}},
        {"appleLower", {std::string("k")}}, {"Alpha", {2.5}},                     {"com.example", {false}},
    };
    auto entries = renderUserDefaults(defaults);
    std::vector<std::string> keys;
    for (const auto& e : entries) {
        EXPECT_EQ(e.id, e.key);
        keys.push_back(e.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "appleLower", "com.example", "nsLower", "zeta"}));
}

// A double without a fraction is shown as an Int in full digits, even at 1e22, while 2.5 stays a
// Double. Dates lose their fraction of a second: .75 is dropped, not rounded up. Lists and maps
// become JSON with "/" escaped, but one holding a date, NaN or bytes, which JSON can't express,
// falls back to a count such as "[2 items]".
TEST(DescribeValue, RendersEachKind) {
    Bytes sixteen(16, 0);
    struct Case {
        const char* name;
        DefaultsValue value;
        ValueDescription expected;
    } const kCases[] = {
        {"text", {std::string("hello")}, {"hello", "String"}},
        {"boolean", {true}, {"true", "Bool"}},
        {"false", {false}, {"false", "Bool"}},
        {"integer", {std::int64_t{7}}, {"7", "Int"}},
        {"negative integer", {std::int64_t{-42}}, {"-42", "Int"}},
        {"whole double", {2.0}, {"2", "Int"}},
        {"fraction", {2.5}, {"2.5", "Double"}},
        {"whole double below 1e16", {1e15}, {"1000000000000000", "Int"}},
        {"whole double 1e16 in digits", {1e16}, {"10000000000000000", "Int"}},
        {"negative whole double in digits", {-2.5e17}, {"-250000000000000000", "Int"}},
        {"large whole double in digits", {1e22}, {"10000000000000000000000", "Int"}},
        {"small fraction", {1.5e-7}, {"1.5e-07", "Double"}},
        {"bytes", {sixteen}, {"(16 bytes)", "Data"}},
        {"date", {Date::fromUnixSeconds(1700000000.75)}, {"2023-11-14T22:13:20Z", "Date"}},
        {"list of texts", {DefaultsList{{std::string("a")}, {std::string("b")}}}, {"[\"a\",\"b\"]", "Array"}},
        {"list with a date", {DefaultsList{{Date()}}}, {"[1 items]", "Array"}},
        {"list with a nan", {DefaultsList{{std::nan("")}, {1.0}}}, {"[2 items]", "Array"}},
        {"empty map", {DefaultsMap{}}, {"{}", "Dict"}},
        {"map", {DefaultsMap{{"url", {std::string("a/b")}}}}, {"{\"url\":\"a\\/b\"}", "Dict"}},
        {"map with bytes", {DefaultsMap{{"a", {Bytes{}}}, {"b", {true}}}}, {"{2 keys}", "Dict"}},
        {"other", {OpaqueValue{"<Widget 0x1>"}}, {"<Widget 0x1>", "?"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeValue(c.value), c.expected);
    }
}

TEST(DescribeValue, CutsLongTextsAtTwoHundredCharacters) {
    const std::string accented = "e\xCC\x81";  // one character, two code points
    // The limit counts visible characters: 200 accented letters take 600 bytes and 400 code points
    // yet stay whole, and the 201st is removed together with its accent.
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } const kCases[] = {
        {"exactly 200", std::string(200, 'x'), std::string(200, 'x')},
        {"201", std::string(201, 'x'), std::string(200, 'x') + "..."},
        {"250", std::string(250, 'y'), std::string(200, 'y') + "..."},
        {"200 combined characters stay whole", [&] { std::string s; for (int i = 0; i < 200; ++i) s += accented; return s; }(),
         [&] { std::string s; for (int i = 0; i < 200; ++i) s += accented; return s; }()},
        {"201 combined characters", [&] { std::string s; for (int i = 0; i < 201; ++i) s += accented; return s; }(),
         [&] { std::string s; for (int i = 0; i < 200; ++i) s += accented; return s + "..."; }()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto description = describeValue({c.text});
        EXPECT_EQ(description.displayValue, c.expected);
        EXPECT_EQ(description.valueType, "String");
    }

    // The limit also covers rendered JSON. A hundred quoted items, 99 commas and two brackets make
    // 600 + 99 + 2 = 701 characters, cut to 200 plus three dots, which gives 203.
    DefaultsList longList;
    for (int i = 0; i < 100; ++i) longList.push_back({std::string("item")});
    auto list = describeValue({longList});
    EXPECT_EQ(list.displayValue.size(), 203u);
    EXPECT_TRUE(list.displayValue.ends_with("..."));
}

}  // namespace
}  // namespace tessik::probe
