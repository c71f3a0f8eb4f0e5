#pragma once

// A device a test can run on: a booted simulator or an Android device ready in adb, with
// its logical screen size (0 x 0: not measured; simulators in points, Android in pixels).

#include <string>

namespace varnel {

inline constexpr char kSimulatorIcon[] = "iphone";
inline constexpr char kAndroidIcon[] = "antenna.radiowaves.left.and.right";
inline constexpr char kAndroidPlatform[] = "Android";

struct DetectedDevice {
    std::string id;  // the simulator's UDID or the adb serial
    std::string name;
    std::string platform;
    bool isAndroid = false;
    std::string icon;
    double logicalWidth = 0;
    double logicalHeight = 0;

    bool isMeasured() const { return logicalWidth != 0 || logicalHeight != 0; }
    bool operator==(const DetectedDevice&) const = default;
};

}  // namespace varnel
