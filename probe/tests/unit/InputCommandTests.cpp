// The tap, swipe and type-text commands through the handler: the effect comes after the
// payload decoded and before the input, and every decoded command is answered.

#include "HandlerTesting.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/Controls.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using companion::CompanionMessageType;
using Fixture = testing::HandlerFixture;

// Folds the optional reply into one string for comparison. onlyReply gives nullopt for no reply,
// for more than one and for one of another type, so each of these fails as "no reply" instead of
// reading an empty optional.
std::string text(const std::optional<companion::InputResult>& result) {
    if (!result) return "no reply";
    return (result->success ? "ok: " : "failed: ") + result->message;
}

TEST(InputCommands, TapShowsItsRippleThenActsThenAnswers) {
    Fixture f;
    auto window = f.app.addWindow(true);
    auto pay = simkit::Button::create("Pay", {20, 100, 100, 44});
    // Holds how many overlay calls had been made when the action ran: 1 means the ripple was
    // already shown, 0 would mean the button fired first.
    std::vector<std::size_t> effectsWhenFired;
    pay->addAction(simkit::events::kTouchUpInside, [&](simkit::Control&) { effectsWhenFired.push_back(f.overlay.calls().size()); });
    window->addSubview(pay);

    // The point lies inside Pay, which covers x 20 to 120 and y 100 to 144.
    f.handle(CompanionMessageType::commandTap, R"({"x": 30, "y": 110, "source": "agent"})");
    EXPECT_EQ(text(f.onlyReply<companion::InputResult>(CompanionMessageType::responseTap)), "ok: Tapped control: Pay");
    EXPECT_EQ(f.overlay.calls(), std::vector<std::string>{"showTap(30,110)"});
    EXPECT_EQ(effectsWhenFired, std::vector<std::size_t>{1});
    EXPECT_EQ(f.effectsWhenSent, std::vector<std::size_t>{1});

    // A tap that finds nothing is still answered.
    f.sent.clear();
    // `sent` had to be cleared first, since onlyReply accepts exactly one message.
    f.handle(CompanionMessageType::commandTap, R"({"x": -1, "y": 0})");
    EXPECT_EQ(text(f.onlyReply<companion::InputResult>(CompanionMessageType::responseTap)), "failed: No view at (-1,0)");
}

TEST(InputCommands, SwipeAndTypingShowTheirEffectsWhereTheyAct) {
    Fixture f;
    auto window = f.app.addWindow(true);
    // The list covers y 100 to 700 of the window, so something at content height y shows at 100 +
    // y minus the scroll offset. With 2000 of content in 600 of height there is ample room for the
    // swipe below.
    auto list = simkit::TableView::create({0, 100, 390, 600});
    list->setContentSize({390, 2000});
    auto field = simkit::TextField::create("Email", {20, 10, 300, 44});
    list->addSubview(field);
    window->addSubview(list);

    // The finger moves up from 600 to 300, so the offset grows by 600 - 300 = 300.
    f.handle(CompanionMessageType::commandSwipe, R"({"x1": 200, "y1": 600, "x2": 200, "y2": 300, "duration": 1})");
    EXPECT_EQ(text(f.onlyReply<companion::InputResult>(CompanionMessageType::responseSwipe)), "ok: Scrolled by (0,300)");

    f.sent.clear();
    // Nothing has focus yet. The overlay is still told, with no position ("none" below), and the
    // failure is answered like a success.
    f.handle(CompanionMessageType::commandTypeText, R"({"text": "nobody"})");
    EXPECT_EQ(text(f.onlyReply<companion::InputResult>(CompanionMessageType::responseTypeText)),
              "failed: No text field is focused");

    f.sent.clear();
    // Asserted rather than expected, because without focus the remaining typing checks would have
    // no target.
    ASSERT_TRUE(field->becomeFirstResponder());
    f.handle(CompanionMessageType::commandTypeText, R"({"text": "ann"})");
    EXPECT_EQ(text(f.onlyReply<companion::InputResult>(CompanionMessageType::responseTypeText)), "ok: Typed 3 characters");
    EXPECT_EQ(field->text(), "ann");

    // The field's centre (170, 32) in the list, scrolled by 300, sits at (170, -168) in the window.
    EXPECT_EQ(f.overlay.calls(),
              (std::vector<std::string>{"showSwipe(200,600 to 200,300)", "showTypeText(none)", "showTypeText(170,-168)"}));
    // Only `sent` is cleared between the commands, so the counts add up: each reply went out after
    // its own effect and before the next command's.
    EXPECT_EQ(f.effectsWhenSent, (std::vector<std::size_t>{1, 2, 3}));
}

// Payloads that do not decode are dropped: no effect, no input, no reply. Numbers that are
// not whole or do not fit 64 bits never reach the synthesizer.
TEST(InputCommands, UndecodablePayloadsAreDroppedSilently) {
    // The rows cover an empty payload, missing fields, a fraction, numbers out of range, wrong
    // types and an array in place of an object. 9223372036854775808 is one more than the largest
    // signed 64-bit value, and -1e19 is below the smallest.
    struct Case {
        CompanionMessageType kind;
        const char* payload;
    } kCases[] = {
        {CompanionMessageType::commandTap, ""},
        {CompanionMessageType::commandTap, R"({"x": 30})"},
        {CompanionMessageType::commandTap, R"({"x": 30, "y": 110.5})"},
        {CompanionMessageType::commandTap, R"({"x": 30, "y": 1e300})"},
        {CompanionMessageType::commandTap, R"({"x": 9223372036854775808, "y": 110})"},
        {CompanionMessageType::commandTap, R"({"x": "30", "y": 110})"},
        {CompanionMessageType::commandSwipe, R"({"x1": 1, "y1": 2, "x2": 3})"},
        {CompanionMessageType::commandSwipe, R"({"x1": 1, "y1": 2, "x2": 3, "y2": -1e19})"},
        {CompanionMessageType::commandSwipe, R"({"x1": 1, "y1": 2, "x2": 3, "y2": 4, "duration": "slow"})"},
        {CompanionMessageType::commandTypeText, R"({"text": null})"},
        {CompanionMessageType::commandTypeText, "[\"ann\"]"},
    };
    // The fixture is built anew for each row, so a reply or effect that slips through is reported
    // under the payload that caused it.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.payload);
        Fixture f;
        auto window = f.app.addWindow(true);
        // The button is large enough to lie under (30,110), so a tap payload that was repaired
        // instead of dropped would show up in `fired`.
        auto pay = simkit::Button::create("Pay", {0, 0, 390, 844});
        int fired = 0;
        pay->addAction(simkit::events::kTouchUpInside, [&](simkit::Control&) { ++fired; });
        window->addSubview(pay);
        f.handle(c.kind, c.payload);
        EXPECT_TRUE(f.sent.empty());
        EXPECT_TRUE(f.overlay.calls().empty());
        EXPECT_EQ(fired, 0);
    }
}

}  // namespace
}  // namespace tessik::probe
