/*
 * Checks which stored rule answers a request and how companion commands change the rules. The
 * matching tests fill a store in list order, oldest first, turn a URL and method into a RequestKey
 * and compare the name findMatch gives with a fixed answer or with a plain reimplementation of the
 * rules. The command tests send JSON payloads through ProbeRuleCommands, then look both at the
 * stores it changed and at the messages it sent back. One test compares the JSON put together for
 * clients with a full encoding, and the last covers deep links, which use no store.
 */
#include "network/ProbeRules.h"
#include "server/ProbeRuleCommands.h"

#include "common/JsonCoding.h"
#include "companion/models/Commands.h"
#include "companion/models/ProbeCommands.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::TransferableRulesState;

// An aggregate, so a table row can be a bare brace list. Leaving out the fourth value gives an
// absent method, which is a different input from an empty one, though both let every method
// through.
struct RuleSpec {
    const char* name;
    const char* pattern;
    const char* mode;
    std::optional<std::string> method = std::nullopt;
};

// Each rule gets a fresh random id, so these tests tell rules apart by name. The mode goes in as
// plain text and is not checked here, which lets the table pass modes such as "REGEX".
InterceptRule interceptRule(const RuleSpec& spec) {
    return InterceptRule{Uuid::random(), spec.name, spec.pattern, spec.mode, spec.method, Date::now()};
}

// The name of the rule that matches, or "" when none does.
std::string matchedName(const std::vector<RuleSpec>& rules, const std::string& url, std::string_view method) {
    // A new store for each call keeps rows independent. Rules go in as listed, so the first in the
    // list is the oldest and wins when several match.
    ProbeInterceptRules store;
    for (const auto& rule : rules) store.addRule(interceptRule(rule));
    auto match = store.findMatch(RequestKey(url, method));
    // An empty name would look the same as no match, so the rules in these tables all have names.
    return match ? match->name : "";
}

