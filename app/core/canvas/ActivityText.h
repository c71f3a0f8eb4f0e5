#pragma once

// What the agent is doing, in words, from a tool item's title: the live phase's activity
// line, the phone's action label and the activity log's chips all read it.

#include <string>
#include <string_view>

namespace varnel::ActivityText {

// A known tool name gives its activity ("tap": "Tapping element"); any other title has
// its underscores turned into spaces and is cut to 30 characters.
std::string friendlyAction(std::string_view title);

}  // namespace varnel::ActivityText
