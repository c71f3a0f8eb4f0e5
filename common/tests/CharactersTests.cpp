/*
 * Checks that cutting, splitting and counting UTF-8 text work on whole visible characters, not on
 * bytes or code points. The first test uses fixed cuts of one text; the second derives the
 * expected cuts from a list of characters and compares both directions at every length.
 */
#include "common/Characters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tessik {
namespace {

TEST(Characters, CutsNeverSplitACharacter) {
    const std::string accented = "e\u0301";                        // e + combining acute: one character
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one emoji sequence
    const std::string text = "ab" + accented + family + "z";
    struct Case {
        std::size_t count;
        std::string first;
        std::string last;
    };
    // The text has five characters, so a count of 3 gives "ab" plus the accented letter from the
    // front, and that letter, the family and "z" from the back. A count of 50 gives the whole
    // text.
    const Case cases[]{
        {0, "", ""},
        {2, "ab", family + "z"},
        {3, "ab" + accented, accented + family + "z"},
        {4, "ab" + accented + family, "b" + accented + family + "z"},
        {5, text, text},
        {50, text, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(firstCharacters(text, c.count), c.first);
        EXPECT_EQ(lastCharacters(text, c.count), c.last);
    }
    EXPECT_EQ(firstCharacters("", 3), "");
    EXPECT_EQ(splitCharacters(text), (std::vector<std::string>{"a", "b", accented, family, "z"}));
    EXPECT_TRUE(splitCharacters("").empty());
    EXPECT_EQ(characterCount(text), 5u);
    EXPECT_EQ(characterCount(""), 0u);
}

// The last characters are found walking back from the end; they must be the ones the
// forward walk finds, where a character's extent depends on what precedes it.
TEST(Characters, WalkingFromEitherEndAgrees) {
    // Flags are pairs of regional indicators, paired from the start of their run. Pairing from the
    // end would join Germany's second indicator to the lone one and shift every flag before it.
    const std::string france = "\U0001F1EB\U0001F1F7", germany = "\U0001F1E9\U0001F1EA", lone = "\U0001F1EE";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> characters;
    };
    // "\r\n" is one character but "\n\r" is two. A truncated sequence stays one piece, while bytes
    // that can't start a sequence stand alone.
    const Case cases[]{
        {"flags and a lone indicator", "x" + france + germany + lone, {"x", france, germany, lone}},
        {"line ends", "a\r\nb\n\r", {"a", "\r\n", "b", "\n", "\r"}},
        {"invalid UTF-8", "a\xff\xfe\xe2\x82", {"a", "\xff", "\xfe", "\xe2\x82"}},
        {"marks after a start", "\u0301e\u0301\u0301", {"\u0301", "e\u0301\u0301"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs one past the length, so asking for too many is covered too.
        for (std::size_t count = 0; count <= c.characters.size() + 1; ++count) {
            std::string first, last;
            for (std::size_t i = 0; i < std::min(count, c.characters.size()); ++i) {
                first += c.characters[i];
                // Prepends, since i counts back from the end: for the flags, a count of 2 gives
                // Germany, then the lone indicator.
                last = c.characters[c.characters.size() - 1 - i] + last;
            }
            EXPECT_EQ(firstCharacters(c.text, count), first) << count;
            EXPECT_EQ(lastCharacters(c.text, count), last) << count;
        }
        EXPECT_EQ(characterCount(c.text), c.characters.size());
    }
}

}  // namespace
}  // namespace tessik
