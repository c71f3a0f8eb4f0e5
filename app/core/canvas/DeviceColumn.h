#pragma once

// The device column's rules: the phone mockup's and the picker card's geometry, the app the
// strip names, and the colours of the test-case dots.

#include "core/devices/DetectedDevice.h"
#include "core/devices/AppleDevices.h"
#include "core/model/DsColor.h"
#include "core/model/LiveTestCase.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The mockup from its frame width W: a screen of (W - 8) x (W - 8) * 2.16 in a 4-point bezel.
struct MockupGeometry {
    double frameWidth = 0;
    double frameHeight = 0;
    double screenWidth = 0;
    double screenHeight = 0;
    static MockupGeometry forWidth(double width);
};

// A picker card's phone from the width offered: never narrower than 100, a screen of
// (W - 6) x (W - 6) * 2.16 in a 3-point bezel.
struct CardGeometry {
    double phoneWidth = 0;
    double phoneHeight = 0;
    double screenWidth = 0;
    double screenHeight = 0;
    static CardGeometry forWidth(double phoneWidth);
};

inline constexpr double kMinCardPhoneWidth = 100;
inline constexpr double kMinPhonePanelWidth = 220;
inline constexpr double kMaxPhonePanelWidth = 600;

namespace DeviceColumn {

// The width offered to each picker card in an area of `width` x `height`.
double pickerPhoneWidth(double width, double height, std::size_t deviceCount);
// The briefing's mockup width: the smaller of 0.28 of the width and 0.35 of the height.
double briefingMockupWidth(double width, double height);
// The divider's column width: the width when the drag began plus the drag, within 220...600.
double dividerWidth(double dragStart, double translation);

// The Android package name for an Android device, else the iOS bundle identifier.
const std::string& currentBundleId(const std::optional<DetectedDevice>& device, const std::string& bundleIdentifier,
                                   const std::string& androidPackageName);
// "Select app..." when no app is chosen; the listed app's name; else the identifier's last
// dotted piece.
std::string currentAppName(const std::string& bundleId, const std::vector<Devices::InstalledApp>& apps);

// Pass green, fail red, any other status ghost.
DsColor testCaseDotColor(TCStatus status);

}  // namespace DeviceColumn
}  // namespace varnel
