/*
 * Sends commands to the handler and examines the messages it gives back. A fixture supplies the
 * handler with its store, monitor and application, and collects each outgoing message in a list
 * that the tests read afterwards. Requests for data produce one reply carrying the id of the
 * request, while clearing the store and unrelated kinds produce none. Replies are decoded again
 * from their payload, so the tests cover the encoding as well as the values.
 */
#include "HandlerTesting.h"

#include "ViewTesting.h"

#include "common/Base64.h"
#include "common/JsonCoding.h"
#include "companion/models/ProbeResponses.h"
#include "simkit/ClassRegistry.h"
#include "simkit/Controls.h"
#include "simkit/Label.h"
#include "simkit/MethodTable.h"
#include "simkit/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::PerfSnapshotResponse;

using Fixture = testing::HandlerFixture;

TEST(ProbeCommandHandler, AnswersPerfSnapshotWithTheRequestId) {
    Fixture f;
    // The class name loses its "ViewController" ending, and the reply names the screen "Cart".
    f.showScreen("CartViewController");
    // Two ticks one second apart make one frame in one second, hence the 1.0 expected for fps. A
    // single tick would give no interval to measure.
    f.monitor.tick(1.0);
    f.monitor.tick(2.0);
    f.monitor.sample(Date::now());

    auto command = CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot);
    command.requestId = Uuid::random();
    f.handler.handle(command);
    // The same command without an id must still be answered, and its reply must leave the id
    // absent instead of inventing one.
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot));

    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.sent[0].type, CompanionMessageType::responsePerfSnapshot);
    EXPECT_EQ(f.sent[0].requestId, command.requestId);
    EXPECT_FALSE(f.sent[1].requestId.has_value());
    auto reply = f.sent[0].decodePayload<PerfSnapshotResponse>();
    ASSERT_TRUE(reply.ok());
    EXPECT_DOUBLE_EQ(reply->fps, 1.0);
    EXPECT_DOUBLE_EQ(reply->memoryMB, 2.0);
    // Only one sample was taken, so average and current rate agree, and so do peak and current
    // memory.
    EXPECT_DOUBLE_EQ(reply->avgFPS, 1.0);
    EXPECT_DOUBLE_EQ(reply->peakMemoryMB, 2.0);
    EXPECT_EQ(reply->screen, "Cart");
}

TEST(ProbeCommandHandler, ClearStoreEmptiesTheStoreWithoutReply) {
    Fixture f;
    f.state.setScreen("Cart");
    // An empty entry is enough, as only its presence matters.
    f.state.addLog({});
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandClearStore));
    EXPECT_TRUE(f.state.logEntries().empty());
    // Clearing also forgets the screen, which returns to its starting name.
    EXPECT_EQ(f.state.currentScreen(), "Unknown");
    EXPECT_TRUE(f.sent.empty());
}

TEST(ProbeCommandHandler, IgnoresKindsThatAreNotCommandsForIt) {
    Fixture f;
    f.state.addLog({});
    // The list mixes a sync, an event, responses, a heartbeat and two commands that this handler
    // does not act on. A handler that echoed responses or took any command as its own would fail
    // here.
    for (auto kind : {CompanionMessageType::syncFull, CompanionMessageType::eventLog, CompanionMessageType::responseTap,
                      CompanionMessageType::responsePerfSnapshot, CompanionMessageType::commandToggleRule,
                      CompanionMessageType::commandSwitchEnvironment, CompanionMessageType::heartbeat}) {
        SCOPED_TRACE(std::string(companion::rawValue(kind)));
        f.handler.handle(CompanionMessage::empty(kind));
    }
    EXPECT_TRUE(f.sent.empty());
    // The entry added at the start is still there, so none of the kinds was taken for the clear
    // command.
    EXPECT_EQ(f.state.logEntries().size(), 1u);
}

TEST(ProbeCommandHandler, InspectionRepliesEchoTheRequestIdAndNameTheScreen) {
    struct Case {
        CompanionMessageType command;
        CompanionMessageType reply;
    } kCases[] = {
        {CompanionMessageType::commandScreenText, CompanionMessageType::responseScreenText},
        {CompanionMessageType::commandRequestSnapshot, CompanionMessageType::responseSnapshot},
        {CompanionMessageType::commandRequestScreenshot, CompanionMessageType::responseScreenshot},
    };
    Fixture f;
    // Needed for the screenshot case, which sends no reply when there is no key window.
    auto window = f.app.addWindow(true);
    f.showScreen("CheckoutViewController");
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(companion::rawValue(c.command)));
        // The fixture is shared by all cases, so earlier replies are dropped before the count is
        // checked.
        f.sent.clear();
        auto command = CompanionMessage::empty(c.command);
        command.requestId = Uuid::random();
        f.handler.handle(command);
        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].type, c.reply);
        EXPECT_EQ(f.sent[0].requestId, command.requestId);
        // Read as plain JSON because the three replies have different types but share the "screen"
        // key.
        auto payload = nlohmann::ordered_json::parse(f.sent[0].payload.begin(), f.sent[0].payload.end());
        EXPECT_EQ(payload["screen"], "Checkout");
    }
}