TEST(ProbeRules, MatchingTable) {
    struct Case {
        const char* what;
        std::vector<RuleSpec> rules;
        std::string url;
        std::string method;
        std::string expected;
    } const kCases[] = {
        {"the older of two matching rules wins",
         {{"A", "api", "contains"}, {"B", "https://shop.test/api", "prefix"}},
         "https://shop.test/api/products", "GET", "A"},
        {"methods compare upper-cased", {{"A", "/api", "contains", "post"}}, "http://h/api", "POST", "A"},
        {"a request without method counts as GET", {{"A", "/api", "contains", "POST"}}, "http://h/api", "GET", ""},
        {"an empty method lets every method through", {{"A", "/api", "contains", ""}}, "http://h/api", "DELETE", "A"},
        {"an absent method lets every method through", {{"A", "/api", "contains"}}, "http://h/api", "PATCH", "A"},
        {"prefix compares text: a longer host matches", {{"A", "http://shop.test", "prefix"}},
         "http://shop.test.example/x", "GET", "A"},
        {"prefix: the other scheme does not match", {{"A", "http://shop.test", "prefix"}}, "https://shop.test/x", "GET", ""},
        {"a mode in other letter case means containment", {{"A", "shop", "Prefix"}}, "http://shop.test/", "GET", "A"},
        {"REGEX is containment too", {{"A", "\\d+", "REGEX"}}, "http://h/items/42", "GET", ""},
        {"a bad regex never matches and later rules still do",
         {{"A", "[unclosed", "regex"}, {"B", "items", "contains"}}, "http://h/items/[unclosed", "GET", "B"},
        {"an anchored regex matches the end", {{"A", "/items/\\d+$", "regex"}}, "http://h/items/42", "GET", "A"},
        {"an anchored regex misses a query", {{"A", "/items/\\d+$", "regex"}}, "http://h/items/42?x=1", "GET", ""},
        {"an empty prefix matches everything", {{"A", "", "prefix"}}, "http://anything/", "GET", "A"},
        {"contains is case-sensitive", {{"A", "API", "contains"}}, "http://h/api", "GET", ""},
        {"prefix is case-sensitive", {{"A", "HTTP://h", "prefix"}}, "http://h/api", "GET", ""},
        {"regex is case-sensitive", {{"A", "Api", "regex"}}, "http://h/api", "GET", ""},
        {"unless the pattern says otherwise", {{"A", "(?i)Api", "regex"}}, "http://h/api", "GET", "A"},
        // A regular expression is first looked for by the plain text it begins with; what
        // may be absent from a match must not be required.
        {"an optional last letter is not required", {{"A", "/itemz?/\\d+", "regex"}}, "http://h/item/4", "GET", "A"},
        {"a starred letter is not required", {{"A", "/itemsx*/4", "regex"}}, "http://h/items/4", "GET", "A"},
        {"a letter counted zero times is not required", {{"A", "/itemsx{0}/4", "regex"}}, "http://h/items/4", "GET", "A"},
        {"an alternative needs neither side", {{"A", "/cart|/items", "regex"}}, "http://h/items", "GET", "A"},
        {"an anchored pattern's text is required after the anchor", {{"A", "^http://h/items", "regex"}}, "http://h/items/4", "GET", "A"},
        {"a URL without the plain text misses", {{"A", "/cart/\\d+", "regex"}}, "http://h/items/4", "GET", ""},
        // Cheap comparisons are tried before regular expressions; the oldest match still wins.
        {"an older regex wins over a newer contains",
         {{"A", "/items/\\d+", "regex"}, {"B", "items", "contains"}}, "http://h/items/42", "GET", "A"},
        {"an older contains wins over a newer regex",
         {{"A", "items", "contains"}, {"B", "/items/\\d+", "regex"}}, "http://h/items/42", "GET", "A"},
        {"a regex between two cheap rules wins when only the later one matches",
         {{"A", "orders", "contains"}, {"B", "/items/\\d+", "regex"}, {"C", "http://h/", "prefix"}},
         "http://h/items/42", "GET", "B"},
        {"a regex that misses leaves the newer cheap rule",
         {{"A", "/carts/\\d+", "regex"}, {"B", "http://h/", "prefix"}}, "http://h/items/42", "GET", "B"},
        {"a regex of another method is passed over",
         {{"A", "/items/\\d+", "regex", "POST"}, {"B", "items", "contains"}}, "http://h/items/42", "GET", "B"},
        // Rules are looked up by a piece of the text a URL must hold; none of that changes
        // which rule wins.
        {"an older rule too short to file wins over a newer filed one",
         {{"A", "ms/", "contains"}, {"B", "/items/", "contains"}}, "http://h/items/42", "GET", "A"},
        {"an older filed rule wins over a newer one too short to file",
         {{"A", "/items/", "contains"}, {"B", "ms/", "contains"}}, "http://h/items/42", "GET", "A"},
        {"rules filed under different pieces keep their order",
         {{"A", "/api/items/", "contains"}, {"B", "/api/carts/", "contains"}, {"C", "items/4", "contains"}},
         "http://h/api/items/42", "GET", "A"},
        {"a piece the URL holds twice gives its rule once, in order",
         {{"A", "/x/x/", "contains"}, {"B", "/x/", "contains"}}, "http://h/x/x/x/", "GET", "A"},
        {"a regex is found by plain text in its middle",
         {{"A", "\\d+/items/\\d+$", "regex"}, {"B", "http://h/", "prefix"}}, "http://h/7/items/42", "GET", "A"},
        {"a regex without sure text is always tried",
         {{"A", "\\d{3}$", "regex"}, {"B", "http://h/", "prefix"}}, "http://h/items/420", "GET", "A"},
        {"text inside a group is not required",
         {{"A", "/(?:catalogue|v2)?/4", "regex"}}, "http://h//4", "GET", "A"},
        {"an escaped dot is plain text",
         {{"A", "shop\\.test/api", "regex"}}, "http://shop.test/api", "GET", "A"},
        {"an escape's code point is not plain text", {{"A", "/\\x{41}pi", "regex"}}, "http://h/Api", "GET", "A"},
        {"nor the digits of one", {{"A", "/\\u0041pi", "regex"}}, "http://h/Api", "GET", "A"},
        {"a class is not plain text", {{"A", "/[ai]tems", "regex"}}, "http://h/items", "GET", "A"},
        {"a class holding a bracket ends at its own", {{"A", "/[]catalogue]+/4", "regex"}}, "http://h/a/4", "GET", "A"},
        {"a plus keeps its letter", {{"A", "/items+/4", "regex"}}, "http://h/itemsss/4", "GET", "A"},
        {"flags in the middle make every text free", {{"A", "/api(?i)/ITEMS", "regex"}}, "http://h/api/items", "GET", "A"},
        {"an empty contains matches everything", {{"A", "/cart", "contains"}, {"B", "", "contains"}}, "http://h/", "GET", "B"},
    };
    for (const auto& c : kCases) {
        // Puts the row's description into any failure below, since the compared names alone ("A"
        // against "B") would not say which row broke.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matchedName(c.rules, c.url, c.method), c.expected);
    }
}

