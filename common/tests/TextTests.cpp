/*
 * Checks the text helpers on literal inputs: what counts as UTF-8, which blanks trimming takes,
 * where the ASCII and Unicode case maps part ways, and what replacing and joining do with empty
 * input.
 */
#include "common/Text.h"

#include <gtest/gtest.h>

namespace tessik {
namespace {

TEST(Text, Utf8ValidityAndTrimming) {
    EXPECT_TRUE(isValidUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUtf8("eight ascii bytes then \xE2\x82\xAC"));
    // In order: a byte UTF-8 never uses, an overlong NUL, a surrogate, a code point past U+10FFFF,
    // a cut sequence, and a stray continuation byte after eight ASCII bytes.
    for (const char* bad : {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "12345678\x80"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isValidUtf8(bad));
    }
    EXPECT_EQ(trimmed(" \n\tpath/claude \r\n"), "path/claude");
    EXPECT_EQ(trimmed(" \n "), "");
    // The line feed is not trimmed here, so it also shields the tab before it.
    EXPECT_EQ(trimmedSpacesAndTabs(" \t a b\t\n"), "a b\t\n");
    EXPECT_EQ(trimmedSpacesAndTabs(" \t"), "");
}

// ASCII case maps touch A-Z alone; the Unicode ones map the user's words in any script.
TEST(Text, CaseMaps) {
    // Unicode upper case may turn one letter into two, as in STRASSE.
    const struct {
        std::string_view text, asciiLower, asciiUpper, lower, upper;
    } cases[] = {
        {"Get /Path", "get /path", "GET /PATH", "get /path", "GET /PATH"},
        {"\xC3\x89" "cran", "\xC3\x89" "cran", "\xC3\x89" "CRAN", "\xC3\xA9" "cran", "\xC3\x89" "CRAN"},
        {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", "stra\xC3\x9F" "e", "STRASSE"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asciiLowercased(c.text), c.asciiLower);
        EXPECT_EQ(asciiUppercased(c.text), c.asciiUpper);
        EXPECT_EQ(lowercased(c.text), c.lower);
        EXPECT_EQ(uppercased(c.text), c.upper);
        EXPECT_TRUE(asciiEqualIgnoringCase(c.text, c.asciiUpper));
    }
    EXPECT_FALSE(asciiEqualIgnoringCase("\xC3\xA9", "\xC3\x89"));  // beyond ASCII, case counts
    EXPECT_FALSE(asciiEqualIgnoringCase("Host", "Hosts"));
    EXPECT_FALSE(asciiEqualIgnoringCase("[", "{"));  // the bytes 0x20 apart outside A-Z
}

TEST(Text, ReplacingAndJoining) {
    // Inserted text is not searched again, or "--" would keep growing.
    EXPECT_EQ(replacedAll("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(replacedAll("abc", "", "x"), "abc");
    EXPECT_EQ(joined({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(joined({}, ", "), "");
}

}  // namespace
}  // namespace tessik
