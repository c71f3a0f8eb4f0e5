#pragma once

// Feed items shaped as the runners write them, for tests of the views that read the feed:
// tool items titled with the runner's activity text and carrying the raw tool name in the
// "@@name@@" head of their detail, the session item, and the final report item.

#include "core/model/FeedItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace varnel::testing::FeedFixtures {

inline constexpr char kSampleReportJson[] =
    R"({"status":"pass","summary":"Sign-in works","steps":[{"description":"TC1: Sign in","status":"pass"}]})";

FeedItem session(const std::string& sessionId);
FeedItem thinking();
FeedItem agentText(const std::string& text);
// A call with its input fields as "name: value" lines, in the order given.
FeedItem toolCall(std::string_view toolName, const std::vector<std::pair<std::string, std::string>>& input = {});
FeedItem toolResult(std::string_view toolName, std::string_view status, std::string_view result);
FeedItem error(const std::string& title, const std::string& detail);
// "Final Report": the Markdown, then "REPORT_JSON:" and the object on its own line, then
// an empty lessons block.
FeedItem finalReport(const std::string& markdown, const std::string& reportJson = kSampleReportJson);

// A short finished run: session, thinking, text, a tap and its result, the final report.
std::vector<FeedItem> finishedRun(const std::string& sessionId = "session-1",
                                  const std::string& reportJson = kSampleReportJson);

}  // namespace varnel::testing::FeedFixtures
