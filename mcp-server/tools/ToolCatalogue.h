#pragma once

#include "common/JsonCoding.h"

#include <initializer_list>
#include <string_view>

namespace tessik::mcp {

// One declared tool parameter. Every parameter is optional as far as the schema says;
// each tool decides what an absent argument means.
struct Parameter {
    enum Type { String, Number, Boolean };

    std::string_view name;
    Type type;
    std::string_view description;
};

// One tools/list descriptor: {"name", "description", "inputSchema": {"type": "object",
// "properties": {...}}}. No parameters give an empty "properties" object.
json::Json tool(std::string_view name, std::string_view description,
                std::initializer_list<Parameter> properties = {});

// The 36 tessik_* tools, in catalogue order. Constant.
const json::Json& toolDefinitions();
// The 14 device tools, in catalogue order; listed only while AXe is installed. Constant.
const json::Json& simulatorToolDefinitions();

}  // namespace tessik::mcp
