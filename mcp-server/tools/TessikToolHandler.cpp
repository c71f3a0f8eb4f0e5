#include "TessikToolHandler.h"

#include "ToolTable.h"
#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "common/ErrorLine.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace tessik::mcp {

namespace {

// A whole number given for an integer argument that does not fit 64 bits is refused
// rather than taken as absent or cut.
std::optional<std::string> outOfRange(const tools::TessikTool& tool, const Arguments& args) {
    for (const tools::Parameter& parameter : tool.parameters) {
        if (parameter.type != tools::Parameter::Integer) continue;
        std::string_view key = parameter.name;
        auto number = args.number(key);
        if (!number || args.integer(key)) continue;
        if (std::isfinite(*number) && std::trunc(*number) != *number) continue;  // a fraction counts as absent
        return "Error: " + std::string(key) + " is out of range";
    }
    return std::nullopt;
}

// The first statement of a not-connected text, without what the rest supposes of the app.
std::string_view notConnectedHeadline(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    return text.substr(0, text.find(" — "));
}

// Why no link is up, when the cause is known and is no absent app: the line after the
// not-connected headline, whose rest (what it supposes of the app) is then left out.
std::optional<std::string> knownCause(const client::TessikClient& client) {
    // Without discovery no app can be found, whatever it does: only that is said.
    if (auto failure = client.discoveryFailure()) return "Discovery failed: " + *failure;
    // A probe that serves as many clients as it may, or that ended the greeting, runs.
    if (client.isTurnedAway()) return "Busy: " + client.linkProblem();
    if (auto failure = client.greetingFailure()) return "Greeting failed: " + *failure;
    return std::nullopt;
}

}  // namespace

TessikToolHandler::TessikToolHandler(client::TessikClient& client, bridges::AndroidCapture& android,
                                     bridges::SimulatorBridge* simulator, tools::ToolWaits waits)
    : client_(client), android_(android), simulator_(simulator), waits_(waits) {}

std::string TessikToolHandler::call(const std::string& tool, const Arguments& args,
                                    const std::optional<std::string>& bundleId) {
    const tools::TessikTool* entry = tools::findTessikTool(tool);
    if (entry != nullptr && entry->overlay)
        client_.showOverlay(std::string(entry->overlay->category), std::string(entry->overlay->detail));
    std::string text;
    try {
        text = entry == nullptr ? "Unknown tool: " + tool : answer(*entry, tool, args, bundleId);
    } catch (const std::exception& error) {
        writeErrorLine(fmt::format("[tessik] {} failed: {}", tool, error.what()));
        text = "Error: " + tool + " failed unexpectedly";
    }
    // Once per call, whatever the answer; unpaired when calls overlap.
    if (client_.isConnected()) client_.sendRawCommand("command.hideOverlay", json::Json::object());
    return text;
}

std::string TessikToolHandler::answer(const tools::TessikTool& entry, const std::string& tool, const Arguments& args,
                                      const std::optional<std::string>& bundleId) {
    if (auto refused = outOfRange(entry, args)) return *refused;

    std::optional<std::string> serial;
    if (simulator_ != nullptr) serial = simulator_->defaults().androidSerial;
    tools::ToolCall call{tool, client_, android_, args, waits_, serial, bundleId, simulator_};
    // The capture file is read only when the tool has an Android answer and no serial decides.
    if (entry.android != nullptr && (serial || android_.isActive())) return entry.android(call);
    if (entry.needsProbe && !client_.isConnected()) {
        if (auto cause = knownCause(client_))
            return std::string(notConnectedHeadline(entry.notConnected)) + "\n" + *cause;
        return std::string(entry.notConnected);
    }
    return entry.probe(call);
}

}  // namespace tessik::mcp
