/*
 * Answers Android tool calls by taking arguments from the ToolCall, passing them to the Android
 * bridge and returning the text that comes back. Two handlers work further on the screen HTML:
 * they cut it into lines and pick out labels, or the centre of one element, by plain text search
 * instead of parsing. Adding a mock rule may also extend the arguments before they go on.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "bridges/AndroidCapture.h"
#include "tools/ToolRouter.h"

namespace tessik::mcp::tools {

namespace {

// The opening quote is part of the marker, so skipping its length lands on the first character of
// the value and the next quote ends it.
constexpr std::string_view kCenterAttribute = "center=\"";

// The views point into the caller's text, which must outlive them. There is always at least one
// line: empty text gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

std::string androidStatus(const ToolCall& call) { return call.android.status(); }

std::string androidNetworkLogs(const ToolCall& call) {
    return call.android.networkLogs(call.args.integer("limit").value_or(20), call.args.text("url_pattern"));
}

std::string androidRequestDetail(const ToolCall& call) {
    return call.android.requestDetail(call.args.text("request_id").value_or(""));
}

std::string androidAppLogs(const ToolCall& call) {
    return call.android.appLogs(call.args.integer("limit").value_or(20), call.args.text("level"));
}

std::string androidAssertRequest(const ToolCall& call) {
    return call.android.assertRequest(call.args.text("url_pattern").value_or(""), call.args.text("method"));
}

std::string androidScreenHTML(const ToolCall& call) { return call.android.screenHTML(call.androidSerial); }

std::string androidScreenText(const ToolCall& call) {
    // Kept in a named local because the lines below are views into it.
    std::string html = call.android.screenHTML(call.androidSerial);
    std::vector<std::string> labels;
    for (auto line : linesOf(html)) {
        auto open = line.find('>');
        if (open == std::string_view::npos) continue;
        auto close = line.find("</", open + 1);
        // Skips a line without a closing tag and one with nothing between the tags. From "<p>Sign
        // in</p>", open is 2 and close is 10, so the seven characters from 3 on, "Sign in", become
        // the label.
        if (close == std::string_view::npos || close == open + 1) continue;
        labels.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return joinLines(labels);
}

std::string androidFindElement(const ToolCall& call) {
    auto text = call.args.text("text").value_or("");
    std::string html = call.android.screenHTML(call.androidSerial);
    std::string wanted = lowercased(text);
    for (auto line : linesOf(html)) {
        // The whole line is searched, tags and attributes included, not just the visible text.
        if (lowercased(line).find(wanted) == std::string::npos) continue;
        auto attribute = line.find(kCenterAttribute);
        // A matching line without a centre does not end the search; a later line may have one. A
        // line with center="120,340" yields "at center=(120,340)".
        if (attribute == std::string_view::npos) continue;
        auto start = attribute + kCenterAttribute.size();
        auto end = line.find('"', start);
        if (end == std::string_view::npos) continue;
        return "Found: " + text + " at center=(" + std::string(line.substr(start, end - start)) + ")";
    }
    return "Element not found: " + text;
}

std::string androidUserDefaults(const ToolCall& call) { return call.android.readPrefs(call.args.text("filter")); }

std::string androidAddMockRule(const ToolCall& call) {
    // The rule's identity is chosen here so that the answer can name it for removal.
    json::Json arguments = call.args.json();
    auto ruleId = call.args.text("rule_id");
    if (!ruleId) {
        ruleId = "mock-" + Uuid::random().toString();
        arguments["rule_id"] = *ruleId;
    }
    std::string answer = call.android.addMockRule(arguments);
    // Success is recognised by the bridge's wording, so this prefix must change together with it.
    // Other answers go back as they are, without an id line.
    if (!answer.starts_with("Mock rule added:")) return answer;
    return joinLines({answer, "Rule id: " + *ruleId});
}

std::string androidRemoveMockRule(const ToolCall& call) {
    return call.android.removeMockRule(call.args.text("rule_id").value_or(""));
}

std::string notInThisBuild(const ToolCall& call) { return ToolRouter::unavailableText(std::string(call.tool)); }

}  // namespace tessik::mcp::tools
