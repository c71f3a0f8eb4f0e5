#include "common/Characters.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace tessik
