/*
 * Checks how environment and URL match pattern records read JSON, compare and hash. The decoding
 * tests start from one valid JSON text and change a single member per case, naming the path where
 * decoding must fail, or an empty path where it must succeed. The equality tests do the same in
 * memory: they alter a fresh record and pass both values to a shared helper, which tests equality
 * in both directions and requires equal hashes for equal values. Text counts as equal by Unicode
 * canonical equivalence, not by bytes, so the hash has to follow the same rule.
 */
#include "RecordTesting.h"

#include "companion/models/EnvironmentRecords.h"

#include <unordered_set>

namespace tessik::companion {
namespace {

using namespace testing;

constexpr std::string_view kEnvironment = R"({
  "id": "1B4E28BA-2FA1-41D2-883F-0016D3CCA427", "name": "Staging",
  "baseURLs": ["https://staging.example.com", "https://cdn.staging.example.com"], "notes": "VPN needed"})";

TEST(EnvironmentRecord, DecodesAndRejectsMembers) {
    // Required means present, not filled: an empty list or empty notes decode, while dropping
    // either member fails. A slash path such as /baseURLs/1 picks the second URL, and the error
    // names the same place as baseURLs[1].
    const Variant kCases[] = {
        {"extra member is ignored", set("/colour", R"("blue")"), ""},
        {"empty base URLs and notes are written", set("/baseURLs", "[]"), ""},
        {"empty notes", set("/notes", R"("")"), ""},
        {"no notes", drop("/notes"), "notes"},
        {"no base URLs", drop("/baseURLs"), "baseURLs"},
        {"base URL not text", set("/baseURLs/1", "7"), "baseURLs[1]"},
        {"name null", set("/name", "null"), "name"},
        {"id not a UUID", set("/id", R"("staging")"), "id"},
    };
    checkVariants<TransferableEnvironment>(kEnvironment, kCases);
}

TEST(URLMatchPatternRecord, DecodesAndRejectsMembers) {
    // The mode is free text to the decoder, so the unlisted word "glob" passes. A number is not
    // turned into text.
    const Variant kCases[] = {
        {"any mode text", set("/mode", R"("glob")"), ""},
        {"no mode", drop("/mode"), "mode"},
        {"pattern as number", set("/pattern", "1"), "pattern"},
    };
    checkVariants<TransferableURLMatchPattern>(R"({"mode":"contains","pattern":"/api/users"})", kCases);
}

// Builds a new value on each call, so a case can change its copy freely. The cases below rely on
// two different base URLs, which they swap, shorten or overwrite at index 1, and on notes that are
// not empty.
TransferableEnvironment staging() {
    return {*Uuid::fromString("1B4E28BA-2FA1-41D2-883F-0016D3CCA427"), "Staging", {"https://a", "https://b"}, "n"};
}

template <typename T>
void expectEquality(const T& a, const T& b, bool equal) {
    EXPECT_EQ(a == b, equal);
    EXPECT_EQ(b == a, equal);
    // Hashes are compared just for equal values, since unequal ones may collide legitimately.
    if (equal) {
        EXPECT_EQ(std::hash<T>{}(a), std::hash<T>{}(b));
    }
}

TEST(EnvironmentRecord, EqualityTakesEveryFieldAndTheOrderOfBaseURLs) {
    struct Case {
        std::string_view name;
        void (*change)(TransferableEnvironment&);
        bool equal;
    };
    // The other name differs from "Staging" in letter case alone, so equality must not fold case.
    const Case kCases[] = {
        {"unchanged", [](TransferableEnvironment&) {}, true},
        {"other id", [](TransferableEnvironment& e) { e.id = Uuid::random(); }, false},
        {"other name", [](TransferableEnvironment& e) { e.name = "staging"; }, false},
        {"base URLs reordered", [](TransferableEnvironment& e) { std::swap(e.baseURLs[0], e.baseURLs[1]); }, false},
        {"one base URL fewer", [](TransferableEnvironment& e) { e.baseURLs.pop_back(); }, false},
        {"other notes", [](TransferableEnvironment& e) { e.notes = ""; }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        auto changed = staging();
        c.change(changed);
        expectEquality(staging(), changed, c.equal);
    }
}

TEST(EnvironmentRecord, HashFeedsTheNumberOfBaseURLs) {
    // The same texts split differently between the list and the notes must not collide
    // by construction.
    auto a = staging();
    // Joined end to end, the URLs and notes of both values read "x". What differs is the list
    // length, 2 against 1, so a hash fed with the bare characters would give the same result for
    // both.
    a.baseURLs = {"x", ""};
    a.notes = "";
    auto b = a;
    b.baseURLs = {"x"};
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<TransferableEnvironment>{}(a), std::hash<TransferableEnvironment>{}(b));
}

TEST(EnvironmentRecord, ServesAsASetElementAndSurvivesARoundTrip) {
    auto text = json::encodeText(staging());
    ASSERT_TRUE(text.ok());
    auto decoded = json::decodeText<TransferableEnvironment>(*text);
    ASSERT_TRUE(decoded.ok());
    // The lookup needs the decoded copy to match in both hash and equality, so a field lost or
    // altered in the JSON would make it miss.
    std::unordered_set<TransferableEnvironment> set{staging()};
    EXPECT_TRUE(set.contains(*decoded));
}

TEST(EnvironmentRecord, CanonicallyEquivalentTextsAreEqual) {
    const std::string precomposed = "Caf\u00e9";  // é as one code point
    const std::string decomposed = "Cafe\u0301";  // e and a combining acute accent
    struct Case {
        std::string_view name;
        void (*change)(TransferableEnvironment&, const std::string&);
    };
    const Case kCases[] = {
        {"name", [](TransferableEnvironment& e, const std::string& t) { e.name = t; }},
        {"base URL", [](TransferableEnvironment& e, const std::string& t) { e.baseURLs[1] = "https://" + t; }},
        {"notes", [](TransferableEnvironment& e, const std::string& t) { e.notes = t; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        // The third value carries the plain "Cafe". It must stay different, which rules out a
        // comparison that simply strips accents.
        auto a = staging(), b = staging(), other = staging();
        c.change(a, precomposed);
        c.change(b, decomposed);
        c.change(other, "Cafe");
        expectEquality(a, b, true);
        expectEquality(a, other, false);
    }
}

TEST(EnvironmentRecord, TextsThatAreNoUTF8AreOnlyEqualToThemselves) {
    auto a = staging(), b = staging();
    // Neither byte can occur in UTF-8. If both were replaced by the same substitute character
    // before comparing, these two notes would wrongly become equal.
    a.notes = "\xff";
    b.notes = "\xfe";
    expectEquality(a, a, true);
    expectEquality(a, b, false);
}

TEST(URLMatchPatternRecord, EqualityTakesModeAndPattern) {
    struct Case {
        std::string_view name;
        TransferableURLMatchPattern other;
        bool equal;
    };
    const TransferableURLMatchPattern base{"contains", "/caf\u00e9"};
    const Case kCases[] = {
        {"same mode and pattern", {"contains", "/caf\u00e9"}, true},
        {"canonically equivalent pattern", {"contains", "/cafe\u0301"}, true},
        {"other mode", {"regex", "/caf\u00e9"}, false},
        {"other pattern", {"contains", "/CAF\u00c9"}, false},
        {"mode and pattern swapped", {"/caf\u00e9", "contains"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        expectEquality(base, c.other, c.equal);
    }
}

}  // namespace
}  // namespace tessik::companion
