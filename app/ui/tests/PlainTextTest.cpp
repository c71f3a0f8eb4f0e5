// Texts can come from the agent (test-case names, messages): no text element of the
// user interface may interpret them as rich text, which would render markup and load
// images. Every text goes through DsText (plain text); editors set plain text too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

TEST(PlainText, NoViewUsesQtTextElementsDirectly)
{
    std::regex const rawText(R"((^|[^A-Za-z.])(Text|Label|TextEdit|TextArea)\s*\{)");
    std::regex const richFormat(R"(textFormat\s*:\s*(Text|TextEdit)\.(RichText|StyledText|AutoText|MarkdownText))");
    fs::path const uiDir = fs::weakly_canonical(VARNEL_UI_SOURCE_DIR);
    int scanned = 0;
    for (auto const& entry : fs::recursive_directory_iterator(uiDir)) {
        if (entry.path().extension() != ".qml" || fs::relative(entry.path(), uiDir).string().starts_with("tests/"))
            continue;
        ++scanned;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string const text = buffer.str();
        bool const isTextBase = entry.path().filename() == "DsText.qml";
        if (!isTextBase) {
            EXPECT_FALSE(std::regex_search(text, rawText)) << entry.path() << " uses a Qt text element; use DsText";
        }
        EXPECT_FALSE(std::regex_search(text, richFormat)) << entry.path() << " enables rich text";
    }
    EXPECT_GT(scanned, 10);
}

}  // namespace
