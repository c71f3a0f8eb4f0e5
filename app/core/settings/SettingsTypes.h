#pragma once

// The small value types kept in the user settings.

#include "common/JsonCoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

enum class AgentModel { sonnet, opus };
inline constexpr std::array kAllAgentModels{AgentModel::sonnet, AgentModel::opus};
std::string_view rawValue(AgentModel model);
std::string_view displayName(AgentModel model);
std::optional<AgentModel> agentModelFromRaw(std::string_view text);

// devMode is a legacy stored value: settings never hold it after start-up.
enum class TestingMode { simulatorOnly, android, realDevice, devMode };
inline constexpr std::array kAllTestingModes{TestingMode::simulatorOnly, TestingMode::android,
                                            TestingMode::realDevice, TestingMode::devMode};
std::string_view rawValue(TestingMode mode);
std::string_view title(TestingMode mode);
std::optional<TestingMode> testingModeFromRaw(std::string_view text);

enum class AIProvider { claudeCLI, anthropicAPI, httpObserver };
inline constexpr std::array kAllAIProviders{AIProvider::claudeCLI, AIProvider::anthropicAPI, AIProvider::httpObserver};
std::string_view rawValue(AIProvider provider);
std::optional<AIProvider> aiProviderFromRaw(std::string_view text);

// A user-added MCP server. `transport` "http": `command` is its address; anything else
// ("stdio"): `command` is the program and its arguments separated by single spaces.
struct CustomMCP {
    std::string name;
    std::string command;
    std::string transport;
    bool enabled = true;

    bool operator==(const CustomMCP&) const = default;
    static CustomMCP fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

struct AppShortcut {
    std::string name;
    std::string bundleId;

    bool operator==(const AppShortcut&) const = default;
    static AppShortcut fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

}  // namespace varnel
