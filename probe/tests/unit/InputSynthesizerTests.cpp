/*
 * Drives the synthesizer directly, without a command handler, and compares both the reply text and
 * what happened to the views. TapScreen and ScrollScreen build their view trees in their
 * constructors, and the table tests make a new screen for each row, so no row sees what another
 * fired or scrolled. The small view classes stand for responders that are neither controls nor
 * text fields, which leads taps and typing into their later fallbacks. Replies are compared word
 * for word, so a changed wording fails here too.
 */
#include "input/ProbeInputSynthesizer.h"

#include "ViewTesting.h"

#include "simkit/Controls.h"
#include "simkit/GestureRecognizer.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessik::probe {
namespace {

using Synthesizer = ProbeInputSynthesizer;
using simkit::Rect;

// Joins the flag and the message, so a right message with the wrong outcome still fails the
// comparison.
std::string text(const companion::InputResult& result) { return (result.success ? "ok: " : "failed: ") + result.message; }

// A view that performs its default action when activated through accessibility.
class ActivatableView : public simkit::View {
public:
    using View::View;
    // The view has no accessibility label, so this name is what the tap's reply shows.
    std::string className() const override { return "Shop.BadgeView"; }
    // The count is raised before it is compared, so even the first call returns true, which
    // reports the activation as handled.
    bool accessibilityActivate() override { return ++activations > 0; }
    int activations = 0;
};

// A responder that takes only simple key input, one insertion at a time.
class KeyPad : public simkit::View, public simkit::KeyInput {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !inserted.empty(); }
    // Keeps each insertion as an entry of its own, so a test can see where the text was split and
    // not just the joined result.
    void insertText(const std::string& piece) override { inserted.push_back(piece); }
    void deleteBackward() override {}
    std::vector<std::string> inserted;
};

// A responder that takes no text at all.
class Focusable : public simkit::View {
public:
    using View::View;
    // It can take focus but does not implement KeyInput, which is what leads typing to its
    // refusal.
    bool canBecomeFirstResponder() const override { return true; }
};

// One view for each way a tap can end, placed so that the views added to the window do not
// overlap. The callbacks capture `this` to write to `fired`, so a screen must stay where it was
// built and not be copied or moved.
struct TapScreen {
    testing::TestApp app;
    std::shared_ptr<simkit::Window> window = app.addWindow(true);
    std::vector<std::string> fired;

    TapScreen() {
        auto pay = simkit::Button::create("Pay", {20, 100, 100, 44});
        pay->addAction(simkit::events::kTouchUpInside, [this](simkit::Control&) { fired.push_back("Pay"); });
        auto buy = simkit::Button::create("Buy", {200, 100, 100, 44});
        buy->addAction(simkit::events::kTouchUpInside, [this](simkit::Control&) { fired.push_back("Buy"); });
        buy->setEnabled(false);
        auto unnamed = simkit::Button::create("", {20, 160, 44, 44});
        // An empty label is kept as it is: the reply ends after "Tapped control: " and does not
        // fall back to a class name, as it does for the unlabelled view with the disabled
        // recognizer.
        unnamed->setAccessibilityLabel("");
        unnamed->addAction(simkit::events::kTouchUpInside, [this](simkit::Control&) { fired.push_back("unnamed"); });

        // A card with a tap recognizer holding a button and a plain view.
        auto card = simkit::View::create({20, 220, 350, 100});
        card->setAccessibilityLabel("Card");
        // The long press is added before the tap, so the tap recognizer has to be found by its
        // kind and not by being first.
        card->addGestureRecognizer(simkit::LongPressGestureRecognizer::create([this](auto&) { fired.push_back("card press"); }));
        card->addGestureRecognizer(simkit::TapGestureRecognizer::create([this](auto&) { fired.push_back("card"); }));
        // In the window this button starts at (20 + 250, 220 + 10) = (270,230), so a tap at
        // (280,240) is inside both it and the card. The plain view below starts at (30,230) and
        // takes the tap at (40,235).
        auto more = simkit::Button::create("More", {250, 10, 80, 44});
        more->addAction(simkit::events::kTouchUpInside, [this](simkit::Control&) { fired.push_back("More"); });
        card->addSubview(simkit::View::create({10, 10, 100, 20}));
        card->addSubview(more);

        // A long press alone does not make a view tappable, so a tap here finds nothing to
        // trigger.
        auto pressOnly = simkit::View::create({20, 340, 100, 44});
        pressOnly->addGestureRecognizer(simkit::LongPressGestureRecognizer::create([this](auto&) { fired.push_back("press"); }));
        auto off = simkit::TapGestureRecognizer::create([this](auto&) { fired.push_back("off"); });
        off->setEnabled(false);
        auto offView = simkit::View::create({200, 340, 100, 44});
        offView->addGestureRecognizer(off);
        // Neither a control nor a view with a recognizer, so accessibility activation is the only
        // mechanism left for it.
        auto badge = std::make_shared<ActivatableView>(Rect{20, 400, 44, 44});

        for (auto v : std::initializer_list<std::shared_ptr<simkit::View>>{pay, buy, unnamed, card, pressOnly, offView, badge})
            window->addSubview(v);
    }
};

