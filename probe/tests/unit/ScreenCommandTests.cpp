// The find, screen-HTML and audit commands through the handler: what each answers and
// when its scan effect shows.

#include "HandlerTesting.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/Controls.h"
#include "simkit/Label.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using companion::CompanionMessageType;
using Fixture = testing::HandlerFixture;

// Builds an accessibility element with no view behind it, so a test can give the scan exact
// labels, fractional frames and traits. Static text is the default, so a case names traits only
// when they matter.
std::shared_ptr<simkit::AccessibilityElement> element(std::string label, simkit::Rect frame,
                                                      simkit::AccessibilityTraits set = simkit::traits::kStaticText) {
    auto e = simkit::AccessibilityElement::create();
    e->setAccessibilityLabel(std::move(label));
    e->setAccessibilityFrame(frame);
    e->setAccessibilityTraits(set);
    return e;
}

// Keeps the order and the repeats of the results, so one comparison checks the sorting as well as
// how many duplicates were left out.
std::vector<std::string> labels(const companion::FindResponse& response) {
    std::vector<std::string> out;
    for (const auto& found : response.results) out.push_back(found.label);
    return out;
}

// Matching ignores case, and the results run from top to bottom, then from left to right. Two
// elements count as one when label and whole-point origin agree: the "Save" frames at (10.2, 40.7)
// and (10.9, 40.1) both fall on (10, 40), while the one at (200, 40) stays a result of its own.
TEST(FindElementCommand, MatchesInScreenOrderOnceEach) {
    Fixture f;
    f.showScreen("SettingsViewController");
    auto window = f.app.addWindow(true);
    // Listed bottom first; "Save" twice at one whole-point origin, once elsewhere.
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("Save draft", {0, 300, 100, 40}), element("Save", {10.2, 40.7, 80, 40}), element("SAVE", {0, 200, 100, 40}),
        element("Save", {10.9, 40.1, 90, 40}), element("Save", {200, 40, 80, 40}), element("Cancel", {0, 100, 100, 40})});
    // Without `exact`, or with null, the text may stand anywhere in the label. With true the whole
    // label has to match, still without regard to case, so "Save" finds "SAVE" but "save d" does
    // not find "Save draft". An empty text matches all five distinct elements, and the extra
    // `source` key does no harm. No match still gets a reply, with an empty list.
    struct Case {
        const char* payload;
        std::vector<std::string> expected;
    } kCases[] = {
        {R"({"text": "save"})", {"Save", "Save", "SAVE", "Save draft"}},
        {R"({"text": "SAVE", "exact": null})", {"Save", "Save", "SAVE", "Save draft"}},
        {R"({"text": "Save", "exact": true})", {"Save", "Save", "SAVE"}},
        {R"({"text": "save d", "exact": true})", {}},
        {R"({"text": "", "exact": false, "source": "agent"})", {"Save", "Save", "Cancel", "SAVE", "Save draft"}},
        {R"({"text": "nothing"})", {}},
    };
    // One fixture serves the whole table, since a find changes nothing on the screen. The messages
    // of the case before must be cleared first, or they would be counted with the new reply.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.payload);
        f.sent.clear();
        f.handle(CompanionMessageType::commandFindElement, c.payload);
        auto reply = f.onlyReply<companion::FindResponse>(CompanionMessageType::responseFindElement);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(labels(*reply), c.expected);
        EXPECT_EQ(reply->screen, "Settings");
    }
}

// The query comes back in the caller's own spelling, although the match with "Sign In" ignored
// case.
TEST(FindElementCommand, ReportsWholePointFramesAndEchoesTheQuery) {
    Fixture f;
    auto window = f.app.addWindow(true);
    // The fractions are chosen so that cutting and rounding give different numbers: 24.6, 240.9
    // and 341.5 must become 24, 240 and 341, where rounding would give 25, 241 and 342.
    window->addSubview(simkit::Button::create("Sign In", {24.6, 240.9, 341.5, 50.3}));
    f.handle(CompanionMessageType::commandFindElement, R"({"text": "SIGN in"})");
    auto reply = f.onlyReply<companion::FindResponse>(CompanionMessageType::responseFindElement);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->query, "SIGN in");
    // This has to stop the test when it fails, because the next lines read the first result.
    ASSERT_EQ(reply->results.size(), 1u);
    const auto& found = reply->results[0];
    EXPECT_EQ(found.type, "Button");
    EXPECT_TRUE(found.isButton);
    // The centre comes from the unrounded frame: 24.6 + 341.5 / 2 = 195.35, 240.9 + 25.15 = 266.05.
    EXPECT_EQ((std::vector<std::int64_t>{found.x, found.y, found.width, found.height, found.centerX, found.centerY}),
              (std::vector<std::int64_t>{24, 240, 341, 50, 195, 266}));
}

// The effect does not depend on the payload being decoded. An empty payload, broken JSON, a
// missing `text`, a number for `text` and a number for `exact` each show the scan and then send no
// reply, not even an error.
TEST(FindElementCommand, ShowsTheScanEvenWhenThePayloadFails) {
    for (const char* payload : {"", "not json", R"({"exact": true})", R"({"text": 5})", R"({"text": "a", "exact": 1})"}) {
        SCOPED_TRACE(payload);
        // A new fixture for each payload keeps the overlay's list down to the calls of that one
        // command.
        Fixture f;
        auto window = f.app.addWindow(true);
        f.handle(CompanionMessageType::commandFindElement, payload);
        EXPECT_TRUE(f.sent.empty());
        EXPECT_EQ(f.overlay.calls(), std::vector<std::string>{"showScan()"});
    }
}

