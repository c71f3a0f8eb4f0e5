#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"

namespace tessik::mcp::tools {

ScreenReading readScreen(const ToolCall& call) {
    auto text = call.client.requestScreenText(call.waits.request);
    auto parts = parseScreenText(text);
    return {std::move(text), std::move(parts)};
}

std::string findElement(const ToolCall& call) {
    return call.client.requestFindElement(call.args.text("text").value_or(""), call.args.boolean("exact").value_or(false),
                                          call.waits.request);
}

std::string screenText(const ToolCall& call) { return call.client.requestScreenText(call.waits.request); }

std::string screenHTML(const ToolCall& call) { return call.client.requestScreenHTML(call.waits.request); }

std::string getValue(const ToolCall& call) {
    auto label = call.args.text("text").value_or("");
    auto reading = readScreen(call);
    // Without a reply there is no screen to search: a time-out text is not a screen.
    if (!reading.parts.read) return "FAIL: could not read screen text (" + reading.text + ")";
    const auto& items = reading.parts.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!containsIgnoringCase(items[i], label)) continue;
        std::vector<std::string> lines{"Found: " + std::string(trimmedSpacesAndTabs(items[i]))};
        if (i + 1 < items.size()) lines.push_back("Next: " + std::string(trimmedSpacesAndTabs(items[i + 1])));
        return joinLines(lines);
    }
    return "NOT FOUND: No element containing \"" + label + "\" on current screen";
}

std::string currentScreen(const ToolCall& call) {
    // The reply, when it comes in time, updates the current screen; its text is not used.
    call.client.requestScreenText(call.waits.currentScreen);
    return "Current screen: " + call.client.currentScreen();
}

std::string screenshotText(const ToolCall& call) { return call.client.requestScreenshot(call.waits.screenshot).text; }

std::string perfSnapshot(const ToolCall& call) { return call.client.requestPerfSnapshot(call.waits.request); }

std::string accessibilityAudit(const ToolCall& call) { return call.client.requestAccessibilityAudit(call.waits.request); }

std::string webViewConsole(const ToolCall& call) {
    auto limit = call.args.integer("limit").value_or(50);
    // A limit that lists nothing must not read as an empty console.
    if (auto problem = limitProblem(limit)) return *problem;
    return call.client.requestWebViewConsole(call.args.text("level"), limit, call.waits.request);
}

}  // namespace tessik::mcp::tools