// Many rules of every kind against many URLs: the rule found is the one that trying each
// rule in order finds, with regular expressions run whole by the engine.
TEST(ProbeRules, TheRuleFoundIsTheFirstThatMatchesWhenEachIsTried) {
    // The position in this list is the age of the rule, so reordering it changes the expected
    // winners. The modes are mixed on purpose, "o" does not compile, and "p" has an empty pattern
    // that matches any URL but only for PUT.
    const std::vector<RuleSpec> kRules = {
        {"a", "/api/v2/products/\\d+$", "regex"}, {"b", "https://shop.test/api/", "prefix", "POST"},
        {"c", "/cart", "contains"},                 {"d", "\\.png$", "regex"},
        {"e", "page=2", "contains", "GET"},         {"f", "http://", "prefix"},
        {"g", "(?:v1|v2)/orders/\\d+", "regex"},  {"h", "/api/", "contains", "DELETE"},
        {"i", "[0-9]{4}", "regex"},                 {"j", "ord", "contains"},
        {"k", "s/\\d+/reviews", "regex"},         {"l", "https://cdn.test/", "prefix"},
        {"m", "^https?://[^/]+/api/v1/", "regex"},  {"n", "/products", "contains"},
        {"o", "(broken", "regex"},                  {"p", "", "contains", "PUT"},
    };
    const std::vector<std::pair<std::string, std::string>> kRequests = {
        {"https://shop.test/api/v2/products/12", "GET"},  {"https://shop.test/api/v2/products/12", "POST"},
        {"https://shop.test/api/v1/orders/77", "GET"},    {"https://shop.test/api/v2/orders/77", "DELETE"},
        {"https://cdn.test/img/a.png", "GET"},            {"https://cdn.test/img/a.jpg", "GET"},
        {"http://shop.test/cart?page=2", "GET"},          {"https://shop.test/products/5/reviews", "GET"},
        {"https://shop.test/catalogue?year=2024", "GET"}, {"https://shop.test/catalogue", "PUT"},
        {"https://shop.test/x", "PATCH"},                 {"", "GET"},
    };
    // The yardstick: walks the first `count` rules from the oldest and stops at the first that
    // matches, with no lookup by text pieces and no reordering. For /products/5/reviews it gives
    // "" up to ten rules and "k" from eleven on, so the newer "n" never wins there.
    auto reference = [&](std::size_t count, const std::string& url, const std::string& method) -> std::string {
        for (std::size_t i = 0; i < count; ++i) {
            const auto& rule = kRules[i];
            // An absent or empty method lets every request through. Upper-casing is left out
            // because the methods in kRules are already upper-case; a rule written "post" would
            // need it here.
            if (rule.method && !rule.method->empty() && *rule.method != method) continue;
            std::string_view mode = rule.mode;
            bool matches = false;
            if (mode == "prefix") {
                // A plain text comparison from the first character, with no notion of host or
                // path.
                matches = url.starts_with(rule.pattern);
            } else if (mode == "regex") {
                UErrorCode status = U_ZERO_ERROR;
                UParseError where;
                std::unique_ptr<icu::RegexPattern> regex(
                    icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.pattern), 0, where, status));
                // A pattern that does not compile, here "(broken", is passed over as if it did not
                // match, and the walk goes on to newer rules.
                if (U_FAILURE(status)) continue;
                // ICU's matcher refers to this string and to the pattern rather than copying them,
                // so both are declared before it and are destroyed after it.
                auto text = icu::UnicodeString::fromUTF8(url);
                std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(text, status));
                // find() looks for the pattern anywhere in the URL; matches() would demand the
                // whole URL and fail for "\\.png$".
                matches = matcher->find(status);
            } else {
                // Any mode other than the exact words "prefix" and "regex" lands here. An empty
                // pattern is found at position 0, which is how "p" matches every PUT.
                matches = url.find(rule.pattern) != std::string::npos;
            }
            if (matches) return rule.name;
        }
        return "";
    };
    // Every length of the list, so each rule in turn is the newest.
    for (std::size_t count = 1; count <= kRules.size(); ++count) {
        // Rebuilt from nothing for each length, so what the store prepares for lookup is tested at
        // every size from 1 to 16 rules, 12 requests each.
        ProbeInterceptRules store;
        for (std::size_t i = 0; i < count; ++i) store.addRule(interceptRule(kRules[i]));
        for (const auto& [url, method] : kRequests) {
            // Names the list length and the request, because the same URL is tried once for every
            // length and may have a different winner each time.
            SCOPED_TRACE(std::to_string(count) + " rules, " + method + " " + url);
            auto match = store.findMatch(RequestKey(url, method));
            EXPECT_EQ(match ? match->name : "", reference(count, url, method));
        }
    }
}

