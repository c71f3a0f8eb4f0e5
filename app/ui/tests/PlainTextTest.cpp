// Texts can come from the agent (test-case names, messages): no text element of the
// user interface may interpret them as rich text, which would render markup and load
// images. Every text goes through DsText (plain text), or SelectableText where the user
// may select agent text (read-only, plain text); editors set plain text too. The one
// exception is the report view, whose styled lines are the core's escaped output.
#include "QmlSources.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(PlainText, NoViewUsesQtTextElementsDirectly)
{
    std::regex const rawText(R"((^|[^A-Za-z.])(Text|Label|TextEdit|TextArea)\s*\{)");
    std::regex const richFormat(R"(textFormat\s*:\s*(Text|TextEdit)\.(RichText|StyledText|AutoText|MarkdownText))");
    auto const sources = varnel::ui::testing::qmlSourceTexts();
    EXPECT_GT(sources.size(), 10U);
    for (auto const& [file, text] : sources) {
        bool const isTextBase = file.filename() == "DsText.qml" || file.filename() == "SelectableText.qml";
        if (!isTextBase) {
            EXPECT_FALSE(std::regex_search(text, rawText)) << file << " uses a Qt text element; use DsText";
        }
        if (file.filename() == "MarkdownReportView.qml") {
            EXPECT_EQ(text.find("MarkdownText"), std::string::npos) << "the report is never read as Markdown by Qt";
            continue;
        }
        EXPECT_FALSE(std::regex_search(text, richFormat)) << file << " enables rich text";
    }
}

}  // namespace
