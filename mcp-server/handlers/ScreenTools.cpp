/*
 * Answers screen questions by asking the connected app through the client, with waits taken from
 * the ToolCall. Several handlers return the client's text unchanged. Looking up a value goes
 * through readScreen, which turns the screen-text reply into a name and a list of items and marks
 * whether that worked. Callers must look at that mark before they use the items.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"

namespace tessik::mcp::tools {

namespace {

// These pieces must match the wording of the client's screen-text reply; if they differ,
// readScreen reports the screen as unread.
constexpr std::string_view kScreenPrefix = "Screen: ";
constexpr std::string_view kItemsPrefix = "Visible text (";
constexpr std::string_view kItemsSuffix = " items):";
constexpr std::string_view kItemIndent = "  ";

// Returns at least one line, even for empty text, which readScreen relies on when it takes the
// front line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

// The raw text is filled in whatever happens, so a caller can show it as the reason when read
// stays false. The name and items are set only once both headings have been found.
ScreenReading readScreen(const ToolCall& call) {
    ScreenReading reading;
    reading.text = call.client.requestScreenText(call.waits.request);
    // A reply reads "Screen: <name>", "Visible text (<n> items):", then one indented line per
    // text; any other answer (time-out, no connection, undecodable reply) says why there is none.
    auto lines = splitLines(reading.text);
    if (!lines.front().starts_with(kScreenPrefix)) return reading;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].starts_with(kItemsPrefix) || !lines[i].ends_with(kItemsSuffix)) continue;
        // The screen name may itself hold line feeds, so all lines before the items heading are
        // joined again and the prefix is cut once from the front.
        std::vector<std::string> nameLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i));
        reading.screen = joinLines(nameLines).substr(kScreenPrefix.size());
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view item = lines[j];
            // Removes one indent only, so further leading spaces belong to the text. The number in
            // the heading is not compared with the lines that follow.
            if (item.starts_with(kItemIndent)) item.remove_prefix(kItemIndent.size());
            reading.items.emplace_back(item);
        }
        reading.read = true;
        return reading;
    }
    return reading;
}

std::string findElement(const ToolCall& call) {
    return call.client.requestFindElement(call.args.text("text").value_or(""), call.args.boolean("exact").value_or(false),
                                          call.waits.request);
}

std::string screenText(const ToolCall& call) { return call.client.requestScreenText(call.waits.request); }

std::string screenHTML(const ToolCall& call) { return call.client.requestScreenHTML(call.waits.request); }

// Treats the item after the first match as the label's value. With the items "Balance" and "$40",
// the label "balance" gives "Found: Balance" and "Next: $40"; a match on the last item has no Next
// line.
std::string getValue(const ToolCall& call) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    auto label = call.args.text("text").value_or("");
    auto reading = readScreen(call);
    // Without a reply there is no screen to search: a time-out text is not a screen.
    if (!reading.read) return "FAIL: could not read screen text (" + reading.text + ")";
    const auto& items = reading.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!containsIgnoringCase(items[i], label)) continue;
        std::vector<std::string> lines{"Found: " + trimmedBlanks(items[i])};
        if (i + 1 < items.size()) lines.push_back("Next: " + trimmedBlanks(items[i + 1]));
        return joinLines(lines);
    }
    return "NOT FOUND: No element containing \"" + label + "\" on current screen";
}

std::string currentScreen(const ToolCall& call) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    // The reply, when it comes in time, updates the current screen; its text is not used.
    call.client.requestScreenText(call.waits.currentScreen);
    return "Current screen: " + call.client.currentScreen();
}

std::string screenshotText(const ToolCall& call) { return call.client.requestScreenshot(call.waits.screenshot).text; }

std::string perfSnapshot(const ToolCall& call) { return call.client.requestPerfSnapshot(call.waits.request); }

std::string accessibilityAudit(const ToolCall& call) { return call.client.requestAccessibilityAudit(call.waits.request); }

std::string webViewConsole(const ToolCall& call) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    // A missing level is passed on as absent, so choosing what that means is left to the client;
    // the limit falls back to 50.
    return call.client.requestWebViewConsole(call.args.text("level"), call.args.integer("limit").value_or(50),
                                             call.waits.request);
}

}  // namespace tessik::mcp::tools
