/*
 * Builds feed items from plain arguments, shortening tool input and output and joining the report
 * text with its markers. Tool calls and results both take their title and detail from
 * ToolActivity, so these fixtures follow that code when it changes. finishedRun() strings the
 * single builders into one feed, in the order of a run.
 */
#include "varnel/testing/FeedFixtures.h"

#include "common/Characters.h"
#include "core/model/AgentOutputProtocol.h"
#include "core/agent/prompts/ToolActivity.h"

namespace varnel::testing::FeedFixtures {

FeedItem session(const std::string& sessionId) { return FeedItem(FeedItemType::setup, kSessionIdTitle, sessionId); }

FeedItem thinking() { return FeedItem(FeedItemType::thinking, "Thinking..."); }

FeedItem agentText(const std::string& text) { return FeedItem(FeedItemType::agentText, "Agent", text); }

FeedItem toolCall(std::string_view toolName, const std::vector<std::pair<std::string, std::string>>& input) {
    std::string lines;
    for (const auto& [key, value] : input) {
        // The newline goes between fields only: x=120 and y=340 give "x: 120", newline, "y: 340",
        // and no input gives an empty text.
        if (!lines.empty()) lines += '\n';
        // The limit of 80 holds for each value by itself; keys stay whole.
        lines += key + ": " + tessik::firstCharacters(value, 80);
    }
    return FeedItem(FeedItemType::toolCall, ToolActivity::friendlyToolName(toolName),
                    ToolActivity::markedDetail(toolName, lines));
}

FeedItem toolResult(std::string_view toolName, std::string_view status, std::string_view result) {
    // Only the result is cut; status "ok" with a short result gives "[ok] Tapped at (120, 340)".
    auto rest = "[" + std::string(status) + "] " + tessik::firstCharacters(result, 200);
    return FeedItem(FeedItemType::toolResult, ToolActivity::friendlyToolName(toolName),
                    ToolActivity::markedDetail(toolName, rest));
}

FeedItem error(const std::string& title, const std::string& detail) {
    return FeedItem(FeedItemType::error, title, detail);
}

FeedItem finalReport(const std::string& markdown, const std::string& reportJson) {
    // The JSON goes in unchecked, directly behind its marker, so a test may pass a malformed
    // report.
    auto text = markdown + "\n\n" + std::string(AgentOutputProtocol::kReportJSONMarker) + reportJson + "\n\n" +
                std::string(AgentOutputProtocol::kLessonsJSONMarker) + "[]";
    return FeedItem(FeedItemType::complete, kFinalReportTitle, text);
}

std::vector<FeedItem> finishedRun(const std::string& sessionId, const std::string& reportJson) {
    std::vector<FeedItem> items;
    items.push_back(session(sessionId));
    items.push_back(thinking());
    items.push_back(agentText("[STEP] TC1: Sign in"));
    items.push_back(toolCall("mcp__TessikMCP__tap", {{"x", "120"}, {"y", "340"}}));
    items.push_back(toolResult("mcp__TessikMCP__tap", "ok", "Tapped at (120, 340)"));
    items.push_back(finalReport("## Summary\nSign-in works.", reportJson));
    return items;
}

}  // namespace varnel::testing::FeedFixtures
