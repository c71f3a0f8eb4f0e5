#pragma once

// Finding the agent's structured final report in a run's feed: the JSON object after
// "REPORT_JSON:" cut out of the text around it, then decoded strictly as a TestReport.

#include "core/model/FeedItem.h"
#include "core/model/TestReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::TestReportParser {

// How many of the newest items are searched for the marker.
inline constexpr std::size_t kNewestItemsSearched = 15;

// The balanced JSON object (braces included) that starts at the first "{" after the first
// `marker` in `text`; none when there is no marker, no brace or the braces never balance.
// Reads user-perceived characters: braces inside double-quoted strings do not count, a
// backslash hides the next character anywhere, and a brace, quote or backslash combined with
// a mark is another character. Scans bytes: linear in the text after the marker, and
// allocates only the object it returns, whatever the text holds.
std::optional<std::string> extractJSONAfterMarker(std::string_view marker, std::string_view text);

// The report of the feed: the newest of the last 15 details whose marked JSON decodes;
// failing that, the newest "Final Report" item, its whole detail decoded, then its marked
// JSON (so a report older than the last 15 items, as after a follow-up, is still found).
std::optional<TestReport> parseTestReport(const std::vector<FeedItem>& items);

}  // namespace varnel::TestReportParser
