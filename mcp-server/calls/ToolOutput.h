#pragma once

#include "common/JsonCoding.h"

#include <optional>
#include <string>

namespace tessik::mcp {

// What a tool answers: always a text, and for the screenshot tools a PNG image.
struct ToolOutput {
    std::string text;
    std::optional<std::string> imageBase64;  // PNG bytes as standard Base64

    // The result of tools/call: {"content": [text item, image item when there is one]}.
    // An empty image is left out rather than sent empty.
    json::Json content() const;

    bool operator==(const ToolOutput&) const = default;
};

}  // namespace tessik::mcp
