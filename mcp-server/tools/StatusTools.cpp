/*
 * Turns one snapshot of the client's state into a short plain-text summary, mostly counts of what
 * the client holds. The snapshot is taken once, so the lines describe the same moment.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"

#include <fmt/format.h>

namespace tessik::mcp::tools {

std::string status(const ToolCall& call) {
    auto state = call.client.state();
    // Stays "none" both when no environment is active and when the active id matches no listed
    // environment, so the summary always has a name to print.
    std::string active = "none";
    for (const auto& environment : state.environments)
        if (state.activeEnvironmentId && environment.id == *state.activeEnvironmentId) {
            active = environment.name;
            break;
        }
    return joinLines({
        "Tessik: CONNECTED ✅",
        "Build: " + state.buildNumber,
        fmt::format("HTTP Requests: {}", state.httpRequests.size()),
        fmt::format("WebSocket Connections: {}", state.wsConnections.size()),
        fmt::format("Log Entries: {}", state.logEntries.size()),
        fmt::format("Environments: {} (active: {})", state.environments.size(), active),
        fmt::format("QA Checklist Items: {}", state.qaResults.size()),
        fmt::format("Rules: {} rewrite, {} mock, {} intercept", state.rewriteRules.size(), state.mockRules.size(),
                    state.interceptRules.size()),
        fmt::format("UserDefaults: {} entries", state.userDefaultsEntries.size()),
        fmt::format("Keychain: {} entries", state.keychainEntries.size()),
    });
}

}  // namespace tessik::mcp::tools
