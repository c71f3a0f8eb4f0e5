#pragma once

// What the phone mockup shows for the newest feed item: nothing, a pulse at a point of the
// mockup's screen, or the scan line. The tool's raw name is read from the "@@" head of the
// item's detail, its tap point from the "x: " and "y: " lines.

#include "core/devices/DetectedDevice.h"
#include "core/model/FeedItem.h"

#include <optional>

namespace varnel {

// Logical size of the device when it was not measured, per axis.
inline constexpr double kFallbackDeviceWidth = 393;
inline constexpr double kFallbackDeviceHeight = 852;

struct CanvasPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

struct ScreenExtent {
    double width = 0;
    double height = 0;
};

struct ToolAnimation {
    enum class Kind { none, pulse, scan };
    Kind kind = Kind::none;
    CanvasPoint point;  // for a pulse, in mockup-screen points (origin top-left, not clamped)
    bool operator==(const ToolAnimation&) const = default;
};

namespace ToolAnimationRule {

// Only the last item counts, and only a tool call. A tap maps its "x: "/"y: " point from the
// device's logical size to `screen`; a tap without both numbers and a swipe pulse at the
// centre; reading the screen scans.
ToolAnimation detect(const FeedItem* lastItem, ScreenExtent screen, const std::optional<DetectedDevice>& device);

}  // namespace ToolAnimationRule
}  // namespace varnel
