// Every text takes its font from the design system by role (`font: DS.font(DS.caption, 10,
// Font.Bold)`). A size or weight set on its own (`font.pixelSize: 10`) beside a font the
// element or its base already binds replaces that whole font, and the text is drawn in the
// system's family instead of the design's; a font built by hand can name any family.
#include "QmlSources.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(DesignFont, NoViewSetsAFontPropertyOnItsOwnOrBuildsAFont)
{
    std::regex const fontProperty(R"((^|[^A-Za-z_.])font\s*(\.\s*[A-Za-z]+\s*:|\{))");
    std::regex const handBuilt(R"(Qt\s*\.\s*font\s*\()");
    auto const sources = varnel::ui::testing::qmlSourceTexts();
    EXPECT_GT(sources.size(), 10U);
    for (auto const& [file, text] : sources) {
        EXPECT_FALSE(std::regex_search(text, fontProperty)) << file << " sets a font property; use DS.font(role, size, weight)";
        if (file.filename() != "DS.qml") {
            EXPECT_FALSE(std::regex_search(text, handBuilt)) << file << " builds a font; use DS.font(role, size, weight)";
        }
    }
}

}  // namespace
