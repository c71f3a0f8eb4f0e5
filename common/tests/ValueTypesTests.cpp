/*
 * Holds the small value types and quoting helpers to fixed texts. Base64 and Uuid are tested from
 * both sides: good input must survive a round trip or match its other spelling, and near misses
 * must give no value. Dates and quoted text are compared with exact strings, including fractions,
 * negative times and control characters.
 */
#include "common/Base64.h"
#include "common/Date.h"
#include "common/QuotedText.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace tessik {
namespace {

TEST(Base64, RoundTripsEveryLength) {
    std::string data;
    for (int i = 0; i < 300; ++i) {
        auto decoded = base64Decode(base64Encode(data));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(stringFromBytes(*decoded), data);
        // The lengths tested run from 0 to 299, so each padding form occurs. As 37 is odd, 256
        // steps in a row give every byte value once.
        data += static_cast<char>(i * 37);
    }
}

TEST(Base64, KnownTextsAndStrictRejections) {
    EXPECT_EQ(base64Encode(std::string_view("")), "");
    EXPECT_EQ(base64Encode(std::string_view("f")), "Zg==");
    EXPECT_EQ(base64Encode(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(std::string_view("foo")), "Zm9v");
    EXPECT_EQ(base64Encode(std::string_view("\xfb\xff")), "+/8=");
    // Missing padding, text after padding, white space, the URL alphabet's "-" and a misplaced "="
    // are all refused, not repaired.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm9-", "Zm=v", "===="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64Decode(bad).has_value());
    }
}

TEST(Uuid, RandomIsVersionFourAndUpperCase) {
    std::set<Uuid> seen;
    for (int i = 0; i < 100; ++i) {
        Uuid uuid = Uuid::random();
        std::string text = uuid.toString();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 is the version digit. Index 19 holds the variant, whose top bits 10 leave only
        // 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(Uuid::fromString(text), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ParsingAcceptsEitherCaseAndNothingElse) {
    EXPECT_EQ(Uuid::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8"),
              Uuid::fromString("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    // The last text has the right length and digits, but its first hyphen comes one place early.
    for (const char* bad : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b8109dad11d180b400c04fd430c8",
                            "6ba7b810-9dad-11d1-80b4-00c04fd430cg", "6ba7b810_9dad-11d1-80b4-00c04fd430c8",
                            "{ba7b810-9dad-11d1-80b4-00c04fd430c8}", "6ba7b81-09dad-11d1-80b4-00c04fd430c8"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::fromString(bad).has_value());
    }
}

TEST(Date, CountsFromTheReferenceDate) {
    EXPECT_EQ(Date::fromReferenceSeconds(0).toIso8601(), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromReferenceSeconds(1.5).toIso8601(Date::Fraction::Milliseconds), "2001-01-01T00:00:01.500Z");
    EXPECT_EQ(Date::fromUnixSeconds(0).toIso8601(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromUnixSeconds(1781395200).toIso8601(), "2026-06-14T00:00:00Z");
    // From 1970 to 2001 there are 31 years with 8 leap days: 11323 days of 86400 seconds.
    EXPECT_EQ(Date::fromUnixSeconds(0).referenceSeconds(), -978307200.0);
    // Times before the reference round down to the earlier second, so the fraction is .750 and
    // never negative.
    EXPECT_EQ(Date::fromReferenceSeconds(-0.25).toIso8601(Date::Fraction::Milliseconds), "2000-12-31T23:59:59.750Z");
}

TEST(Date, LocalClockTextCutsMillisecondsAndRefusesTheUnreachable) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 3723 seconds are 1 h 2 min 3 s; .4567 is cut to .456, where rounding would give .457.
    EXPECT_EQ(Date::fromUnixSeconds(1781395200 + 3723.4567).localClockText(), "01:02:03.456");
    EXPECT_EQ(Date::fromUnixSeconds(-0.25).localClockText(), "23:59:59.750");
    // Times no calendar conversion can hold give a placeholder as wide as a real time.
    for (double far : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(far);
        EXPECT_EQ(Date::fromUnixSeconds(far).localClockText(), "--:--:--.---");
    }
}

TEST(QuotedText, EscapesAsTheMacsDescriptionsDo) {
    EXPECT_EQ(quotedLiteral(""), "\"\"");
    EXPECT_EQ(quotedLiteral("say \"hi\" isn't \\"), R"("say \"hi\" isn\'t \\")");
    // The length is passed because the text contains a NUL, which would otherwise end it early.
    EXPECT_EQ(quotedLiteral(std::string("a\n\r\t\0\x01\x7f", 7)), R"("a\n\r\t\0\u{1}\u{7f}")");
    EXPECT_EQ(quotedLiteral("→ é"), "\"→ é\"");
}

TEST(QuotedText, ControlsInALogLineAreWrittenOutAndEverythingElseKept) {
    // U+009B and U+0085 are controls written in two bytes and get escaped, while U+00A0, just past
    // that range, stays. U+0100 stays too, although its second byte is 0x80, so whole characters
    // are judged and not bytes. A cut sequence passes unchanged.
    const std::pair<std::string, std::string> kCases[] = {
        {"plain → é \\ \"quoted\"", "plain → é \\ \"quoted\""},
        {"a\tb", "a\tb"},
        {std::string("a\nb\r\0\x07\x1b[2J\x7f", 11), R"(a\nb\r\0\u{7}\u{1b}[2J\u{7f})"},
        {"\xc2\x9b" "31m \xc2\x85 \xc2\xa0 \xc4\x80", R"(\u{9b}31m \u{85} )" "\xc2\xa0 \xc4\x80"},
        {"cut \xc2", "cut \xc2"},
    };
    for (const auto& [text, expected] : kCases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(withControlsEscaped(text), expected);
    }
    // Entries that span lines (the session log's, varnel-headless's) keep their line feeds.
    EXPECT_EQ(withControlsEscaped("a\r\n\x1b[2Jb\n", LineFeeds::kept), "a\\r\n\\u{1b}[2Jb\n");
}

}  // namespace
}  // namespace tessik
