#include "core/model/TestReportParser.h"

#include "common/Characters.h"
#include "varnel/testing/FeedFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace varnel {
namespace {

using namespace testing::FeedFixtures;
using TestReportParser::extractJSONAfterMarker;
using TestReportParser::parseTestReport;

TEST(TestReportParserTest, ExtractsTheBalancedObjectAfterTheMarker) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"same line, trailing fence", "# Report\nREPORT_JSON:{\"a\":1}\n```", "{\"a\":1}"},
        {"fence and line break skipped", "REPORT_JSON:\n```json\n{\"a\":{\"b\":2}} more", "{\"a\":{\"b\":2}}"},
        {"braces inside strings", R"(REPORT_JSON:{"s":"}{","t":"x"} tail)", R"({"s":"}{","t":"x"})"},
        {"escaped quote inside a string", R"(REPORT_JSON:{"s":"a\"}b"})", R"({"s":"a\"}b"})"},
        {"backslash outside a string hides a brace", R"(REPORT_JSON:{\}})", R"({\}})"},
        {"first marker only", "REPORT_JSON:{\"a\":1} REPORT_JSON:{\"b\":2}", "{\"a\":1}"},
        {"no marker", "{\"a\":1}", std::nullopt},
        {"nothing after the marker", "text REPORT_JSON:", std::nullopt},
        {"no brace", "REPORT_JSON: none", std::nullopt},
        {"never balanced", "REPORT_JSON:{\"a\":{\"b\":1}", std::nullopt},
        {"emoji before the object", "REPORT_JSON: 🐛 {\"t\":\"🐛\"} ✅", "{\"t\":\"🐛\"}"},
        // A combining accent on a brace makes another character, which does not close.
        {"combined brace is no brace", "REPORT_JSON:{\"a\":1}\u0301}", "{\"a\":1}\u0301}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractJSONAfterMarker("REPORT_JSON:", c.text), c.expected);
    }
}

FeedItem textItem(const std::string& detail) { return FeedItem(FeedItemType::agentText, "Agent", detail); }

// The reading the scan must agree with, literally: the text after the marker cut into
// characters (grapheme clusters), the braces counted from the first one that is a character.
std::optional<std::string> byCharacters(std::string_view text) {
    auto at = text.find("REPORT_JSON:");
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = text.substr(at + std::string_view("REPORT_JSON:").size());
    std::optional<std::size_t> start;
    std::size_t offset = 0, depth = 0;
    bool inString = false, escaped = false;
    for (const auto& character : tessik::splitCharacters(rest)) {
        offset += character.size();
        if (!start) {
            if (character != "{") continue;
            start = offset - 1;
        }
        if (escaped) {
            escaped = false;
        } else if (character == "\\") {
            escaped = true;
        } else if (character == "\"") {
            inString = !inString;
        } else if (!inString && character == "{") {
            ++depth;
        } else if (!inString && character == "}" && --depth == 0) {
            return std::string(rest.substr(*start, offset - *start));
        }
    }
    return std::nullopt;
}

// Pieces that join an ASCII character into a larger one, or sit beside it: marks that extend
// (U+0301, U+FE0F, a skin tone), a joiner, a spacing mark (U+0903), a prepended sign (U+0600),
// line breaks, Hangul, a flag's letter, emoji, and bytes that are no UTF-8.
TEST(TestReportParserTest, TheByteScanReadsAsTheCharactersDo) {
    const std::string_view kPieces[] = {"{", "}", "\"", "\\", "a", " ", "\r", "\n", "\u00e9", "\u0301",
                                        "\u200d", "\u0903", "\u0600", "\ufe0f", "\U0001F41B", "\U0001F3FB",
                                        "\U0001F1EB", "\uac00", "\u1100", "\xff", "\xe0", "\x80"};
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1), length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string text = round % 8 == 0 ? "" : "REPORT_JSON:";
        for (auto n = length(random); n > 0; --n) text += kPieces[piece(random)];
        if (round % 3 == 0) text += "}}}";
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(extractJSONAfterMarker("REPORT_JSON:", text), byCharacters(text));
    }
}

TEST(TestReportParserTest, TheNewestDecodableDetailAmongTheLastFifteenWins) {
    std::vector<FeedItem> items;
    items.push_back(textItem(R"(REPORT_JSON:{"status":"pass","summary":"older","steps":[]})"));
    items.push_back(textItem(R"(REPORT_JSON:{"status":"fail","summary":"no steps"})"));  // does not decode
    items.push_back(FeedItem(FeedItemType::thinking, "Thinking..."));                    // no detail
    auto report = parseTestReport(items);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->summary, "older");
    EXPECT_FALSE(report->bugs);

    items.push_back(textItem(R"(REPORT_JSON:{"status":"pass","summary":"newest","steps":[],"bugs":[]})"));
    report = parseTestReport(items);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->summary, "newest");
    ASSERT_TRUE(report->bugs);
    EXPECT_TRUE(report->bugs->empty());
}

TEST(TestReportParserTest, ASecondMarkerIsNotTriedWhenTheFirstObjectFails) {
    std::vector<FeedItem> items{
        textItem(R"(REPORT_JSON:{"bad":1} REPORT_JSON:{"status":"pass","summary":"s","steps":[]})")};
    EXPECT_FALSE(parseTestReport(items));
    EXPECT_FALSE(parseTestReport({}));
}

// After a follow-up pushes the report past the last 15 items, the newest "Final Report" is
// read whole and then by its marker, so the debrief keeps its report (the fault was to try
// only the whole text, which never decodes for a Markdown report).
TEST(TestReportParserTest, AFollowUpDoesNotLoseTheReportOlderThanFifteenItems) {
    auto items = finishedRun();
    for (int i = 0; i < 20; ++i) items.push_back(agentText("follow-up answer " + std::to_string(i)));
    auto report = parseTestReport(items);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->summary, "Sign-in works");

    // A whole-JSON final report far back decodes as it is.
    std::vector<FeedItem> whole{FeedItem(FeedItemType::complete, kFinalReportTitle,
                                         std::string("  ") + kSampleReportJson + "\n")};
    whole.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, std::string("\xEF\xBB\xBF\r\n\t") + kSampleReportJson));
    for (int i = 0; i < 16; ++i) whole.push_back(agentText("later"));
    EXPECT_TRUE(parseTestReport(whole));
    whole.erase(whole.begin() + 1);
    EXPECT_TRUE(parseTestReport(whole));

    // Only the newest final report is tried.
    auto twice = finishedRun();
    twice.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, "no report here"));
    for (int i = 0; i < 16; ++i) twice.push_back(agentText("later"));
    EXPECT_FALSE(parseTestReport(twice));
}

}  // namespace
}  // namespace varnel
