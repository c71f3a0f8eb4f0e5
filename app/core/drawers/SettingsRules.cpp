/*
 * Turns settings choices into stored values, and stored values back into what the drawer shows.
 * Choosing a card writes both the tool name and the provider, and the selection and model picker
 * checks read those same two settings. The list functions work on a copy and return it, so the
 * caller has to store the result. The command builders only return shell text; nothing here runs
 * it.
 */
#include "core/drawers/SettingsRules.h"

#include "core/platform/ShellQuote.h"

#include <cmath>

namespace varnel {

void chooseTool(UserSettings& settings, const AIToolDetector::DetectedTool& tool) {
    settings.setSelectedToolName(tool.name);
    settings.setSelectedAIProvider(tool.id == kClaudeCodeToolId ? AIProvider::claudeCLI : AIProvider::httpObserver);
}

void chooseAnthropicAPI(UserSettings& settings) {
    settings.setSelectedAIProvider(AIProvider::anthropicAPI);
    settings.setSelectedToolName(kAnthropicAPIToolName);
}

// Compares the name alone. The Anthropic check below wants the provider as well, so choosing a
// tool card, which never writes that provider, unselects the Anthropic card.
bool isToolSelected(const UserSettings& settings, const AIToolDetector::DetectedTool& tool) {
    return settings.selectedToolName() == tool.name;
}

bool isAnthropicAPISelected(const UserSettings& settings) {
    return settings.selectedAIProvider() == AIProvider::anthropicAPI &&
           settings.selectedToolName() == kAnthropicAPIToolName;
}

bool showsModelPicker(const UserSettings& settings) {
    return settings.selectedAIProvider() != AIProvider::httpObserver;
}

std::string abbreviateHome(std::string path, const std::string& home) {
    if (home.empty()) return path;
    // The search resumes just after the inserted "~", so it also ends when `home` is itself "~".
    // With home "/Users/a", "/Users/a/x:/Users/a/y" becomes "~/x:~/y".
    for (auto at = path.find(home); at != std::string::npos; at = path.find(home, at + 1)) path.replace(at, home.size(), "~");
    return path;
}

double maxTurnsSliderValue(std::int64_t maxTurns) { return static_cast<double>(maxTurns); }

std::int64_t maxTurnsFromSlider(double value) {
    // Converting NaN or infinity to an integer is undefined in C++, so both give the minimum, 50.
    // A finite 59.9 gives 59.
    if (!std::isfinite(value)) return static_cast<std::int64_t>(kMaxTurnsMinimum);
    return static_cast<std::int64_t>(std::trunc(value));
}

std::vector<CustomMCP> withCustomMCPEdited(std::vector<CustomMCP> list, std::size_t index, CustomMCPField field,
                                           const std::string& text, bool enabled) {
    if (index >= list.size()) return list;
    auto& entry = list[index];
    switch (field) {
        case CustomMCPField::name: entry.name = text; break;
        case CustomMCPField::command: entry.command = text; break;
        case CustomMCPField::enabled: entry.enabled = enabled; break;
    }
    return list;
}

std::vector<CustomMCP> withCustomMCPRemoved(std::vector<CustomMCP> list, std::size_t index) {
    if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return list;
}

CustomMCP newCustomMCP() { return {"", "", "stdio", true}; }

std::string figmaAddCommand(const std::string& claude) {
    return shq(claude) + " mcp add figma-desktop -t http " + shq(kFigmaMCPURL) + " 2>&1";
}

std::string linearAddCommand(const std::string& claude, const std::string& linearURL) {
    return shq(claude) + " mcp add linear-server -t http " + shq(linearURL) + " 2>&1";
}

std::string versionText(const std::optional<std::string>& version) {
    // An empty version string counts as absent, so the result is never a bare "v".
    return "v" + (version && !version->empty() ? *version : std::string(kFallbackVersion));
}

}  // namespace varnel
