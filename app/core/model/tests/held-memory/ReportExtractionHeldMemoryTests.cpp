#include "core/model/TestReportParser.h"

#include "testing/HeldMemory.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using tessik::testing::HeldPeak;
using TestReportParser::extractJSONAfterMarker;
using TestReportParser::parseTestReport;

FeedItem textItem(const std::string& detail) { return FeedItem(FeedItemType::agentText, "Agent", detail); }

// Mended: once the text after the marker held one byte that is not ASCII, the whole of it was
// cut into characters, a string each (2.18 GB and 42 s for a 48 MB agent line), for each of
// the 15 newest items and again for the final report, as a run ended and as the feed changed.
// The scan reads bytes and looks at characters only beside a brace, quote or backslash.
TEST(TestReportParserTest, TextThatIsNotAllAsciiIsScannedWithoutCuttingItIntoCharacters) {
    std::string object = R"({"status":"pass","summary":"café ✅","steps":[)";
    while (object.size() < 1024 * 1024)
        object += R"({"description":"TC1: le café 🐛","status":"pass","details":"e)" "\u0301" R"( {\"}"},)";
    object += R"({"description":"TC2","status":"pass"}]})";
    std::string text = "# Rapport \U0001F9EA\nREPORT_JSON:" + object + " \u2705\n";
    {
        HeldPeak peak;
        auto json = extractJSONAfterMarker("REPORT_JSON:", text);
        ASSERT_TRUE(json);
        EXPECT_EQ(json->size(), object.size());
        EXPECT_LE(peak.bytesAboveStart(), object.size() + 4096) << "only the object cut out";
    }

    // The 15 newest items and the final report, none of them balanced.
    std::string unbalanced = "REPORT_JSON:" + object.substr(0, 256 * 1024);
    std::vector<FeedItem> items;
    items.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, unbalanced));
    for (int i = 0; i < 15; ++i) items.push_back(textItem(unbalanced));
    HeldPeak peak;
    EXPECT_FALSE(parseTestReport(items));
    EXPECT_LE(peak.bytesAboveStart(), 64u * 1024);
}

}  // namespace
}  // namespace varnel
