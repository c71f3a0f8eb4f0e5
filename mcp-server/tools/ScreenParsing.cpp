/*
 * Takes apart the two textual screen descriptions by plain line and substring searches, not with
 * an HTML parser. Lines that don't fit the expected shape are skipped, and a result that can't be
 * found comes back as an unread, empty or missing value.
 */
#include "ScreenParsing.h"

#include "ToolText.h"

namespace tessik::mcp::tools {

namespace {

constexpr std::string_view kScreenPrefix = "Screen: ";
constexpr std::string_view kItemsPrefix = "Visible text (";
constexpr std::string_view kItemsSuffix = " items):";
constexpr std::string_view kItemIndent = "  ";
constexpr std::string_view kCenterAttribute = "center=\"";

}  // namespace

ScreenTextParts parseScreenText(std::string_view text) {
    // "Screen: <name>", "Visible text (<n> items):", then one indented line per text.
    ScreenTextParts parts;
    auto lines = splitLines(text);
    if (!lines.front().starts_with(kScreenPrefix)) return parts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Both the beginning and the end must fit; lines before this heading belong to the screen
        // name.
        if (!lines[i].starts_with(kItemsPrefix) || !lines[i].ends_with(kItemsSuffix)) continue;
        // A screen name may hold line feeds of its own.
        auto headingEnd = static_cast<std::size_t>(lines[i].data() - text.data()) - 1;
        // For "Screen: Home" the heading starts at offset 13, so `headingEnd` is 12 and the name
        // is the 4 characters from offset 8. The subtraction relies on the lines being views into
        // `text`.
        parts.screen = std::string(text.substr(kScreenPrefix.size(), headingEnd - kScreenPrefix.size()));
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view item = lines[j];
            // A line without the indent is kept whole, as an item of its own.
            if (item.starts_with(kItemIndent)) item.remove_prefix(kItemIndent.size());
            parts.items.emplace_back(item);
        }
        parts.read = true;
        return parts;
    }
    return parts;
}

std::vector<std::string> androidScreenLabels(std::string_view html) {
    std::vector<std::string> labels;
    for (auto line : splitLines(html)) {
        auto open = line.find('>');
        if (open == std::string_view::npos) continue;
        auto close = line.find("</", open + 1);
        // ">OK</" gives "OK"; "></" has no label and is skipped.
        if (close == std::string_view::npos || close == open + 1) continue;
        labels.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return labels;
}

std::optional<std::string> androidElementCenter(std::string_view html, std::string_view text) {
    std::string wanted = lowercased(text);
    for (auto line : splitLines(html)) {
        // The whole line is searched, attributes included, so a match need not be in the label.
        if (lowercased(line).find(wanted) == std::string::npos) continue;
        auto attribute = line.find(kCenterAttribute);
        // A matching line without a centre doesn't end the search; a later match may have one.
        if (attribute == std::string_view::npos) continue;
        auto start = attribute + kCenterAttribute.size();
        auto end = line.find('"', start);
        if (end == std::string_view::npos) continue;
        return std::string(line.substr(start, end - start));
    }
    return std::nullopt;
}

}  // namespace tessik::mcp::tools
