/*
 * Writes the recorded flows of the client's current state as text: a heading with the count, then
 * for each flow a title line, an optional description and its numbered steps. A step's optional
 * parts are appended only when present, while its action and screen are always written.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/QuotedText.h"

#include <fmt/format.h>

#include <cmath>

namespace tessik::mcp::tools {

using client::RecordedFlowData;

namespace {

std::string extraText(const json::StringMap& extra) {
    // An empty map that is present is still shown, as "[:]"; an absent one adds nothing to the
    // step line.
    if (extra.empty()) return "[:]";
    std::vector<std::string> pairs;
    for (const auto& [key, value] : extra) pairs.push_back(quotedLiteral(key) + ": " + quotedLiteral(value));
    return "[" + joined(pairs, ", ") + "]";
}

// A coordinate cut toward zero, or none when it is no usable number.
std::optional<std::int64_t> wholeCoordinate(double value) {
    double whole = std::trunc(value);
    // Converting a double outside the 64-bit range is undefined in C++, so NaN, infinities and
    // huge values are turned away before the cast. The bound 9.2e18 lies just under 2^63, about
    // 9.223e18. In range, 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::string stepLine(std::size_t number, const RecordedFlowData::FlowStepData& step) {
    std::string line = fmt::format("  {}. {}", number, step.action);
    if (step.label) line += " \"" + *step.label + "\"";
    if (step.startCoordinates) {
        auto x = wholeCoordinate(step.startCoordinates->x);
        auto y = wholeCoordinate(step.startCoordinates->y);
        // A point that is no number is left out rather than written as one.
        if (x && y) line += fmt::format(" at ({},{})", *x, *y);
    }
    if (step.text) line += " text=\"" + *step.text + "\"";
    if (step.extra) line += " " + extraText(*step.extra);
    return line + " [screen: " + step.screen + "]";
}

}  // namespace

std::string recordedFlows(const ToolCall& call) {
    auto flows = call.client.state().recordedFlows;
    if (flows.empty())
        return "No recorded flows. Record a flow in Tessik by tapping the record button on the floating bubble.";
    std::vector<std::string> lines{fmt::format("Recorded Flows ({}):", flows.size())};
    for (const auto& flow : flows) {
        lines.emplace_back();
        lines.push_back(fmt::format("[{}] {} ({} steps)", shortId(flow.id), flow.name, flow.steps.size()));
        if (flow.description && !flow.description->empty()) lines.push_back("  Description: " + *flow.description);
        // Steps are numbered from 1 for the reader, though the index starts at 0.
        for (std::size_t i = 0; i < flow.steps.size(); ++i) lines.push_back(stepLine(i + 1, flow.steps[i]));
    }
    return joinLines(lines);
}

}  // namespace tessik::mcp::tools
