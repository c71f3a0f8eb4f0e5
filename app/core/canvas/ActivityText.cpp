/*
 * Puts a tool's title into words for display, by a fixed table first and by tidying the title
 * itself when the table has no entry, so a tool unknown here still gets a label.
 */
#include "core/canvas/ActivityText.h"

#include "common/Characters.h"

#include <algorithm>
#include <utility>

namespace varnel::ActivityText {

namespace {

constexpr std::pair<std::string_view, std::string_view> kActions[] = {
    {"screenshot", "Taking screenshot"},
    {"tap", "Tapping element"},
    {"swipe", "Swiping"},
    {"type_text", "Typing text"},
    {"button", "Pressing button"},
    {"tessik_screen_html", "Reading screen layout"},
    {"tessik_screen_text", "Reading screen text"},
    {"tessik_find_element", "Finding element"},
    {"tessik_get_network_logs", "Checking network"},
    {"tessik_assert_request", "Verifying API call"},
    {"tessik_check_event", "Checking event"},
    {"tessik_get_app_logs", "Reading logs"},
    {"tessik_get_value", "Reading value"},
};

}  // namespace

// The match is exact, including case: "tap" is found, but "Tap" is not and comes back as it is. A
// title such as "open_settings" becomes "open settings".
std::string friendlyAction(std::string_view title) {
    for (auto [name, action] : kActions) {
        if (title == name) return std::string(action);
    }
    std::string spaced(title);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return tessik::firstCharacters(spaced, 30);
}

}  // namespace varnel::ActivityText
