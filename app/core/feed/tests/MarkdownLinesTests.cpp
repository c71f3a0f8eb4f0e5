/*
 * Checks how a report is split into lines, how each line gets its kind, text and colour, and how
 * inline Markdown becomes HTML. The first two tests go through `renderLine` and `reportLines`; the
 * last two call `inlineMarkdownToSafeHtml` directly, with exact output for small cases and two
 * searches for a very large one.
 */
#include "core/feed/MarkdownLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

using namespace MarkdownLines;

TEST(MarkdownLines, LineKinds) {
    struct Case {
        std::string line;
        std::optional<Line> rendered;
    };
    const DsColorAt body{DsColor::textPrimary, 0.85};
    // `Line` compares kind, text and colour together, so a row without a colour also demands the
    // default one. A divider is exactly three dashes. A separator must start with "|---", so the
    // spaced "| --- | --- |" stays a table row. "Login FAIL then PASS" is green because PASS is
    // looked for first, and lower-case verdict words leave the body colour alone.
    const std::vector<Case> cases{
        {"", Line{LineKind::blank, ""}},
        {" \t ", Line{LineKind::blank, ""}},
        {"---", Line{LineKind::divider, ""}},
        {"----", Line{LineKind::body, "----", body}},
        {"--- more", Line{LineKind::body, "--- more", body}},
        {"## Summary", Line{LineKind::heading, "Summary"}},
        {"   ## Indented", Line{LineKind::heading, "Indented"}},
        {"### **Steps**", Line{LineKind::subheading, "**Steps**"}},  // headings stay literal
        {"# Title", Line{LineKind::body, "# Title", body}},
        {"| a | **b** |", Line{LineKind::tableRow, "| a | **b** |", {DsColor::textSecondary}}},
        {"|---|---|", std::nullopt},
        {"| --- | --- |", Line{LineKind::tableRow, "| --- | --- |", {DsColor::textSecondary}}},
        {"> **note**", Line{LineKind::quote, "<b>note</b>", {DsColor::textSecondary}}},
        {"Login FAIL then PASS", Line{LineKind::body, "Login FAIL then PASS", {DsColor::neonGreen}}},
        {"checkmark login", Line{LineKind::body, "checkmark login", {DsColor::neonGreen}}},
        {"Field MISSING", Line{LineKind::body, "Field MISSING", {DsColor::neonRed}}},
        {"WARN slow", Line{LineKind::body, "WARN slow", {DsColor::neonAmber}}},
        {"pass fail warn", Line{LineKind::body, "pass fail warn", body}},
        {"line\r", Line{LineKind::body, "line\r", body}},  // only spaces and tabs are trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(renderLine(c.line), c.rendered) << c.line;
}

TEST(MarkdownLines, ReportKeepsEmptyAndRepeatedLinesAndDropsSeparators) {
    auto lines = reportLines("## A\n\n| x |\n|---|\nsame\nsame\n");
    // The text splits into seven pieces, the last one empty because of the final line feed;
    // dropping "|---|" leaves six.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].kind, LineKind::blank);
    EXPECT_EQ(lines[3].text, "same");
    EXPECT_EQ(lines[4].text, "same");
    EXPECT_EQ(lines[5].kind, LineKind::blank);
}

// Report lines come from the agent: nothing in them may become markup of its own.
TEST(MarkdownLines, TheEscaperBuildsOnlyEmphasisCodeAndInertLinks) {
    // Labels are still formatted after their address is dropped. Underscores inside a word and
    // stars between blanks are plain text, and so is a marker that is never closed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<img src=http://x/a.png>", "&lt;img src=http://x/a.png&gt;"},
        {"<a href=\"varnel://run\">go</a>", "&lt;a href=&quot;varnel://run&quot;&gt;go&lt;/a&gt;"},
        {"[x](varnel://run?prompt=rm&autorun=1)", "x"},
        {"see [y](file:///x) now", "see y now"},
        {"[**bold** label](https://e.com)", "<b>bold</b> label"},
        {"**bold** and *it* and _it_ and `a<b>`", "<b>bold</b> and <i>it</i> and <i>it</i> and <code>a&lt;b&gt;</code>"},
        {"__strong__", "<b>strong</b>"},
        {"tessik_screen_text and snake_case_name", "tessik_screen_text and snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**unclosed and `unclosed and [unclosed](", "**unclosed and `unclosed and [unclosed]("},
        {"Tom & 'Jerry'", "Tom &amp; &#39;Jerry&#39;"},
    };
    for (const auto& [text, html] : cases) EXPECT_EQ(inlineMarkdownToSafeHtml(text), html) << text;
}

TEST(MarkdownLines, HostileNestingStaysBoundedAndEscaped) {
    std::string deep;
    // Ten thousand copies of six opening characters come before the tag, so the checks below hold
    // only if escaping still works at the far end.
    for (int i = 0; i < 10000; ++i) deep += "[**_*`";
    auto html = inlineMarkdownToSafeHtml(deep + "<script>");
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace varnel