// A pattern with catastrophic backtracking runs out of its time limit instead of holding
// up the request; the rule after it still gets its turn.
TEST(ProbeRules, ARunawayRegexGivesUpAndLaterRulesStillMatch) {
    // The final "!" makes the anchored pattern fail, but only after the engine has tried ways to
    // split the 40 letters between the inner and outer plus. There are 2^39 of them, far too many
    // to finish without a limit.
    std::string url = "http://h/" + std::string(40, 'a') + "!";
    auto started = std::chrono::steady_clock::now();
    // B matches the same URL by its prefix, so the name "B" shows both that A gave up and that the
    // search went on after it.
    EXPECT_EQ(matchedName({{"A", "^http://h/(a+)+$", "regex"}, {"B", "http://h/", "prefix"}}, url, "GET"), "B");
    // A generous bound on the whole lookup, meant to tell giving up from running on, not to
    // measure the limit itself. The steady clock keeps changes of the system time out of it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A regular expression's matchers are kept and reused; requests on several threads at
// once each get their own answer.
TEST(ProbeRules, ARegexAnswersEachRequestWhenManyThreadsMatchAtOnce) {
    // One store shared by all the threads. Its rule is added before the first thread starts, so
    // the threads only look up and never change the list.
    ProbeInterceptRules store;
    store.addRule(interceptRule({"A", "/items/\\d+$", "regex"}));
    // Wrong answers are counted rather than asserted one by one: the threads share this counter,
    // so it must be atomic, and it is read once they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop variable changes and ends while threads
        // still run. The rest is captured by reference and outlives them thanks to the joins
        // below.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 500; ++n) {
                // Adding t shifts the pattern between threads, so neighbouring threads expect
                // opposite answers for the same n. A matcher still holding another request's text
                // would then show up as a wrong count.
                bool shouldMatch = (n + t) % 2 == 0;
                auto url = "http://h/items/" + std::to_string(n) + (shouldMatch ? "" : "?page=2");
                if (store.findMatch(RequestKey(url, "GET")).has_value() != shouldMatch) ++wrong;
            }
        });
    }
    // Joining before the check below makes sure that all 4000 lookups are in the count, and that
    // no thread uses the store after it is gone.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// Covers the mock store, where the rules share one pattern so that only their order decides the
// match.
TEST(ProbeRules, RemovalByIdKeepsTheOthersInOrder) {
    ProbeMockRules store;
    std::vector<Uuid> ids;
    for (const char* name : {"A", "B", "C"}) {
        ids.push_back(Uuid::random());
        store.addRule(MockRule{ids.back(), name, "/x", "contains", std::nullopt, 200, "{}", {}, Date::now()});
    }
    // The result tells whether a rule was there to remove, so the same id gives true once and
    // false the second time.
    EXPECT_TRUE(store.removeRule(ids[1]));
    EXPECT_FALSE(store.removeRule(ids[1]));
    auto rules = store.rules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].name, "A");
    EXPECT_EQ(rules[1].name, "C");
    // All three rules match /x, so A answering shows that removing B left the oldest rule in
    // front.
    EXPECT_EQ(store.findMatch(RequestKey("http://h/x", "GET"))->name, "A");
}

