/*
 * Joins fixed texts from PromptTexts and the report section with the few values of a run: the
 * project path, or the bundle identifier or app name. `chooseSystemPrompt` settles the probe flag,
 * hands it to one of the two builders and puts the real-device note last. Nothing is kept between
 * calls, so equal inputs give equal text.
 */
#include "core/agent/prompts/SystemPrompt.h"

#include "core/model/AgentOutputProtocol.h"
#include "resources/PromptTexts.h"

namespace varnel::SystemPrompt {

namespace T = PromptTexts;

namespace {

std::string_view toolGuide(bool tessikAvailable) {
    return tessikAvailable ? T::kToolGuideTessik : T::kToolGuidePlain;
}

// A bundle identifier wins over the name, which is then left out altogether.
std::string appSection(const std::optional<std::string>& bundleIdentifier, const std::optional<std::string>& appName) {
    if (bundleIdentifier) return std::string(T::kAppLaunchWithBundle) + *bundleIdentifier;
    std::string section(T::kAppFindAndLaunch);
    if (appName) section += "- The app is called: " + *appName;
    return section;
}

}  // namespace

std::string buildWithCodebase(const std::string& projectPath, bool tessikAvailable) {
    std::string text;
    for (std::string_view part :
         {T::kCommonHead, T::kDevModeIntro, std::string_view(projectPath), T::kGitDiffRules, toolGuide(tessikAvailable),
          T::kDebugFixRules, AgentOutputProtocol::kReportSection, std::string_view("\n\n"), T::kSmartBehaviours,
          T::kCodebaseLoginRule, T::kVisualComparison, T::kCodebaseContextHeading, std::string_view(projectPath),
          T::kExploreRule, T::kOutputStyle}) {
        text += part;
    }
    return text;
}

std::string buildSimulatorOnly(const std::optional<std::string>& bundleIdentifier,
                               const std::optional<std::string>& appName, bool tessikAvailable) {
    // Kept in a named string because the list below holds only views; a view of a temporary would
    // dangle once the loop starts.
    const std::string app = appSection(bundleIdentifier, appName);
    std::string text;
    for (std::string_view part :
         {T::kCommonHead, T::kSimulatorOnlyRules, tessikAvailable ? T::kCapabilityTessik : T::kCapabilityPlain,
          std::string_view("\n- Report bugs based on what you see — screenshots, UI state"),
          tessikAvailable ? std::string_view(", app logs") : std::string_view(),
          std::string_view(" — not code references.\n\n"), std::string_view(app), std::string_view("\n\n"),
          toolGuide(tessikAvailable), T::kIssueDocumentation, AgentOutputProtocol::kReportSection,
          std::string_view("\n\n"), T::kSmartBehaviours, T::kSimulatorLoginRule, T::kVisualComparison,
          std::string_view("\n\n"), T::kOutputStyle}) {
        text += part;
    }
    return text;
}

std::string realDeviceNote() { return std::string(T::kRealDeviceNote); }

std::string chooseSystemPrompt(const TestConfig& config, bool tessikAvailable) {
    const bool realDevice = config.mode == TestingMode::realDevice;
    // A real device counts as having the probe whatever the caller found, so its text always
    // carries the TessikMCP guide.
    const bool probe = realDevice || tessikAvailable;
    // Only the presence of `projectPath` counts: an empty path in dev mode still selects the
    // codebase text.
    std::string text = config.devModeEnabled && config.projectPath
                           ? buildWithCodebase(*config.projectPath, probe)
                           : buildSimulatorOnly(config.bundleIdentifier, std::nullopt, probe);
    if (realDevice) text += T::kRealDeviceNote;
    return text;
}

}  // namespace varnel::SystemPrompt