TEST(ProbeInputSynthesizer, TapsByTheFirstMechanismThatApplies) {
    // `fired` is compared as well as the reply, so a failed tap must also have run no action. The
    // last row passes the extreme 64-bit values, which must come back in the message unchanged.
    struct Case {
        std::int64_t x, y;
        const char* result;
        std::vector<std::string> fired;
    } kCases[] = {
        {30, 110, "ok: Tapped control: Pay", {"Pay"}},
        // A disabled control or recognizer is not fired (the platform would ignore the touch).
        {210, 110, "failed: Control is disabled: Buy", {}},
        {30, 170, "ok: Tapped control: ", {"unnamed"}},
        {40, 235, "ok: Triggered tap gesture on: Card", {"card"}},  // from the plain view inside
        {280, 240, "ok: Tapped control: More", {"More"}},            // the control before the card's recognizer
        {30, 350, "failed: No tappable element at (30,350)", {}},
        {210, 350, "failed: Control is disabled: UIView", {}},  // its only tap recognizer is disabled
        {30, 410, "ok: Tapped via accessibility: Shop.BadgeView", {}},
        {300, 600, "failed: No tappable element at (300,600)", {}},  // only the window there
        {-5, 10, "failed: No view at (-5,10)", {}},
        {10, 5000, "failed: No view at (10,5000)", {}},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
         "failed: No view at (-9223372036854775808,9223372036854775807)", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        TapScreen screen;
        EXPECT_EQ(text(Synthesizer::tap(screen.app.application, c.x, c.y)), c.result);
        EXPECT_EQ(screen.fired, c.fired);
    }
}