TEST(ScreenHtmlCommand, AnswersTheDocumentWithTheUnescapedName) {
    Fixture f;
    // With no window and no screen recorded the command still answers: the title falls back to
    // "Unknown" and the document has no element lines.
    f.handle(CompanionMessageType::commandScreenHTML, "");
    auto empty = f.onlyReply<companion::ScreenHTMLResponse>(CompanionMessageType::responseScreenHTML);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->html, "<html><title>Unknown</title>\n</html>");
    EXPECT_EQ(empty->elementCount, 0);

    f.sent.clear();
    // The controller's own title names the screen here, not the view type in the brackets. The
    // characters & and " in it show where escaping happens: the reply's `screen` keeps them as
    // they are, and only the title inside the HTML has entities.
    f.screens.controllerDidAppear(testing::NamedController("UIHostingController<Shop.CartView>", "Tom & \"Jerry\""));
    auto window = f.app.addWindow(true);
    // The button is added first but lies lower, so "Welcome" at y 40 must get id 1 and the button
    // at y 100 id 2. Both centres have x = 20 + 335 / 2 = 187.5, cut to 187; the y values are 40 +
    // 15 = 55 and 100 + 22 = 122.
    window->addSubview(simkit::Button::create("Sign in", {20, 100, 335, 44}));
    window->addSubview(simkit::Label::create("Welcome", {20, 40, 335, 30}));
    // This command takes no arguments, so a payload that is not even JSON does not keep it from
    // answering.
    f.handle(CompanionMessageType::commandScreenHTML, "ignored");
    auto reply = f.onlyReply<companion::ScreenHTMLResponse>(CompanionMessageType::responseScreenHTML);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->screen, "Tom & \"Jerry\"");
    EXPECT_EQ(reply->html,
              "<html><title>Tom &amp; &quot;Jerry&quot;</title>\n"
              "<p id=1 c=\"187,55\">Welcome</p>\n"
              "<button id=2 c=\"187,122\">Sign in</button>\n"
              "</html>");
    EXPECT_EQ(reply->elementCount, 2);
}

// An audit with nothing to report is still answered, with an empty list and a count of 0.
TEST(AccessibilityAuditCommand, CountsTheIssuesInTheAuditorsOrder) {
    Fixture f;
    f.handle(CompanionMessageType::commandAccessibilityAudit, "");
    auto clean = f.onlyReply<companion::AccessibilityAuditResponse>(CompanionMessageType::responseAccessibilityAudit);
    ASSERT_TRUE(clean.has_value());
    EXPECT_TRUE(clean->issues.empty());
    EXPECT_EQ(clean->issueCount, 0);

    f.sent.clear();
    f.showScreen("PromotionsViewController");
    auto window = f.app.addWindow(true);
    // One button is enough for two issues: its label is only a space and its frame is 20 by 20
    // points. The error has to come before the warning in the reply.
    window->addSubview(simkit::Button::create(" ", {10, 10, 20, 20}));
    f.handle(CompanionMessageType::commandAccessibilityAudit, "");
    auto reply = f.onlyReply<companion::AccessibilityAuditResponse>(CompanionMessageType::responseAccessibilityAudit);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->screen, "Promotions");
    // Count and list are separate fields of the reply and must agree. Both checks stop the test on
    // failure, since the two entries are read by index afterwards.
    ASSERT_EQ(reply->issueCount, 2);
    ASSERT_EQ(reply->issues.size(), 2u);
    EXPECT_EQ(reply->issues[0].severity, "error");
    EXPECT_EQ(reply->issues[1].severity, "warning");
}

// Every inspection shows its effect once, before its reply goes out.
TEST(ScreenCommands, EffectsComeBeforeTheReply) {
    // The first five kinds share the scan effect, while the screenshot and the performance
    // snapshot have effects of their own. Only the find command needs a payload, as it sends no
    // reply without a valid one.
    struct Case {
        CompanionMessageType kind;
        const char* payload;
        const char* effect;
    } kCases[] = {
        {CompanionMessageType::commandFindElement, R"({"text": "a"})", "showScan()"},
        {CompanionMessageType::commandScreenHTML, "", "showScan()"},
        {CompanionMessageType::commandAccessibilityAudit, "", "showScan()"},
        {CompanionMessageType::commandScreenText, "", "showScan()"},
        {CompanionMessageType::commandRequestSnapshot, "", "showScan()"},
        {CompanionMessageType::commandRequestScreenshot, "", "showCaptureFlash()"},
        {CompanionMessageType::commandPerfSnapshot, "", "showDataPulse(perf)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.effect);
        Fixture f;
        auto window = f.app.addWindow(true);
        f.handle(c.kind, c.payload);
        EXPECT_EQ(f.overlay.calls(), std::vector<std::string>{c.effect});
        // A single entry means that one message went out, and its value 1 means that one effect
        // had been shown by then. An effect shown after the reply would leave 0 here.
        EXPECT_EQ(f.effectsWhenSent, std::vector<std::size_t>{1});
    }
}

}  // namespace
}  // namespace tessik::probe
