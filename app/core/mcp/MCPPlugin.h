#pragma once

// One entry of the MCP plug-in catalogue: a ready-made server the user can add with one
// action. Decoding is strict: every key but "url" is required and the category must be
// one of the seven raw texts.

#include "common/JsonCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct MCPPlugin {
    struct Category {
        enum Value { testing, database, api, design, devtools, productivity, custom };
        static constexpr std::array kAll{testing, database, api, design, devtools, productivity, custom};

        Value value = custom;
        std::string_view rawValue() const;
        static std::optional<Category> fromRawValue(std::string_view text);
        bool operator==(const Category&) const = default;
    };

    std::string id;
    std::string name;
    std::string description;
    std::string author;
    Category category;
    std::string installCommand;
    std::string transport;
    std::string icon;
    std::optional<std::string> url;
    bool isInstalled = false;

    // The user MCP server an installation creates: the name lower-cased, spaces as "-".
    std::string serverName() const;

    bool operator==(const MCPPlugin&) const = default;
    static MCPPlugin fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

// The catalogue shipped with the application.
std::vector<MCPPlugin> builtInPluginCatalogue();

}  // namespace varnel
