/*
 * Pins the arithmetic that sizes the device mockup, the picker cards and the draggable divider,
 * and the choices of app name, bundle id and dot colour. The functions take plain values and
 * return plain values, so the tests need no window or device. Screen heights follow from the
 * screen width times 2.16, with the frame's border added afterwards.
 */
#include "core/canvas/DeviceColumn.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(DeviceColumn, MockupOfWidth248) {
    // The frame takes 8 off the width and adds 8 to the height: 248 - 8 = 240, 240 * 2.16 = 518.4,
    // and 518.4 + 8 = 526.4.
    auto g = MockupGeometry::forWidth(248);
    EXPECT_DOUBLE_EQ(g.frameWidth, 248);
    EXPECT_DOUBLE_EQ(g.screenWidth, 240);
    EXPECT_DOUBLE_EQ(g.screenHeight, 518.4);
    EXPECT_DOUBLE_EQ(g.frameHeight, 526.4);
}

TEST(DeviceColumn, PickerCardsInANarrowAreaAreNeverBelow100) {
    double offered = DeviceColumn::pickerPhoneWidth(300, 700, 2);  // 300 / 2 - 50
    EXPECT_DOUBLE_EQ(offered, 100);
    // 200 / 3 - 50 is about 17, which the lower limit raises to 100.
    EXPECT_DOUBLE_EQ(CardGeometry::forWidth(DeviceColumn::pickerPhoneWidth(200, 700, 3)).phoneWidth, 100);
    // A card's border takes 6 in all, not 8: 160 - 6 = 154.
    auto card = CardGeometry::forWidth(160);
    EXPECT_DOUBLE_EQ(card.screenWidth, 154);
    EXPECT_DOUBLE_EQ(card.screenHeight, 154 * 2.16);
    EXPECT_DOUBLE_EQ(card.phoneHeight, 154 * 2.16 + 6);
    // One device is laid out as if there were two; a short area limits by height.
    EXPECT_DOUBLE_EQ(DeviceColumn::pickerPhoneWidth(1000, 2000, 1), 450);
    // The width alone would allow 1000 / 2 - 50 = 450; the height of 560 brings it down to 200.
    EXPECT_DOUBLE_EQ(DeviceColumn::pickerPhoneWidth(1000, 560, 2), 200);
}

TEST(DeviceColumn, BriefingMockupAndDividerLimits) {
    EXPECT_DOUBLE_EQ(DeviceColumn::briefingMockupWidth(1000, 1000), 280);
    EXPECT_DOUBLE_EQ(DeviceColumn::briefingMockupWidth(1000, 600), 210);
    // The drag is added to the starting width and the sum is held between 220 and 600: 380 + 500 =
    // 880 becomes 600, 380 - 500 = -120 becomes 220, and 380 + 20 = 400 stays.
    EXPECT_DOUBLE_EQ(DeviceColumn::dividerWidth(380, 500), 600);
    EXPECT_DOUBLE_EQ(DeviceColumn::dividerWidth(380, -500), 220);
    EXPECT_DOUBLE_EQ(DeviceColumn::dividerWidth(380, 20), 400);
}

TEST(DeviceColumn, CurrentAppName) {
    // Both entries share one id, to show that the first match gives the name.
    std::vector<Devices::InstalledApp> apps{{"com.example.shop", "SampleShop"}, {"com.example.shop", "Second"}};
    EXPECT_EQ(DeviceColumn::currentAppName("", apps), "Select app...");
    EXPECT_EQ(DeviceColumn::currentAppName("com.example.shop", apps), "SampleShop");
    // An id that is not in the list shows the part after its last dot; without a dot it shows
    // whole, and with a dot at the end nothing is left.
    EXPECT_EQ(DeviceColumn::currentAppName("com.example.notes", apps), "notes");
    EXPECT_EQ(DeviceColumn::currentAppName("plainname", {}), "plainname");
    EXPECT_EQ(DeviceColumn::currentAppName("com.example.", {}), "");
}

TEST(DeviceColumn, CurrentBundleIdFollowsTheDevicesKind) {
    DetectedDevice android{"emulator-5554", "Pixel", "Android", true, "", 0, 0};
    DetectedDevice simulator{"A1B2C3D4-0000-4000-8000-00000000000A", "iPhone", "iOS", false, "", 0, 0};
    EXPECT_EQ(DeviceColumn::currentBundleId(android, "ios.app", "and.pkg"), "and.pkg");
    EXPECT_EQ(DeviceColumn::currentBundleId(simulator, "ios.app", "and.pkg"), "ios.app");
    // With no device selected, the iOS id is the default.
    EXPECT_EQ(DeviceColumn::currentBundleId(std::nullopt, "ios.app", "and.pkg"), "ios.app");
}

TEST(DeviceColumn, DotColours) {
    EXPECT_EQ(DeviceColumn::testCaseDotColor(TCStatus::pass), DsColor::neonGreen);
    EXPECT_EQ(DeviceColumn::testCaseDotColor(TCStatus::fail), DsColor::neonRed);
    // A warning gets no colour of its own here: it looks the same as a case that has not run.
    for (auto status : {TCStatus::pending, TCStatus::running, TCStatus::warn, TCStatus::skip})
        EXPECT_EQ(DeviceColumn::testCaseDotColor(status), DsColor::textGhost);
}

}  // namespace
}  // namespace varnel
