/*
 * Checks the accessibility rules twice over: on hand-made elements passed straight to the auditor,
 * and on a live application whose key window is scanned first. In the table test each case holds
 * one element and the complete issues expected for it, so an extra, absent or reordered issue
 * fails the case. Issues are turned into single lines of text before they are compared, which
 * makes a failed expectation readable.
 */
#include "views/ProbeAccessibilityAuditor.h"

#include "ViewTesting.h"

#include "simkit/Controls.h"
#include "simkit/ImageView.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using Auditor = ProbeAccessibilityAuditor;
using Element = ProbeAccessibilityScanner::Element;
using companion::AuditIssue;

Element element(std::string label, std::string type, simkit::Rect frame, bool isButton = false) {
    // The optional field is left empty and the traits are 0, so a rule can go only by the type,
    // the label, the frame and the button flag.
    return Element{std::move(label), std::move(type), frame, std::nullopt, 0, isButton, false};
}

Element button(std::string label, simkit::Rect frame) { return element(std::move(label), "Button", frame, true); }

// The fields of an issue in order, so whole issues compare at once.
std::string text(const AuditIssue& i) {
    return i.element + " | " + i.issue + " | " + i.severity + " | " + std::to_string(i.x) + "," + std::to_string(i.y) + " " +
           std::to_string(i.width) + "x" + std::to_string(i.height);
}

std::vector<std::string> texts(const std::vector<AuditIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(text(i));
    return out;
}

// Takes whole numbers because the message shows sizes cut down, not rounded: a width of 43.9 is
// reported as 43.
std::string tooSmall(int width, int height) {
    return "Touch target too small (" + std::to_string(width) + "x" + std::to_string(height) + ", minimum 44x44)";
}

TEST(ProbeAccessibilityAuditor, RulesInOrderPerElement) {
    // Longer than the 30 characters an issue keeps of a label, so the long link case sees the cut.
    const std::string label45(45, 'L');
    struct Case {
        const char* name;
        Element element;
        std::vector<AuditIssue> expected;
    } kCases[] = {
        {"blank small button: label error, then size warning",
         button("  ", {100.7, 200.2, 30, 30}),
         {{"Button at (115,215)", Auditor::kMissingButtonLabel, "error", 100, 200, 30, 30},
          {"Button \"  \"", tooSmall(30, 30), "warning", 100, 200, 30, 30}}},
        {"a tab counts as blank", button("\t", {0, 0, 50, 50}),
         {{"Button at (25,25)", Auditor::kMissingButtonLabel, "error", 0, 0, 50, 50}}},
        {"a line end does not", button("\n", {0, 0, 50, 50}), {}},
        {"labelled 44 by 44 button", button("OK", {0, 0, 44, 44}), {}},
        {"width under 44 by a fraction", button("Go", {0, 0, 43.9, 50}),
         {{"Button \"Go\"", tooSmall(43, 50), "warning", 0, 0, 43, 50}}},
        {"a row that is a button by its traits", element("Row", "Other", {0, 0, 300, 20}, true),
         {{"Other \"Row\"", tooSmall(300, 20), "warning", 0, 0, 300, 20}}},
        {"wide flat link", element("Terms", "Link", {10, 10, 120, 20}),
         {{"Link \"Terms\"", tooSmall(120, 20), "warning", 10, 10, 120, 20}}},
        {"long link label named by its first 30 characters", element(label45, "Link", {0, 0, 200, 20}),
         {{"Link \"" + std::string(30, 'L') + "\"", tooSmall(200, 20), "warning", 0, 0, 200, 20}}},
        {"blank link is only checked for size", element(" ", "Link", {0, 0, 50, 50}), {}},
        {"blank small image: description only", element("  ", "Image", {10, 20, 20, 20}),
         {{"Image at (20,30)", Auditor::kMissingImageDescription, "warning", 10, 20, 20, 20}}},
        {"labelled image", element("Logo", "Image", {0, 0, 20, 20}), {}},
        {"short static text", element("Note", "StaticText", {0, 0, 200, 10}), {}},
        {"blank header", element(" ", "Header", {0, 0, 10, 10}), {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Passing a vector picks the overload that takes elements, so no window is needed. For the
        // first case the centre is 100.7 + 15 = 115.7 and 200.2 + 15 = 215.2, which gives the name
        // "Button at (115,215)", while the issue's own origin is cut to 100,200.
        EXPECT_EQ(texts(Auditor::audit(std::vector<Element>{c.element})), texts(c.expected));
    }
}

TEST(ProbeAccessibilityAuditor, AuditsTheKeyWindowTopToBottom) {
    testing::TestApp app;
    EXPECT_TRUE(Auditor::audit(app.application).empty());  // no key window
    auto window = app.addWindow(true);
    EXPECT_TRUE(Auditor::audit(app.application).empty());  // nothing labelled

    auto close = simkit::Button::create("Close", {350, 300, 30, 30});
    auto banner = simkit::ImageView::create(simkit::Image{"banner"}, {0, 100, 390, 120});
    // Together with the label below this gets the image past the scanner, which drops empty labels
    // but keeps a single space. The auditor then treats that space as blank.
    banner->setIsAccessibilityElement(true);
    banner->setAccessibilityLabel(" ");
    window->addSubview(close);
    window->addSubview(banner);
    auto issues = Auditor::audit(app.application);
    ASSERT_EQ(issues.size(), 2u);
    // The banner was added last but lies at y 100, above the button at y 300, so its issue comes
    // first. Its centre is 390 / 2 = 195 and 100 + 120 / 2 = 160.
    EXPECT_EQ(issues[0].element, "Image at (195,160)");
    EXPECT_EQ(issues[1].element, "Button \"Close\"");
}

}  // namespace
}  // namespace tessik::probe
