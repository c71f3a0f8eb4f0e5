/*
 * Turns a tool's text and optional image into a JSON content list.
 */
#include "calls/ToolOutput.h"

namespace tessik::mcp {

json::Json ToolOutput::content() const {
    json::Json items = json::Json::array();
    // Added even when the text is empty, so the list is never empty.
    items.push_back({{"type", "text"}, {"text", text}});
    if (imageBase64 && !imageBase64->empty())
        items.push_back({{"type", "image"}, {"data", *imageBase64}, {"mimeType", "image/png"}});
    return {{"content", std::move(items)}};
}

}  // namespace tessik::mcp