TEST(ProbeCommandHandler, ScreenTextListsTheKeyWindowsTexts) {
    Fixture f;
    // Asked before there is a window: the reply still comes, with no lines and the screen
    // "Unknown". A screenshot request in the same state stays unanswered.
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandScreenText));
    auto window = f.app.addWindow(true);
    window->addSubview(simkit::Button::create("Pay", {20, 300, 100, 44}));
    window->addSubview(simkit::Label::create("Total", {20, 100, 100, 20}));
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandScreenText));

    ASSERT_EQ(f.sent.size(), 2u);
    auto empty = f.sent[0].decodePayload<companion::ScreenTextResponse>();
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->screen, "Unknown");
    EXPECT_TRUE(empty->lines.empty());
    auto reply = f.sent[1].decodePayload<companion::ScreenTextResponse>();
    ASSERT_TRUE(reply.ok());
    // "Total" lies at y 100 and "Pay" at y 300, so the text follows the position on screen and not
    // the order in which the views were added.
    EXPECT_EQ(reply->lines, (std::vector<std::string>{"Total", "Pay"}));
}

TEST(ProbeCommandHandler, SnapshotFramesAreWholePointsTruncated) {
    Fixture f;
    auto window = f.app.addWindow(true);
    // With interaction off for the window, the reply holds just the label and the button, which
    // the count below relies on.
    window->setUserInteractionEnabled(false);
    // The numbers are cut towards zero: -3.7 becomes -3, where rounding down would give -4, and
    // 20.99 becomes 20, where rounding to the nearest would give 21.
    auto field = simkit::Label::create("Name", {-3.7, 10.9, 100.5, 20.99});
    field->setAccessibilityIdentifier("name-label");
    window->addSubview(field);
    auto unnamed = simkit::Button::create("", {0, 50, 44, 44});
    window->addSubview(unnamed);
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandRequestSnapshot));

    ASSERT_EQ(f.sent.size(), 1u);
    auto reply = f.sent[0].decodePayload<companion::SnapshotResponse>();
    ASSERT_TRUE(reply.ok());
    ASSERT_EQ(reply->elements.size(), 2u);
    const auto& named = reply->elements[0];
    EXPECT_EQ(named.label, "Name");
    EXPECT_EQ(named.identifier, "name-label");
    EXPECT_EQ(named.type, "Label");
    EXPECT_EQ((std::vector<std::int64_t>{named.x, named.y, named.width, named.height}),
              (std::vector<std::int64_t>{-3, 10, 100, 20}));
    EXPECT_FALSE(named.interactive);
    // An empty title is sent as no label at all, so a receiver need not tell an empty text from an
    // absent one.
    EXPECT_FALSE(reply->elements[1].label.has_value());
    EXPECT_TRUE(reply->elements[1].interactive);
}

TEST(ProbeCommandHandler, ScreenshotIsThePngOfTheKeyWindowAtTheScreensScale) {
    Fixture f;
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandRequestScreenshot));
    EXPECT_TRUE(f.sent.empty());  // no key window: no reply

    auto window = f.app.addWindow(true);
    auto banner = simkit::View::create({0, 0, 390, 100});
    banner->setBackgroundColor(simkit::Color{1, 0, 0, 1});
    window->addSubview(banner);
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandRequestScreenshot));

    ASSERT_EQ(f.sent.size(), 1u);
    auto reply = f.sent[0].decodePayload<companion::ScreenshotResponse>();
    ASSERT_TRUE(reply.ok());
    // Undoes both layers, base64 and then PNG, so the check is made on real pixels and not on the
    // form of the text.
    auto bytes = base64Decode(reply->base64PNG);
    ASSERT_TRUE(bytes.has_value());
    auto image = simkit::decodePng(*bytes);
    ASSERT_TRUE(image.ok());
    // The image is measured in pixels: 390 by 844 points at a scale of 2 gives 780 by 1688.
    EXPECT_EQ(image->width, 780);
    EXPECT_EQ(image->height, 1688);
    // Pixel 10,10 is point 5,5, well inside the red banner that covers the top 100 points.
    EXPECT_EQ(image->pixel(10, 10), (simkit::Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace tessik::probe
