/*
 * Checks which animation the mockup's screen plays for the last item of the feed: a pulse at a
 * point, a scan, or none. ToolAnimationRule::detect reads the item's type, title and detail, and
 * scales a tap from the device's logical size to the size of the drawn screen. The table holds one
 * row for each way a match or a fallback can go, and two further tests cover a worked example and
 * an empty feed.
 */
#include "core/canvas/ToolAnimation.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Kind = ToolAnimation::Kind;

constexpr ScreenExtent kScreen248{240, 518.4};  // the screen of a mockup 248 wide

// The rows vary the measured size alone; the other fields stay fixed.
DetectedDevice device(double width, double height) {
    return {"A1B2C3D4-0000-4000-8000-00000000000A", "iPhone 15", "iOS 17.5", false, "iphone", width, height};
}

struct Case {
    const char* name;
    FeedItemType type;
    const char* title;
    std::optional<std::string> detail;
    std::optional<DetectedDevice> device;
    ToolAnimation expected;
};

ToolAnimation pulse(double x, double y) { return {Kind::pulse, {x, y}}; }
// Half of 240 x 518.4. A tap whose coordinates cannot be read and a swipe, even one with
// coordinates, both pulse here.
const ToolAnimation kCentre = pulse(120, 259.2);
const ToolAnimation kScan{Kind::scan, {}};
const ToolAnimation kNone{};

TEST(ToolAnimationRule, FirstMatchingRowWins) {
    // The tool's name stands between the @@ marks, then one argument follows on each line.
    const std::string tapDetail = "@@mcp__TessikMCP__tap@@\nx: 120\ny: 300";
    // Width and height fall back separately: with 0 x 600 the x is divided by 393 and the y by
    // 600, giving 300 / 600 * 518.4 = 259.2. Points beyond the screen are kept, so x 786 lands at
    // 480, twice the width drawn. Titles match in any case, names between the marks only in their
    // exact case.
    const Case cases[] = {
        {"tap mapped on the measured device", FeedItemType::toolCall, "tap", tapDetail, device(393, 852),
         pulse(120.0 / 393 * 240, 300.0 / 852 * 518.4)},
        {"no device: 393 x 852", FeedItemType::toolCall, "tap", tapDetail, std::nullopt,
         pulse(120.0 / 393 * 240, 300.0 / 852 * 518.4)},
        {"width 0 falls back, a measured height stays", FeedItemType::toolCall, "tap", tapDetail, device(0, 600),
         pulse(120.0 / 393 * 240, 300.0 / 600 * 518.4)},
        {"a negative x is no number", FeedItemType::toolCall, "tap", "@@tap@@\nx: -5\ny: 300", std::nullopt, kCentre},
        {"no y", FeedItemType::toolCall, "tap", "@@tap@@\nx: 120", std::nullopt, kCentre},
        {"two dots are no number", FeedItemType::toolCall, "tap", "@@tap@@\nx: 1.2.3\ny: 4", std::nullopt, kCentre},
        {"not clamped", FeedItemType::toolCall, "tap", "@@tap@@\nx: 786\ny: 0", std::nullopt, pulse(480, 0)},
        {"a title with tap and no marker", FeedItemType::toolCall, "Tapping", std::nullopt, std::nullopt, kCentre},
        {"swipe by name", FeedItemType::toolCall, "mcp__x__swipe", "@@swipe@@\nx1: 10\ny1: 20", std::nullopt, kCentre},
        {"swip in any case", FeedItemType::toolCall, "SWIPING up", std::nullopt, std::nullopt, kCentre},
        {"tessik_screen_text scans", FeedItemType::toolCall, "mcp__TessikMCP__tessik_screen_text",
         "@@mcp__TessikMCP__tessik_screen_text@@", std::nullopt, kScan},
        {"snapshot_ui scans", FeedItemType::toolCall, "ui", "@@snapshot_ui@@", std::nullopt, kScan},
        {"reading screen in the title", FeedItemType::toolCall, "Reading Screen layout", std::nullopt, std::nullopt, kScan},
        {"name tests are case-sensitive", FeedItemType::toolCall, "x", "@@Screen_Text@@", std::nullopt, kNone},
        {"nothing matches", FeedItemType::toolCall, "type_text", "@@type_text@@\ntext: hi", std::nullopt, kNone},
        {"a result last does nothing", FeedItemType::toolResult, "tap", tapDetail, std::nullopt, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedItem item(c.type, c.title, c.detail);
        auto got = ToolAnimationRule::detect(&item, kScreen248, c.device);
        EXPECT_EQ(got.kind, c.expected.kind);
        // Compared with a tolerance because the order of multiplying and dividing can change the
        // last digits. For a scan or none, the point expected is the default one.
        EXPECT_NEAR(got.point.x, c.expected.point.x, 1e-9);
        EXPECT_NEAR(got.point.y, c.expected.point.y, 1e-9);
    }
}

TEST(ToolAnimationRule, TheTapOfTheExampleLandsAtItsPoint) {
    FeedItem item(FeedItemType::toolCall, "mcp__TessikMCP__tap", "@@mcp__TessikMCP__tap@@\nx: 120\ny: 300");
    auto got = ToolAnimationRule::detect(&item, kScreen248, device(393, 852));
    // 120 / 393 * 240 is 73.2824 and 300 / 852 * 518.4 is 182.5352; the tolerance allows for the
    // rounding to two decimals.
    EXPECT_NEAR(got.point.x, 73.28, 0.005);
    EXPECT_NEAR(got.point.y, 182.54, 0.005);
}

TEST(ToolAnimationRule, AnEmptyFeedDoesNothing) {
    // A null item stands for a feed with no last entry.
    EXPECT_EQ(ToolAnimationRule::detect(nullptr, kScreen248, std::nullopt), kNone);
}

}  // namespace
}  // namespace varnel
