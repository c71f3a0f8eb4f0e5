/*
 * Picks the animation to play for the last feed item: a pulse for taps and swipes, a scan for
 * screen reading, nothing otherwise. The tool name cut from the detail and the lowercased title
 * are both matched, and the first rule that fits wins, so taps are tried before swipes and swipes
 * before scans. Tap coordinates are scaled from the device's logical size to the given screen
 * extent.
 */
#include "core/canvas/ToolAnimation.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace varnel::ToolAnimationRule {
namespace {

constexpr std::string_view kNameMarker = "@@";

// The second piece of the detail split at "@@"; empty when there is no first marker.
std::string_view toolName(std::string_view detail) {
    auto first = detail.find(kNameMarker);
    if (first == std::string_view::npos) return {};
    // With "a@@tap@@b" this leaves "tap@@b", which is then cut to "tap"; without a second marker
    // the whole rest is the name.
    auto rest = detail.substr(first + kNameMarker.size());
    return rest.substr(0, rest.find(kNameMarker));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The digits and dots right after the first `marker`, as a number; none when the marker is
// missing or the run is not a number (a minus sign ends the run).
std::optional<double> numberAfter(std::string_view detail, std::string_view marker) {
    auto at = detail.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto start = at + marker.size();
    auto end = start;
    while (end < detail.size() && (std::isdigit(static_cast<unsigned char>(detail[end])) || detail[end] == '.')) ++end;
    if (end == start) return std::nullopt;
    double value = 0;
    auto [ptr, error] = std::from_chars(detail.data() + start, detail.data() + end, value);
    // The whole run must parse: "1.2.3" stops after 1.2 and gives none.
    if (error != std::errc() || ptr != detail.data() + end) return std::nullopt;
    return value;
}

ToolAnimation pulseAt(double x, double y) { return {ToolAnimation::Kind::pulse, {x, y}}; }

}  // namespace

ToolAnimation detect(const FeedItem* lastItem, ScreenExtent screen, const std::optional<DetectedDevice>& device) {
    if (!lastItem || lastItem->type() != FeedItemType::toolCall) return {};
    std::string_view detail = lastItem->detail() ? std::string_view(*lastItem->detail()) : std::string_view();
    auto name = toolName(detail);
    auto title = tessik::asciiLowercased(lastItem->title());
    auto centre = pulseAt(screen.width * 0.5, screen.height * 0.5);

    if (name == "tap" || endsWith(name, "_tap") || contains(title, "tap")) {
        auto x = numberAfter(detail, "x: ");
        auto y = numberAfter(detail, "y: ");
        if (!x || !y) return centre;
        // Each side falls back on its own, also for a device whose size is still 0.
        double deviceWidth = device && device->logicalWidth > 0 ? device->logicalWidth : kFallbackDeviceWidth;
        double deviceHeight = device && device->logicalHeight > 0 ? device->logicalHeight : kFallbackDeviceHeight;
        // An x of 100 on a device 400 wide, shown 200 wide, lands at 50.
        return pulseAt(*x / deviceWidth * screen.width, *y / deviceHeight * screen.height);
    }
    if (name == "swipe" || contains(title, "swip")) return centre;
    // The name is matched as written, so case counts here, unlike in the title. A scan carries no
    // position.
    for (std::string_view part : {"screen_html", "screen_text", "find_element", "snapshot_ui"})
        if (contains(name, part)) return {ToolAnimation::Kind::scan, {}};
    for (std::string_view part : {"reading screen", "finding element", "scanning"})
        if (contains(title, part)) return {ToolAnimation::Kind::scan, {}};
    return {};
}

}  // namespace varnel::ToolAnimationRule