// The rules event is put together from the JSON each store keeps of its rules; a client
// must get the very bytes an encoding of the whole rules state gives, after every change.
TEST(ProbeRules, TheKeptJsonIsTheEncodingOfTheRulesStateAfterEveryChange) {
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    auto same = [&] {
        // Compares text, not decoded values, so a difference in key order, escaping or number
        // format fails too. It reads both stores anew at each call, which lets it be repeated
        // after each change.
        return stringFromBytes(rulesStatePayload(mocks, intercepts)) == *json::encodeText(rulesState(mocks, intercepts));
    };
    EXPECT_TRUE(same()) << "empty stores";

    std::vector<Uuid> ids;
    // Values that are easy to encode in two ways: quotes, a backslash, slashes, a line break,
    // letters outside ASCII, a negative status, a fractional date, an empty body, and a method
    // that is absent in one rule and empty in another.
    const MockRule kMocks[] = {
        {Uuid::random(), "Mock /api/users", "/api/users", "contains", std::nullopt, 200, "{}", {{"Content-Type", "application/json"}}, Date::now()},
        {Uuid::random(), "caf\u00e9 \"quoted\" \\ rule", "https://h/a/b?c=\u00e9", "prefix", "post", 503, "", {}, Date::fromReferenceSeconds(1.5)},
        {Uuid::random(), "regex", "/items/\\d+$", "regex", "", -1, "line\nbreak \u2192", {{"X-A", "1"}, {"x-b", "/"}}, Date::now()},
    };
    for (const auto& rule : kMocks) {
        ids.push_back(rule.id);
        mocks.addRule(rule);
        EXPECT_TRUE(same()) << "after adding " << rule.name;
    }
    intercepts.addRule(InterceptRule{Uuid::random(), "no login", "/login", "contains", "GET", Date::now()});
    // Empty text and an absent method in one rule, so both have to come out as the full encoder
    // writes them.
    intercepts.addRule(InterceptRule{Uuid::random(), "", "", "", std::nullopt, Date::now()});
    EXPECT_TRUE(same()) << "after adding intercept rules";
    // The middle one goes first because it has a neighbour on either side; the two removals below
    // then take the first and the last, until the mock list is empty beside two intercept rules.
    mocks.removeRule(ids[1]);
    EXPECT_TRUE(same()) << "after removing a rule from the middle";
    mocks.removeRule(ids[0]);
    mocks.removeRule(ids[2]);
    EXPECT_TRUE(same()) << "after removing every mock rule";
}

// Ties the command handler to real stores and records what it sends. `commands` comes last because
// it is built from the members above it, and its callback holds `this`, so a fixture must stay
// where it was constructed.
struct CommandFixture {
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    std::vector<CompanionMessage> sent;
    ProbeRuleCommands commands{mocks, intercepts, [this](const CompanionMessage& m) { sent.push_back(m); }};

    void handle(CompanionMessageType type, const std::string& payload) {
        CompanionMessage message = CompanionMessage::empty(type);
        message.payload = bytesFromString(payload);
        // True means that the command type is one this handler deals with, not that the payload
        // was good: undecodable payloads pass through here as well.
        EXPECT_TRUE(commands.handle(message));
    }
    // Uses EXPECT because gtest's ASSERT macros cannot return from a function that gives a value.
    // If decoding fails, the caller gets an empty state and its own checks go on from there.
    TransferableRulesState lastRulesEvent() const {
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().type, CompanionMessageType::eventRulesChange);
        auto state = sent.back().decodePayload<TransferableRulesState>();
        EXPECT_TRUE(state.ok());
        return state ? *state : TransferableRulesState{};
    }
};

TEST(ProbeRuleCommands, AMockRuleWithOnlyAPatternTakesTheDefaults) {
    CommandFixture f;
    f.handle(CompanionMessageType::commandAddMockRule, R"({"urlPattern": "/api/users"})");
    f.handle(CompanionMessageType::commandAddMockRule,
             R"({"urlPattern": "https://shop.example/api/v2/catalogue/items?page=1"})");
    auto rules = f.mocks.rules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].name, "Mock /api/users");
    EXPECT_EQ(rules[0].matchMode, "contains");
    EXPECT_EQ(rules[0].httpMethod, std::nullopt);
    EXPECT_EQ(rules[0].statusCode, 200);
    EXPECT_EQ(rules[0].responseBody, "{}");
    EXPECT_EQ(rules[0].responseHeaders, (json::StringMap{{"Content-Type", "application/json"}}));
    // A missing name is built from "Mock " and the first 30 characters of the pattern.
    // "/api/users" has 10 and fits whole, while this URL is cut after "/v2/ca".
    EXPECT_EQ(rules[1].name, "Mock https://shop.example/api/v2/ca");
}