// An action may close the screen it is on: the view it came from is gone once it ran, and
// only the window's tree held it.
TEST(ProbeInputSynthesizer, AnActionMayRemoveTheViewItCameFrom) {
    testing::TestApp app;
    auto window = app.addWindow(true);
    // Removes the recognizer from its view and then the sheet from the window, so neither the view
    // nor the tree holds on to them while the action is still running. Taking the sheet out comes
    // last because `view` may be gone afterwards.
    auto closeOnTap = [](simkit::GestureRecognizer& recognizer) {
        auto* view = recognizer.view();
        view->removeGestureRecognizer(view->gestureRecognizers().front());
        view->superview()->removeFromSuperview();
    };
    {
        // The braces end the life of these handles before the tap. If they lived on, the views
        // would survive their removal and the case would not be tested.
        auto sheet = simkit::View::create({0, 0, 390, 400});
        auto close = simkit::Button::create("Close", {10, 10, 44, 44});
        close->addAction(simkit::events::kTouchUpInside, [](simkit::Control& control) { control.superview()->removeFromSuperview(); });
        auto dismiss = simkit::View::create({0, 200, 390, 200});
        dismiss->setAccessibilityLabel("Dismiss");
        dismiss->addGestureRecognizer(simkit::TapGestureRecognizer::create(closeOnTap));
        sheet->addSubview(close);
        sheet->addSubview(dismiss);
        window->addSubview(sheet);
    }
    // The reply still has to name the button although its action has just removed it.
    EXPECT_EQ(text(Synthesizer::tap(app.application, 20, 20)), "ok: Tapped control: Close");
    EXPECT_TRUE(window->subviews().empty());

    {
        auto sheet = simkit::View::create({0, 0, 390, 400});
        auto dismiss = simkit::View::create({0, 200, 390, 200});
        dismiss->setAccessibilityLabel("Dismiss");
        dismiss->addGestureRecognizer(simkit::TapGestureRecognizer::create(closeOnTap));
        dismiss->addSubview(simkit::View::create({10, 10, 200, 30}));  // the hit view, inside
        sheet->addSubview(dismiss);
        window->addSubview(sheet);
    }
    // The tap lands on the unlabelled inner view, and the recognizer is found on its parent, whose
    // label the reply gives.
    EXPECT_EQ(text(Synthesizer::tap(app.application, 20, 220)), "ok: Triggered tap gesture on: Dismiss");
    EXPECT_TRUE(window->subviews().empty());
}

struct ScrollScreen {
    testing::TestApp app;
    std::shared_ptr<simkit::Window> window = app.addWindow(true);
    std::shared_ptr<simkit::ScrollView> pager = simkit::ScrollView::create({0, 100, 390, 600});
    std::shared_ptr<simkit::TableView> list = simkit::TableView::create({0, 0, 390, 600});

    ScrollScreen() {
        // The pager is three pages wide and could move sideways by 780, which makes it a real
        // candidate for a swipe that the list inside does not use.
        pager->setContentSize({390 * 3, 600});
        list->setContentSize({390, 2000});
        // The insets widen the list's range at both ends: from -10 at the top to 2000 + 20 - 600 =
        // 1420 at the bottom.
        list->setContentInset({10, 0, 20, 0});
        pager->addSubview(list);
        window->addSubview(pager);
    }
};

