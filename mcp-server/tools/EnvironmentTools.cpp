/*
 * Lists the app's environments and switches between them by name, working from the state the
 * client reports. Switching is a request and not a local change: the command goes out first, then
 * the function waits for a reported state whose active identifier is the wanted one, and the
 * answer says which of the two outcomes was seen.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "companion/models/Commands.h"

#include <fmt/format.h>

namespace tessik::mcp::tools {

std::string environment(const ToolCall& call) {
    auto state = call.client.state();
    // Points into the local `state`, and the listing below finds the active entry by comparing
    // addresses. Both loops must therefore walk this same vector by reference; a copied element
    // would never be marked.
    const companion::TransferableEnvironment* active = nullptr;
    for (const auto& environment : state.environments)
        if (state.activeEnvironmentId && environment.id == *state.activeEnvironmentId) {
            active = &environment;
            break;
        }

    std::vector<std::string> lines{"Active: " + (active ? active->name : std::string("none"))};
    if (active)
        for (std::size_t i = 0; i < active->baseURLs.size(); ++i)
            lines.push_back(fmt::format("  URL[{}]: {}", i, active->baseURLs[i]));
    lines.emplace_back();
    lines.emplace_back("Available environments:");
    for (const auto& environment : state.environments)
        lines.push_back(fmt::format("  {}{}: {}", environment.name, &environment == active ? " ← ACTIVE" : "",
                                    joined(environment.baseURLs, ", ")));
    return joinLines(lines);
}

std::string switchEnvironment(const ToolCall& call) {
    auto name = call.args.text("environment_name").value_or("");
    // A copy of its own, so `environment` stays valid while newer states arrive during the wait.
    auto environments = call.client.state().environments;
    std::string wanted = lowercased(name);
    for (const auto& environment : environments) {
        // Names are compared without regard to case, and the first match ends the function on
        // either outcome, so a later environment of the same name is not reached.
        if (lowercased(environment.name) != wanted) continue;
        call.client.sendCommand(companion::CompanionMessageType::commandSwitchEnvironment,
                                companion::SwitchEnvironmentCommand{environment.id});
        // The probe does not switch environments (the in-app companion does): the answer
        // waits for the app to report the switch and says so when it does not.
        std::string active = "none";
        bool switched = call.client.waitForState(
            [&](const client::ReportedAppState& state) {
                // Reset for each state examined, so that a failure message names what was active
                // in the last one and not in an earlier one.
                active = "none";
                for (const auto& e : state.environments)
                    if (state.activeEnvironmentId && e.id == *state.activeEnvironmentId) active = e.name;
                return state.activeEnvironmentId == environment.id;
            },
            call.waits.request);
        if (!switched)
            return notConfirmed("Asked the app to switch to " + environment.name, call.waits.request) +
                   "; the active environment is still " + active + ".";
        return "Switched to: " + environment.name + " (" + joined(environment.baseURLs, ", ") + ")";
    }
    std::vector<std::string> names;
    for (const auto& environment : environments) names.push_back(environment.name);
    return "Environment '" + name + "' not found. Available: " + joined(names, ", ");
}

}  // namespace tessik::mcp::tools