// The id is chosen by the client and sent along with the rule, so the client can remove the rule
// later without first learning an id from the probe.
TEST(ProbeRuleCommands, AClientRemovesWhatItAddedByItsOwnIdAndHearsOfEveryChange) {
    CommandFixture f;
    auto mockId = Uuid::random();
    auto interceptId = Uuid::random();
    f.handle(CompanionMessageType::commandAddMockRule,
             R"({"urlPattern": "/products", "statusCode": 503, "responseBody": "no", "httpMethod": "GET", "id": ")" +
                 mockId.toString() + R"("})");
    auto state = f.lastRulesEvent();
    ASSERT_EQ(state.mockRules.size(), 1u);
    // The event must carry the client's own id; a newly made one would leave the remove commands
    // further down without a rule to find.
    EXPECT_EQ(state.mockRules[0].id, mockId);
    EXPECT_EQ(state.mockRules[0].mockStatusCode, 503);
    EXPECT_EQ(state.mockRules[0].matchPattern.pattern, "/products");
    EXPECT_EQ(state.mockRules[0].matchPattern.mode, "contains");
    EXPECT_EQ(state.mockRules[0].httpMethod, "GET");
    EXPECT_EQ(state.mockRules[0].mockResponseBody, bytesFromString("no"));
    EXPECT_TRUE(state.mockRules[0].isEnabled);

    f.handle(CompanionMessageType::commandAddInterceptRule,
             R"({"urlPattern": "/login", "name": "no login", "id": ")" + interceptId.toString() + R"("})");
    state = f.lastRulesEvent();
    ASSERT_EQ(state.interceptRules.size(), 1u);
    EXPECT_EQ(state.interceptRules[0].id, interceptId);
    EXPECT_EQ(state.interceptRules[0].name, "no login");
    // Each event carries both lists in full, so the mock rule is still present in the event caused
    // by adding an intercept rule.
    EXPECT_EQ(state.mockRules.size(), 1u);

    // Removal names the rule under "ruleId", whereas adding uses "id".
    f.handle(CompanionMessageType::commandRemoveMockRule, R"({"ruleId": ")" + mockId.toString() + R"("})");
    EXPECT_TRUE(f.lastRulesEvent().mockRules.empty());
    f.handle(CompanionMessageType::commandRemoveInterceptRule, R"({"ruleId": ")" + interceptId.toString() + R"("})");
    EXPECT_TRUE(f.lastRulesEvent().interceptRules.empty());
    // Two additions and two removals, one event for each.
    EXPECT_EQ(f.sent.size(), 4u);
}

TEST(ProbeRuleCommands, UndecodablePayloadsChangeNothingAndSendNothing) {
    CommandFixture f;
    f.handle(CompanionMessageType::commandAddMockRule, R"({"urlPattern": "/api"})");
    // Drops the event of the valid rule just added, so that anything found in the list later comes
    // from a bad payload.
    f.sent.clear();
    // Each payload fails in its own way: a number given as text, nothing at all, a missing
    // urlPattern, an id that is a number, an id that is no UUID, and text that is not JSON.
    const std::pair<CompanionMessageType, const char*> kCases[] = {
        {CompanionMessageType::commandAddMockRule, R"({"urlPattern": "/api", "statusCode": "404"})"},
        {CompanionMessageType::commandAddMockRule, ""},
        {CompanionMessageType::commandAddInterceptRule, R"({"matchMode": "prefix"})"},
        {CompanionMessageType::commandRemoveMockRule, R"({"ruleId": 5})"},
        {CompanionMessageType::commandRemoveMockRule, R"({"ruleId": "abc"})"},
        {CompanionMessageType::commandRemoveInterceptRule, "not json"},
    };
    for (const auto& [type, payload] : kCases) {
        SCOPED_TRACE(payload);
        f.handle(type, payload);
    }
    // The one rule is the valid one from the start: the bad additions put nothing in and the bad
    // removals took nothing out.
    EXPECT_EQ(f.mocks.rules().size(), 1u);
    EXPECT_TRUE(f.intercepts.rules().empty());
    EXPECT_TRUE(f.sent.empty());
    // Calls the handler directly, since the fixture's helper expects true. A type it does not deal
    // with gives false.
    EXPECT_FALSE(f.commands.handle(CompanionMessage::empty(CompanionMessageType::commandToggleRule)));
}

TEST(FireDeepLink, OpensAValidUrlAndIgnoresEverythingElse) {
    std::vector<std::string> opened;
    auto open = [&opened](const simkit::net::Url& url) { opened.push_back(url.absoluteString()); };
    // Only the first payload holds a usable URL. The others have text that does not parse as one,
    // a different key, and no content.
    for (const char* payload : {R"({"url": "sampleshop://product/mug"})", R"({"url": "not a url"})", R"({"link": "x"})", ""}) {
        auto message = CompanionMessage::empty(CompanionMessageType::commandFireDeepLink);
        message.payload = bytesFromString(payload);
        fireDeepLink(message, open);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"sampleshop://product/mug"});
}

}  // namespace
}  // namespace tessik::probe
