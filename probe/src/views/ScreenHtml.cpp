/*
 * Renders scanned accessibility elements as one short HTML line each. For every element a tag is
 * chosen from its type and flags, its texts are cut and then escaped, and the pieces are joined
 * behind a shared id and centre fragment. Cutting comes before escaping throughout, so limits
 * count the characters of the original text and no entity is split.
 */
#include "views/ScreenHtml.h"

#include "views/WholePoints.h"

#include "common/Characters.h"

namespace tessik::probe {

namespace {

using Element = ProbeAccessibilityScanner::Element;

// Labels longer than this are cut to leave room for "...", values to their first part.
constexpr std::size_t kLabelCharacters = 60;
// 57 characters and the three dots make 60 again.
constexpr std::size_t kCutLabelCharacters = 57;
constexpr std::size_t kValueCharacters = 30;

std::string shownLabel(const std::string& label) {
    // A shorter result means something was cut: 60 characters pass whole, 61 become the first 57
    // plus "...".
    if (firstCharacters(label, kLabelCharacters).size() == label.size()) return escapeHtml(label);
    return escapeHtml(firstCharacters(label, kCutLabelCharacters) + "...");
}

// Starts with a space so that it can follow the id fragment directly. An absent value adds
// nothing, while an empty one still writes an empty attribute.
std::string valueAttribute(const Element& element) {
    if (!element.value) return {};
    return " v=\"" + escapeHtml(firstCharacters(*element.value, kValueCharacters)) + "\"";
}

enum class Tag { Button, Link, Image, Header, Input, Range, Nav, Paragraph, Span };

Tag tagFor(const Element& element) {
    // The type name decides first. The two flags matter just for types not named here, and a text
    // field that is also a button then becomes an input.
    const auto& type = element.type;
    if (type == "Button") return Tag::Button;
    if (type == "Link") return Tag::Link;
    if (type == "Image") return Tag::Image;
    if (type == "Header") return Tag::Header;
    if (type == "SearchField") return Tag::Input;
    if (type == "Slider") return Tag::Range;
    if (type == "TabBar") return Tag::Nav;
    if (type == "StaticText") return Tag::Paragraph;
    if (element.isTextField) return Tag::Input;
    if (element.isButton) return Tag::Button;
    return Tag::Span;
}

void appendLine(std::string& html, std::size_t position, const Element& element) {
    // The third element with its centre at 160.5, 412.9 gives 3 c="160,412". The id stays
    // unquoted, so the centre follows it as an attribute of its own.
    auto id = std::to_string(position) + " c=\"" + std::to_string(wholePoints(element.frame.midX())) + "," +
              std::to_string(wholePoints(element.frame.midY())) + "\"";
    // Already escaped, quotes included, so it fits both between tags and inside a quoted
    // attribute.
    auto label = shownLabel(element.label);
    switch (tagFor(element)) {
    case Tag::Button: html += "<button id=" + id + valueAttribute(element) + ">" + label + "</button>\n"; break;
    case Tag::Link: html += "<a id=" + id + ">" + label + "</a>\n"; break;
    case Tag::Image: html += "<img id=" + id + " alt=\"" + label + "\">\n"; break;
    case Tag::Header: html += "<h2 id=" + id + ">" + label + "</h2>\n"; break;
    case Tag::Input: html += "<input id=" + id + valueAttribute(element) + " placeholder=\"" + label + "\">\n"; break;
    case Tag::Range:
        html += "<input type=range id=" + id + valueAttribute(element) + " label=\"" + label + "\">\n";
        break;
    case Tag::Nav: html += "<nav id=" + id + ">" + label + "</nav>\n"; break;
    case Tag::Paragraph: html += "<p id=" + id + ">" + label + "</p>\n"; break;
    case Tag::Span: html += "<span id=" + id + ">" + label + "</span>\n"; break;
    }
}

}  // namespace

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass never rereads what it wrote. Bytes of multi-byte UTF-8 characters match no
    // case and are copied unchanged.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string screenHtml(std::string_view screenName, const std::vector<Element>& elements) {
    std::string html = "<html><title>" + escapeHtml(screenName) + "</title>\n";
    std::size_t position = 0;
    for (const auto& element : elements) appendLine(html, ++position, element);
    html += "</html>";
    return html;
}

}  // namespace tessik::probe
