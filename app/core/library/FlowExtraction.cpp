// The clean-path block the agent writes at the end of its report, read back as a flow.
#include "core/library/TestLibrary.h"

#include "core/model/AgentOutputProtocol.h"
#include "common/Text.h"

#include <charconv>
#include <cctype>

namespace varnel {

namespace {

// The text from after `open` up to the next `close`; none when either is missing.
std::optional<std::string> between(std::string_view line, std::string_view open, char close) {
    auto at = line.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    auto start = at + open.size();
    // Searching from after the opening text matters for label: "Log in", where the opener itself
    // ends in a quote that would otherwise be taken for the closing one.
    auto end = line.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(start, end - start));
}

// A run of digits and points at the start of `text` as a number.
std::optional<double> leadingNumber(std::string_view text) {
    std::size_t length = 0;
    // Signs are not part of the run, so "-5" gives no number, while "195pt" gives 195.
    while (length < text.size() && (std::isdigit(static_cast<unsigned char>(text[length])) || text[length] == '.'))
        ++length;
    if (length == 0) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + length, value);
    // The scan accepts several points but the conversion stops at the second: "1.2.3" is read only
    // up to "1.2" and is refused rather than cut short.
    if (error != std::errc() || end != text.data() + length) return std::nullopt;
    return value;
}

// "x: 195" or "x:195".
std::optional<double> namedNumber(std::string_view line, std::string_view name) {
    auto at = line.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = line.substr(at + name.size());
    // With nothing but spaces after the name the search returns npos, and substr would throw on
    // it; the minimum turns that into an empty rest and so no number.
    return leadingNumber(rest.substr(std::min(rest.find_first_not_of(' '), rest.size())));
}

// Reads a step in either of two notations: named fields (label, x:, y:) or call arguments such as
// tap(195,283). A line mentioning both words counts as a swipe, and a line with neither gives
// nothing, which extractFlow skips.
std::optional<RecordedFlow::FlowStep> readStep(std::string_view line) {
    bool swipe = line.find("swipe") != std::string_view::npos;
    if (!swipe && line.find("tap") == std::string_view::npos) return std::nullopt;
    RecordedFlow::FlowStep step;
    step.action = swipe ? "swipe" : "tap";
    step.label = between(line, "label: \"", '"');
    if (!step.label) step.label = between(line, "label:\"", '"');
    auto x = namedNumber(line, "x:");
    auto y = namedNumber(line, "y:");
    auto call = line.find(swipe ? "swipe(" : "tap(");
    auto callEnd = call == std::string_view::npos ? call : line.find(')', call);
    // The arguments are read only when no named field was found, so tap(x: 195, y: 283) keeps the
    // values already taken from its names.
    if (callEnd != std::string_view::npos && !x && !y && !step.label) {
        // For tap(195,283) this is "195,283", split below at the comma into 195 and 283.
        auto arguments = line.substr(line.find('(', call) + 1, callEnd - line.find('(', call) - 1);
        auto comma = arguments.find(',');
        if (comma != std::string_view::npos) {
            // tap(195,283)
            x = leadingNumber(tessik::trimmedSpacesAndTabs(arguments.substr(0, comma)));
            y = leadingNumber(tessik::trimmedSpacesAndTabs(arguments.substr(comma + 1)));
        } else if (swipe && !tessik::trimmedSpacesAndTabs(arguments).empty()) {
            // swipe(up)
            step.extra = tessik::json::StringMap{{"direction", std::string(tessik::trimmedSpacesAndTabs(arguments))}};
        }
    }
    // Half a pair is no position: with only x or only y readable the step has no coordinates.
    if (x && y) step.coordinates = RecordedFlow::FlowStep::Coords{*x, *y};
    // An explicit [screen: Home] wins; otherwise the first brackets after the call count, so
    // tap(195,283) [Home] also gives Home.
    if (auto screen = between(line, "[screen: ", ']'))
        step.screen = *screen;
    else if (callEnd != std::string_view::npos)
        step.screen = between(line.substr(callEnd), "[", ']').value_or("");
    return step;
}

}  // namespace

std::optional<RecordedFlow> TestLibrary::extractFlow(const std::vector<FeedItem>& items) {
    const auto marker = AgentOutputProtocol::kCleanPathMarker;
    std::string_view text;
    // Walks from the newest item back, so the latest complete or agent text holding the marker is
    // the one used.
    for (auto item = items.rbegin(); item != items.rend() && text.empty(); ++item) {
        bool readable = item->type() == FeedItemType::complete || item->type() == FeedItemType::agentText;
        if (readable && item->detail() && item->detail()->find(marker) != std::string::npos)
            text = *item->detail();
    }
    if (text.empty()) return std::nullopt;
    auto rest = text.substr(text.find(marker) + marker.size());

    RecordedFlow flow;
    // The marker stands on its own line, perhaps followed by an opening fence: blank lines
    // and one fence before the first step are skipped.
    bool fenceSkipped = false;
    std::size_t start = 0;
    // The last line sets start to one past the size, which ends the loop even when the text has no
    // final line feed.
    while (start <= rest.size()) {
        auto end = std::min(rest.find('\n', start), rest.size());
        auto line = tessik::trimmedSpacesAndTabs(rest.substr(start, end - start));
        start = end + 1;
        if (flow.steps.empty() && line.empty()) continue;
        if (flow.steps.empty() && !fenceSkipped && line.starts_with("```")) {
            fenceSkipped = true;
            continue;
        }
        // Once a step is read, a blank line ends the block; a bold heading or a fence after the
        // skipped one ends it even earlier. Other lines that are no step are passed over.
        if (line.empty() || line.starts_with("```") || line.starts_with("**")) break;
        if (auto step = readStep(line)) flow.steps.push_back(std::move(*step));
    }
    if (flow.steps.empty()) return std::nullopt;
    // This is the time of extraction, not a time taken from the report.
    flow.recordedAt = tessik::Date::now();
    return flow;
}

}  // namespace varnel
