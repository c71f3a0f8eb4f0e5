/*
 * Turns raw feed titles and details into what single-item rows show. The setup functions look for
 * known fragments and answer with everyday words or a symbol name, with a fallback when nothing
 * matches. The generic row takes its look from the item's type and its detail from the text after
 * a tool marker.
 */
#include "core/feed/FeedRowText.h"

#include "core/agent/prompts/ToolActivity.h"
#include "common/Text.h"

#include <utility>

namespace varnel {

namespace {

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

}  // namespace

namespace SetupText {

// The match respects letter case and may sit anywhere in the title, and the answer replaces the
// whole title. The first hit wins: "Android Real Device" reads "Setting up device".
std::string friendlyTitle(std::string_view title) {
    constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
        {"Pre-warming", "Getting ready"},
        {"Launching claude", "Starting AI agent"},
        {kSessionIdTitle, "Session started"},
        {"Android", "Setting up device"},
        {"Real Device", "Connecting to device"},
    };
    for (auto [fragment, friendly] : kTitles) {
        if (contains(title, fragment)) return std::string(friendly);
    }
    return std::string(title);
}

// The checks run from top to bottom and the first hit returns, so their order is part of the
// result: a text naming both "Frida" and "bridge" reads "Preparing deep inspection...".
std::optional<std::string> friendlyDetail(const std::optional<std::string>& detail) {
    if (!detail) return std::nullopt;
    const std::string& text = *detail;
    if (contains(text, "Frida") || contains(text, "frida")) return "Preparing deep inspection...";
    if (contains(text, "bridge")) return "Connecting to app...";
    if (contains(text, "Probe")) return "Attaching to app...";
    if (contains(text, "DYLD_INSERT")) return "Launching app...";
    if (contains(text, "adb root")) return "Setting up device...";
    // Here the rest of the text is kept: "Simulator: X" becomes "Device: X".
    if (contains(text, "Simulator:")) return tessik::replacedAll(text, "Simulator:", "Device:");
    if (contains(text, "App already running")) return "App is ready";
    // "Mode: Android | Pixel" becomes "Pixel"; a mode text with neither prefix comes through
    // unchanged.
    if (contains(text, "Mode:"))
        return tessik::replacedAll(tessik::replacedAll(text, "Mode: Simulator Only | ", ""), "Mode: Android | ", "");
    if (contains(text, "probe pending") || contains(text, "without injection")) return "Launching app...";
    return text;
}

// "Pre-warming simulator..." gets "flame", not "iphone", because "warm" is tried first. New
// fragments must be lower case to match.
std::string iconForSetup(std::string_view title) {
    constexpr std::pair<std::string_view, std::string_view> kIcons[] = {
        {"warm", "flame"}, {"launch", "rocket"}, {"session", "link"}, {"setting", "iphone"}, {"simulator", "iphone"},
    };
    auto lowered = tessik::asciiLowercased(title);
    for (auto [fragment, icon] : kIcons) {
        if (contains(lowered, fragment)) return std::string(icon);
    }
    return "circle.dotted";
}

}  // namespace SetupText

namespace AgentRowText {

Look lookFor(FeedItemType type) {
    switch (type) {
    case FeedItemType::setup: return {DsColor::standardBlue, "gearshape.fill"};
    case FeedItemType::thinking: return {DsColor::standardPurple, "brain"};
    case FeedItemType::agentText: return {DsColor::standardGreen, "bubble.left.fill"};
    case FeedItemType::toolCall: return {DsColor::standardOrange, "wrench.and.screwdriver.fill"};
    case FeedItemType::toolResult: return {DsColor::standardSecondary, "arrow.turn.down.left"};
    case FeedItemType::screenshot: return {DsColor::standardPurple, "camera.fill"};
    case FeedItemType::error: return {DsColor::standardRed, "exclamationmark.triangle.fill"};
    case FeedItemType::complete: return {DsColor::standardGreen, "checkmark.circle.fill"};
    }
    return {DsColor::standardSecondary, "circle"};
}

// Trimming applies to what follows a marker; an unmarked detail is passed on as it is. The
// emptiness check comes last so that it also catches a marker with only blanks behind it.
std::optional<std::string> detailLine(const std::optional<std::string>& detail) {
    if (!detail) return std::nullopt;
    std::string_view text = *detail;
    if (ToolActivity::markedToolName(text)) text = tessik::trimmedSpacesAndTabs(ToolActivity::textAfterMarker(text));
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace AgentRowText

}  // namespace varnel
