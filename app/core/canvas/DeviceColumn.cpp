/*
 * Computes the sizes, app names and dot colours of the device column from plain arguments, keeping
 * no state.
 */
#include "core/canvas/DeviceColumn.h"

#include <algorithm>

namespace varnel {

// A width of 380 gives a screen of 372 x 803.52 in a frame 811.52 high.
MockupGeometry MockupGeometry::forWidth(double width) {
    double screenWidth = width - 8;
    double screenHeight = screenWidth * 2.16;
    return {width, screenHeight + 8, screenWidth, screenHeight};
}

CardGeometry CardGeometry::forWidth(double phoneWidth) {
    double width = std::max(phoneWidth, kMinCardPhoneWidth);
    double screenWidth = width - 6;
    double screenHeight = screenWidth * 2.16;
    return {width, screenHeight + 6, screenWidth, screenHeight};
}

namespace DeviceColumn {

// Counting at least two columns avoids dividing by zero and keeps a single card from filling the
// row. For 1000 x 800 and three devices the width term, about 283, beats the height term, 296. A
// small area can give a tiny or negative width, which CardGeometry raises to its minimum.
double pickerPhoneWidth(double width, double height, std::size_t deviceCount) {
    double columns = static_cast<double>(std::max<std::size_t>(deviceCount, 2));
    return std::min(width / columns - 50, (height - 60) / 2.5);
}

double briefingMockupWidth(double width, double height) { return std::min(0.28 * width, 0.35 * height); }

// A drag of 300 from 380 would be 680 and stops at 600.
double dividerWidth(double dragStart, double translation) {
    return std::clamp(dragStart + translation, kMinPhonePanelWidth, kMaxPhonePanelWidth);
}

// Returns a reference to one of the two string arguments, so they must outlive its use.
const std::string& currentBundleId(const std::optional<DetectedDevice>& device, const std::string& bundleIdentifier,
                                   const std::string& androidPackageName) {
    return device && device->isAndroid ? androidPackageName : bundleIdentifier;
}

std::string currentAppName(const std::string& bundleId, const std::vector<Devices::InstalledApp>& apps) {
    if (bundleId.empty()) return "Select app...";
    auto listed = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleId == bundleId; });
    if (listed != apps.end()) return listed->displayName;
    // An unlisted "com.example.shop" shows as "shop".
    auto dot = bundleId.rfind('.');
    return dot == std::string::npos ? bundleId : bundleId.substr(dot + 1);
}

DsColor testCaseDotColor(TCStatus status) {
    switch (status) {
    case TCStatus::pass: return DsColor::neonGreen;
    case TCStatus::fail: return DsColor::neonRed;
    default: return DsColor::textGhost;
    }
}

}  // namespace DeviceColumn
}  // namespace varnel
