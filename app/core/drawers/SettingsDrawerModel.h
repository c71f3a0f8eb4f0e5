#pragma once

// The settings drawer's view state and its actions, without any view. One model lives for
// the process; each showing of the drawer starts afresh with `appear` and ends with
// `disappear`. Every blocking call (detection, installs, the health check, the Claude
// lookup, the registrations) runs on the worker behind a busy flag and comes back through
// the executor; an answer for an earlier showing, a superseded one or a model that is gone
// is dropped.

#include "core/drawers/AppEvents.h"
#include "core/drawers/SettingsRules.h"
#include "core/mcp/AIToolDetector.h"
#include "core/model/SetupStatus.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Seams.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class RunSounds;

struct HealthResults {
    StepStatus xcodeBuild;  // the TessikMCP executable
    StepStatus figma;
    StepStatus linear;
};

enum class SettingsDrawerField {
    healthResults,
    isInstalling,
    expandedSection,
    showFeedbackSheet,
    detectedTools,
    isDetecting,
    toolInstalls,
    isFindingClaude,
    stableTessikPath,
    muted,
};

struct SettingsDrawerFields {
    std::optional<HealthResults> healthResults;
    bool isInstalling = false;
    std::optional<std::string> expandedSection;
    bool showFeedbackSheet = false;
    std::vector<AIToolDetector::DetectedTool> detectedTools;
    bool isDetecting = false;
    // Tool ids with an install running, and the last failure's message per tool id.
    std::map<std::string, bool> installingTools;
    std::map<std::string, std::string> installFailures;
    bool isFindingClaude = false;
    // The stable copy of TessikMCP that any tool can start ("Add to any tool:").
    std::optional<std::string> stableTessikPath;
};

class SettingsDrawerModel {
public:
    struct Services {
        Executor& executor;
        Worker& worker;
        UserSettings& settings;
        AppEvents& events;
        // Blocking; run on the worker.
        std::function<std::vector<AIToolDetector::DetectedTool>()> detectTools;
        std::function<AIToolDetector::Outcome(const std::string& toolId)> installMCP;
        std::function<AIToolDetector::Outcome(const std::string& toolId)> installSkill;
        std::function<HealthResults(const SettingsSnapshot&)> checkHealth;
        std::function<std::optional<std::string>()> findClaude;
        std::function<std::optional<std::string>()> stableTessikPath;
        // Runs one command line (15 s); its output is not judged.
        std::function<void(const std::string& commandLine)> runCommand;
        // Main thread.
        std::function<void(std::function<void(std::optional<std::string>)>)> chooseFolder;
        std::shared_ptr<Clipboard> clipboard;
        std::shared_ptr<UrlOpener> urlOpener;
        RunSounds* sounds = nullptr;
        std::string home;
        std::string linearMCPURL;
        std::string websiteURL;
        std::optional<std::string> version;
        // Why feedback cannot be sent; empty when a backend is configured.
        std::string feedbackUnavailableReason;
    };

    explicit SettingsDrawerModel(Services services);
    ~SettingsDrawerModel();
    SettingsDrawerModel(const SettingsDrawerModel&) = delete;
    SettingsDrawerModel& operator=(const SettingsDrawerModel&) = delete;

    const SettingsDrawerFields& fields() const { return fields_; }
    UserSettings& settings() { return services_.settings; }
    AppEvents& events() { return services_.events; }
    const std::string& home() const { return services_.home; }
    bool isShown() const { return shown_; }

    // ---- the drawer ----
    // A new showing: the view state starts afresh, `initialSection` is opened, the tools are
    // detected and the health is checked; the two events are heard until `disappear`.
    void appear(std::optional<std::string> initialSection);
    void disappear();
    void toggleSection(const std::string& id);
    bool isExpanded(const std::string& id) const { return fields_.expandedSection == id; }
    void checkHealthNow(std::function<void()> done = {});
    void setShowFeedbackSheet(bool show);

    // ---- AI configuration ----
    void refreshTools();
    void chooseTool(const std::string& toolId);
    void chooseAnthropicAPI();
    void installMCP(const std::string& toolId);
    void installSkill(const std::string& toolId);
    bool isInstallingTool(const std::string& toolId) const;
    std::string installFailure(const std::string& toolId) const;
    void copyStableTessikPath();

    // ---- General ----
    void autoDetectClaude();
    void setMaxTurnsFromSlider(double value);
    void browseProjectFolder();

    // ---- MCP integrations ----
    void addCustomMCP();
    void editCustomMCP(std::size_t index, CustomMCPField field, const std::string& text, bool enabled = true);
    void removeCustomMCP(std::size_t index);
    void installEnabled();

    // ---- About ----
    std::string versionText() const { return varnel::versionText(services_.version); }
    bool isSoundOn() const;
    void setSoundOn(bool on);
    void openWebsite();
    void resetAllSettings();
    bool canSendFeedback() const { return services_.feedbackUnavailableReason.empty(); }
    const std::string& feedbackUnavailableReason() const { return services_.feedbackUnavailableReason; }

    Signal<SettingsDrawerField> changed;

private:
    // Runs `work` on the worker and `deliver` here with its result, while this showing lasts.
    template <typename Work, typename Deliver>
    void forThisShowing(Work work, Deliver deliver);
    void detect();
    enum class ToolInstall { mcp, skill, onChoice };
    void install(const std::string& toolId, ToolInstall kind);
    void setToolInstall(const std::string& toolId, bool busy, std::optional<std::string> failure);
    void expandFromEvent(const EventObject& object);

    Services services_;
    SettingsDrawerFields fields_;
    bool shown_ = false;
    Generation showing_;
    Generation detection_;
    Generation health_;
    Lifetime lifetime_;
    // Last: they end first, before what their slots read.
    ScopedConnection sectionEvent_;
    ScopedConnection aiEvent_;
};

}  // namespace varnel
