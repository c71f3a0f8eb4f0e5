#include "core/model/TestReportParser.h"

#include "common/Characters.h"
#include "core/model/AgentOutputProtocol.h"

#include <algorithm>

namespace varnel::TestReportParser {

namespace {

// The characters the scan counts, all ASCII: never a byte of a longer UTF-8 sequence.
bool isScanned(char c) { return c == '{' || c == '}' || c == '"' || c == '\\'; }

std::optional<TestReport> decoded(std::string_view json) {
    auto report = TestReport::decode(json);
    if (!report) return std::nullopt;
    return std::move(*report);
}

// Whether `text` may be one JSON object, as the JSON reader reads it: its first byte past a
// byte order mark and white space opens one. Spares the reader's buffers, sized to the whole
// text, for a final report in Markdown.
bool mayBeAnObject(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '{';
}

std::optional<TestReport> decodedAfterMarker(std::string_view text) {
    auto json = extractJSONAfterMarker(AgentOutputProtocol::kReportJSONMarker, text);
    return json ? decoded(*json) : std::nullopt;
}

}  // namespace

std::optional<std::string> extractJSONAfterMarker(std::string_view marker, std::string_view text) {
    if (marker.empty()) return std::nullopt;
    auto at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = text.substr(at + marker.size());
    // A brace, quote or backslash that a mark combines with is another character: it does not count.
    auto counts = [rest](std::size_t i) { return tessik::isCharacterOfItsOwn(rest, i); };

    auto open = rest.find('{');
    while (open != std::string_view::npos && !counts(open)) open = rest.find('{', open + 1);
    if (open == std::string_view::npos) return std::nullopt;
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < rest.size(); ++i) {
        char c = rest[i];
        if (!isScanned(c) || !counts(i)) continue;
        if (c == '\\') {
            ++i;  // hides the next character; where that is one the scan counts, it is one byte
        } else if (c == '"') {
            inString = !inString;
        } else if (!inString && c == '{') {
            ++depth;
        } else if (!inString && c == '}' && --depth == 0) {
            return std::string(rest.substr(open, i - open + 1));
        }
    }
    return std::nullopt;
}

std::optional<TestReport> parseTestReport(const std::vector<FeedItem>& items) {
    std::size_t searched = std::min(items.size(), kNewestItemsSearched);
    for (std::size_t i = 0; i < searched; ++i) {
        const auto& detail = items[items.size() - 1 - i].detail();
        if (!detail) continue;
        if (auto report = decodedAfterMarker(*detail)) return report;
    }
    auto finalReport = std::find_if(items.rbegin(), items.rend(), [](const FeedItem& item) {
        return item.type() == FeedItemType::complete && item.title() == kFinalReportTitle;
    });
    if (finalReport == items.rend() || !finalReport->detail()) return std::nullopt;
    if (mayBeAnObject(*finalReport->detail())) {
        if (auto report = decoded(*finalReport->detail())) return report;
    }
    return decodedAfterMarker(*finalReport->detail());
}

}  // namespace varnel::TestReportParser
