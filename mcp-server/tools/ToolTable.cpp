/*
 * Finds tools by name and turns the tool rows into the JSON descriptors that tools/list answers.
 * Both kinds of row go through the same two templates, which rely on nothing but the members
 * `name`, `description` and `parameters`. A lookup scans the rows on each call, while each
 * descriptor list is built once and then shared by reference.
 */
#include "ToolTable.h"

#include <algorithm>

namespace tessik::mcp::tools {

namespace {

std::string_view typeName(Parameter::Type type) {
    switch (type) {
        case Parameter::String: return "string";
        case Parameter::Number:
        case Parameter::Integer: return "number";
        case Parameter::Boolean: return "boolean";
    }
    // Reached only by a value that is none of the enumerators. With no default in the switch, a
    // compiler can warn about a new enumerator left out.
    return "string";
}

// {"name", "description", "inputSchema": {"type": "object", "properties": {...}}}; no
// parameters give an empty "properties" object.
template <typename Tool>
json::Json descriptors(std::span<const Tool> tools) {
    json::Json list = json::Json::array();
    for (const Tool& tool : tools) {
        json::Json properties = json::Json::object();
        for (const auto& parameter : tool.parameters)
            properties[std::string(parameter.name)] = {{"type", typeName(parameter.type)},
                                                       {"description", parameter.description}};
        list.push_back({{"name", tool.name},
                        {"description", tool.description},
                        {"inputSchema", {{"type", "object"}, {"properties", std::move(properties)}}}});
    }
    return list;
}

template <typename Tool>
const Tool* find(std::span<const Tool> tools, std::string_view name) {
    auto found = std::find_if(tools.begin(), tools.end(), [name](const Tool& tool) { return tool.name == name; });
    // The pointer leads into the rows themselves, so it is valid only as long as they are.
    return found == tools.end() ? nullptr : &*found;
}

}  // namespace

const TessikTool* findTessikTool(std::string_view name) { return find(tessikTools(), name); }

const DeviceTool* findDeviceTool(std::string_view name) { return find(deviceTools(), name); }

const json::Json& tessikToolDescriptors() {
    // Built on the first call; if several threads make that call together, C++ lets one build the
    // list while the others wait.
    static const json::Json list = descriptors(tessikTools());
    return list;
}

const json::Json& deviceToolDescriptors() {
    static const json::Json list = descriptors(deviceTools());
    return list;
}

}  // namespace tessik::mcp::tools
