#pragma once

// The settings drawer's small rules, apart from any state: its sections, what an AI tool or
// provider choice writes and when a card counts as chosen, the turn-limit slider, the
// custom server rows and the registration command lines.

#include "core/mcp/AIToolDetector.h"
#include "core/settings/UserSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

struct SettingsSection {
    const char* id;
    const char* title;
    const char* icon;
};

inline constexpr std::array<SettingsSection, 5> kSettingsSections{{
    {"ai_provider", "AI Configuration", "brain"},
    {"general", "General", "gearshape"},
    {"knowledge", "Knowledge Base", "brain"},
    {"integrations", "MCP Integrations", "puzzle"},
    {"about", "About", "info.circle"},
}};

inline constexpr char kAnthropicAPIToolName[] = "Anthropic API";
inline constexpr char kFallbackVersion[] = "1.0.0";
inline constexpr char kFigmaMCPURL[] = "http://127.0.0.1:3845/mcp";

// ---- AI configuration ----

// A tool card writes the tool's name, then its provider (Claude Code's own, else the observer).
void chooseTool(UserSettings& settings, const AIToolDetector::DetectedTool& tool);
// The provider card writes the provider, then the tool name "Anthropic API".
void chooseAnthropicAPI(UserSettings& settings);
bool isToolSelected(const UserSettings& settings, const AIToolDetector::DetectedTool& tool);
bool isAnthropicAPISelected(const UserSettings& settings);
// The model picker is hidden while another tool than Claude Code runs the tests.
bool showsModelPicker(const UserSettings& settings);
// `path` with every occurrence of the home folder written as "~".
std::string abbreviateHome(std::string path, const std::string& home);

// ---- General ----

inline constexpr double kMaxTurnsMinimum = 50;
inline constexpr double kMaxTurnsMaximum = 300;
inline constexpr double kMaxTurnsStep = 10;
// The slider's value, and the turn limit a slider value gives (truncated toward zero).
double maxTurnsSliderValue(std::int64_t maxTurns);
std::int64_t maxTurnsFromSlider(double value);

// ---- MCP integrations ----

enum class CustomMCPField { name, command, enabled };
// One row of the custom servers changed or removed, found by its position: rows sharing a
// name stay apart. An index past the end leaves the list as it was.
std::vector<CustomMCP> withCustomMCPEdited(std::vector<CustomMCP> list, std::size_t index, CustomMCPField field,
                                           const std::string& text, bool enabled);
std::vector<CustomMCP> withCustomMCPRemoved(std::vector<CustomMCP> list, std::size_t index);
// A new row: empty name and command, "stdio", enabled.
CustomMCP newCustomMCP();

// The Claude Code registrations of the Figma and Linear servers, every value quoted.
std::string figmaAddCommand(const std::string& claude);
std::string linearAddCommand(const std::string& claude, const std::string& linearURL);

// ---- About ----

// "v" and the version, "v1.0.0" when there is none.
std::string versionText(const std::optional<std::string>& version);

}  // namespace varnel