// The offset is kept within the scrollable range and the reply names the delta applied,
// not the one asked for.
TEST(ProbeInputSynthesizer, SwipesMoveTheInnermostScrollViewWithinItsRange) {
    // 300 - kMin does not fit 64 bits, so that delta has to saturate before the offset is limited
    // to 1420. 300 - kMax still fits and ends at the top, -10.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The delta asked for is the start minus the end of the swipe. From offset 1000, a swipe from
    // 690 to 100 asks for 590, which would reach 1590; the list stops at 1420, so the reply says
    // 420.
    struct Case {
        const char* name;
        std::int64_t startY;  // the list's offset before
        std::int64_t x1, y1, x2, y2;
        const char* result;
        simkit::Point listOffset;
    } kCases[] = {
        {"finger up scrolls down", 0, 200, 600, 200, 300, "ok: Scrolled by (0,300)", {0, 300}},
        {"finger down scrolls back", 300, 200, 300, 200, 600, "ok: Scrolled by (0,-300)", {0, 0}},
        {"past the end stops at the bottom inset", 0, 200, 650, 200, 0, "ok: Scrolled by (0,650)", {0, 650}},
        {"far past the end", 1000, 200, 690, 200, 100, "ok: Scrolled by (0,420)", {0, 1420}},
        {"before the start stops at the top inset", 100, 200, 200, 200, 600, "ok: Scrolled by (0,-110)", {0, -10}},
        {"sideways on the list moves nothing", 0, 300, 300, 0, 300, "ok: Scrolled by (0,0)", {0, 0}},
        {"no movement still counts", 40, 200, 300, 200, 300, "ok: Scrolled by (0,0)", {0, 40}},
        {"vectors beyond the integer range saturate", 0, 1, 300, kMin, kMin, "ok: Scrolled by (0,1420)", {0, 1420}},
        {"far ends within the range", 0, 1, 300, kMax, kMax, "ok: Scrolled by (0,-10)", {0, -10}},
        {"nothing scrolls above the pager", 0, 200, 50, 200, 10, "failed: No scrollable view found at (200,50)", {0, 0}},
        {"outside the window", 0, -1, 300, 200, 10, "failed: No scrollable view found at (-1,300)", {0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScrollScreen screen;
        screen.list->setContentOffset({0, static_cast<double>(c.startY)});
        EXPECT_EQ(text(Synthesizer::swipe(screen.app.application, c.x1, c.y1, c.x2, c.y2, 0.3)), c.result);
        EXPECT_EQ(screen.list->contentOffset(), c.listOffset);
        // Checked for every row: a sideways swipe that the list cannot use must not be passed on
        // to the pager.
        EXPECT_EQ(screen.pager->contentOffset(), (simkit::Point{0, 0}));
    }
}

TEST(ProbeInputSynthesizer, TypesIntoTheFirstResponderByCharacters) {
    const std::string thumbsUp = "\U0001F44D\U0001F3FD";  // two code points, one character
    // The letter e followed by a combining accent: again two code points that count as one
    // character.
    const std::string accented = "e\u0301";
    testing::TestApp app;
    auto window = app.addWindow(true);
    auto field = simkit::TextField::create("Email", {20, 100, 300, 44});
    auto pad = std::make_shared<KeyPad>(Rect{20, 200, 300, 44});
    auto focusable = std::make_shared<Focusable>(Rect{20, 300, 300, 44});
    for (auto v : std::initializer_list<std::shared_ptr<simkit::View>>{field, pad, focusable}) window->addSubview(v);

    EXPECT_EQ(text(Synthesizer::typeText(app.application, "x")), "failed: No text field is focused");

    ASSERT_TRUE(field->becomeFirstResponder());
    // Three letters and the emoji make 4 characters, although they are 5 code points.
    EXPECT_EQ(text(Synthesizer::typeText(app.application, "ann" + thumbsUp)), "ok: Typed 4 characters");
    // Empty text counts as a success and leaves the field as it was, which the next check
    // confirms.
    EXPECT_EQ(text(Synthesizer::typeText(app.application, "")), "ok: Typed 0 characters");
    EXPECT_EQ(field->text(), "ann" + thumbsUp);

    ASSERT_TRUE(pad->becomeFirstResponder());
    EXPECT_EQ(text(Synthesizer::typeText(app.application, thumbsUp + "a" + accented)), "ok: Typed 3 characters via UIKeyInput");
    // Five code points arrive in three insertions: neither the emoji nor the accented letter is
    // split.
    EXPECT_EQ(pad->inserted, (std::vector<std::string>{thumbsUp, "a", accented}));

    // Having a first responder that takes no text gives a different message from having none at
    // all.
    ASSERT_TRUE(focusable->becomeFirstResponder());
    EXPECT_EQ(text(Synthesizer::typeText(app.application, "x")), "failed: First responder doesn't accept text input");
}

TEST(ProbeInputSynthesizer, NothingHappensWithoutAKeyWindow) {
    testing::TestApp app;
    // The window is there but is not the key window. The button lies under the tapped point, so a
    // missing view cannot be the cause of the failure.
    auto window = app.addWindow(false);
    window->addSubview(simkit::Button::create("Pay", {0, 0, 390, 844}));
    EXPECT_EQ(text(Synthesizer::tap(app.application, 10, 10)), "failed: No key window found");
    EXPECT_EQ(text(Synthesizer::swipe(app.application, 10, 10, 10, 0, 0)), "failed: No key window found");
    EXPECT_EQ(text(Synthesizer::typeText(app.application, "x")), "failed: No key window found");
}

}  // namespace
}  // namespace tessik::probe
