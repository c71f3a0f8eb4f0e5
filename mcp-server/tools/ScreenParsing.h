#pragma once

// Readers of the two screen descriptions the tools search: the probe client's screen-text
// answer and the Android UI dump as AndroidCapture renders it (one element per line).

#include "common/Lines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::mcp::tools {

using tessik::splitLines;

// A screen-text answer taken apart. `read` is false for any other answer (a time-out, no
// connection, an undecodable reply): it says why there is no screen.
struct ScreenTextParts {
    bool read = false;
    std::string screen;
    std::vector<std::string> items;  // the visible texts, without their indent or the headings
};
ScreenTextParts parseScreenText(std::string_view text);

// The label of each line that has one: the text between its first ">" and the next "</".
std::vector<std::string> androidScreenLabels(std::string_view html);
// The centre ("x,y") of the first line that holds `text` ignoring case and has one.
std::optional<std::string> androidElementCenter(std::string_view html, std::string_view text);

}  // namespace tessik::mcp::tools
