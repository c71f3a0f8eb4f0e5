/*
 * Gives the settings enums their stored and displayed texts, and codes the two list records as
 * JSON objects. Reading a stored text back goes through the same rawValue() that wrote it, so both
 * directions share one spelling. An unknown text yields nullopt, and the caller picks the default.
 */
#include "core/settings/SettingsTypes.h"

namespace varnel {

namespace {
// Compares exactly, case included: "android" gives TestingMode::android, "Android" gives nullopt.
// An enumerator left out of its kAll array could be written but never read back.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view text, const std::array<Enum, N>& all) {
    for (Enum value : all)
        if (rawValue(value) == text) return value;
    return std::nullopt;
}
}  // namespace

std::string_view rawValue(AgentModel model) { return model == AgentModel::opus ? "opus" : "sonnet"; }

std::string_view displayName(AgentModel model) {
    return model == AgentModel::opus ? "Opus 4.6 (most capable)" : "Sonnet 4.6 (fast)";
}

std::optional<AgentModel> agentModelFromRaw(std::string_view text) { return fromRaw(text, kAllAgentModels); }

std::string_view rawValue(TestingMode mode) {
    switch (mode) {
        case TestingMode::simulatorOnly: return "simulatorOnly";
        case TestingMode::android: return "android";
        case TestingMode::realDevice: return "realDevice";
        case TestingMode::devMode: return "devMode";
    }
    // Reached only by a value that is none of the enumerators.
    return "simulatorOnly";
}

std::string_view title(TestingMode mode) {
    switch (mode) {
        case TestingMode::android: return "Android";
        case TestingMode::realDevice: return "Real Device";
        case TestingMode::simulatorOnly:
        // Dev mode runs under the simulator's title, since it is a legacy mode that loading turns
        // into simulatorOnly.
        case TestingMode::devMode: return "iOS Simulator";
    }
    return "iOS Simulator";
}

std::optional<TestingMode> testingModeFromRaw(std::string_view text) { return fromRaw(text, kAllTestingModes); }

std::string_view rawValue(AIProvider provider) {
    switch (provider) {
        case AIProvider::claudeCLI: return "claudeCLI";
        case AIProvider::anthropicAPI: return "anthropicAPI";
        case AIProvider::httpObserver: return "httpObserver";
    }
    return "claudeCLI";
}

std::optional<AIProvider> aiProviderFromRaw(std::string_view text) { return fromRaw(text, kAllAIProviders); }

CustomMCP CustomMCP::fromJson(const tessik::json::ObjectReader& reader) {
    // The values fill the members by position, so their order must follow the struct's
    // declaration.
    return {reader.required<std::string>("name"), reader.required<std::string>("command"),
            reader.required<std::string>("transport"), reader.required<bool>("enabled")};
}

void CustomMCP::toJson(tessik::json::ObjectWriter& writer) const {
    writer.field("name", name).field("command", command).field("transport", transport).field("enabled", enabled);
}

AppShortcut AppShortcut::fromJson(const tessik::json::ObjectReader& reader) {
    return {reader.required<std::string>("name"), reader.required<std::string>("bundleId")};
}

void AppShortcut::toJson(tessik::json::ObjectWriter& writer) const {
    writer.field("name", name).field("bundleId", bundleId);
}

}  // namespace varnel
