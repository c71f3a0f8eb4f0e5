#include "core/model/TestReportParser.h"

#include "common/Characters.h"
#include "core/model/AgentOutputProtocol.h"

#include <algorithm>

namespace varnel::TestReportParser {

namespace {

// The brace scan over a sequence of characters; `characterAt(i)` gives the i-th character.
class BraceScan {
public:
    // True when `character` closed the object.
    bool feed(std::string_view character) {
        if (escaped_) {
            escaped_ = false;
            return false;
        }
        if (character == "\\") {
            escaped_ = true;
        } else if (character == "\"") {
            inString_ = !inString_;
        } else if (inString_) {
            return false;
        } else if (character == "{") {
            ++depth_;
        } else if (character == "}" && depth_ > 0) {
            return --depth_ == 0;
        }
        return false;
    }

private:
    std::size_t depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<TestReport> decoded(std::string_view json) {
    auto report = TestReport::decode(json);
    if (!report) return std::nullopt;
    return std::move(*report);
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
    auto open = rest.find('{');
    if (open == std::string_view::npos) return std::nullopt;

    BraceScan scan;
    if (isAscii(rest)) {
        // Every byte is a character of its own (a CR LF pair holds no brace or quote).
        auto object = rest.substr(open);
        for (std::size_t i = 0; i < object.size(); ++i) {
            if (scan.feed(object.substr(i, 1))) return std::string(object.substr(0, i + 1));
        }
        return std::nullopt;
    }
    // A mark combined with a brace or quote makes another character, which does not count.
    std::optional<std::size_t> start;
    std::size_t offset = 0;
    for (const auto& character : tessik::splitCharacters(rest)) {
        offset += character.size();
        if (!start) {
            if (character != "{") continue;
            start = offset - 1;
        }
        if (scan.feed(character)) return std::string(rest.substr(*start, offset - *start));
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
    if (auto report = decoded(*finalReport->detail())) return report;
    return decodedAfterMarker(*finalReport->detail());
}

}  // namespace varnel::TestReportParser
