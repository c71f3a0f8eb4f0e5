/*
 * Maps catalogue entries to and from JSON and derives the server name that an installation uses.
 * The shipped catalogue text is decoded into a vector of entries through fromJson, which reads
 * each category as a Category. Category's two conversions share one table of texts, so what
 * rawValue writes, fromRawValue reads back.
 */
#include "core/mcp/MCPPlugin.h"

#include "resources/PluginCatalogue.h"

#include <algorithm>
#include <cctype>

namespace varnel {
namespace {

// Indexed by Category::Value, so the order must follow the enum: devtools is 4 and yields "Dev
// Tools".
constexpr std::array<std::string_view, 7> kRawTexts = {"Testing",   "Database",     "API",   "Design",
                                                       "Dev Tools", "Productivity", "Custom"};

}  // namespace

std::string_view MCPPlugin::Category::rawValue() const { return kRawTexts[value]; }

// The match is exact and case-sensitive: "api" gives nothing, "API" gives api.
std::optional<MCPPlugin::Category> MCPPlugin::Category::fromRawValue(std::string_view text) {
    for (auto value : kAll) {
        if (kRawTexts[value] == text) return Category{value};
    }
    return std::nullopt;
}

std::string MCPPlugin::serverName() const {
    std::string result = name;
    // "My Server" becomes "my-server". The cast to unsigned char is needed because tolower is
    // undefined for negative char values, which UTF-8 bytes can be.
    for (char& c : result) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

MCPPlugin MCPPlugin::fromJson(const tessik::json::ObjectReader& reader) {
    // The values fill the members by position, so their order must follow the declarations in
    // MCPPlugin; two swapped strings would still compile.
    return MCPPlugin{reader.required<std::string>("id"),
                     reader.required<std::string>("name"),
                     reader.required<std::string>("description"),
                     reader.required<std::string>("author"),
                     reader.required<Category>("category"),
                     reader.required<std::string>("installCommand"),
                     reader.required<std::string>("transport"),
                     reader.required<std::string>("icon"),
                     reader.optional<std::string>("url"),
                     reader.required<bool>("isInstalled")};
}

void MCPPlugin::toJson(tessik::json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("description", description)
        .field("author", author)
        .field("category", category)
        .field("installCommand", installCommand)
        .field("transport", transport)
        .field("icon", icon)
        .field("url", url)
        .field("isInstalled", isInstalled);
}

std::vector<MCPPlugin> builtInPluginCatalogue() {
    auto decoded = tessik::json::decodeText<std::vector<MCPPlugin>>(PluginCatalogue::kCatalogue);
    // A text that does not decode gives an empty list, not an error.
    return decoded ? std::move(*decoded) : std::vector<MCPPlugin>{};
}

}  // namespace varnel
