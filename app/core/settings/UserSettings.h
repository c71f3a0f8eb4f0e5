#pragma once

// The application's one settings object, living on the main thread. Every property is
// kept in the defaults store under its own name and written the moment it is assigned
// (also when the value is the same); observers hear of a change only when the value differs.
// The API key lives in the secret store, never in the settings file. Background tasks read
// a SettingsSnapshot taken on the main thread.

#include "core/platform/DefaultsStore.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/SecretStore.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/SettingsTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The properties, in declaration order; observers are told which one changed.
enum class Setting {
    hasCompletedOnboarding,
    claudeCLIPath,
    testingMode,
    projectPath,
    selectedSimulatorUDID,
    bundleIdentifier,
    androidPackageName,
    androidAPKPath,
    androidEmulatorSerial,
    devModeEnabled,
    enableFigmaMCP,
    enableLinearMCP,
    enableSlackMCP,
    customMCPs,
    autoApproveFixes,
    knowledgeBase,
    appShortcuts,
    selectedModel,
    maxTurns,
    testTimeoutMinutes,
    analyticsEnabled,
    selectedAIProvider,
    tessikMCPURL,
    selectedToolName,
    anthropicAPIKey,
    // Handed-over plans (links, the inbox file) are taken, and run, without asking; never in dev mode.
    autorunWithoutConfirmation,
};

// The defaults key of a property (its name).
std::string_view settingKey(Setting setting);

inline constexpr char kDefaultTessikMCPURL[] = "http://localhost:8686";
// The TessikMCP address until the user sets one: on TESSIK_PORT when it names a port, so
// Varnel's own TessikMCP serves there and Varnel asks it there; else kDefaultTessikMCPURL.
std::string defaultTessikMCPURL();
inline constexpr char kDefaultToolName[] = "Claude Code";
inline constexpr char kKnowledgeBasePrefix[] = "knowledgeBase_";

// Every setting as it was at one moment, for work off the main thread.
struct SettingsSnapshot {
    bool hasCompletedOnboarding = false;
    std::string claudeCLIPath;
    TestingMode testingMode = TestingMode::simulatorOnly;
    std::string projectPath;
    std::string selectedSimulatorUDID;
    std::string bundleIdentifier;
    std::string androidPackageName;
    std::string androidAPKPath;
    std::string androidEmulatorSerial;
    bool devModeEnabled = false;
    bool enableFigmaMCP = true;
    bool enableLinearMCP = false;
    bool enableSlackMCP = false;
    std::vector<CustomMCP> customMCPs;
    bool autoApproveFixes = false;
    std::string knowledgeBase;
    std::vector<AppShortcut> appShortcuts;
    AgentModel selectedModel = AgentModel::sonnet;
    std::int64_t maxTurns = 150;
    std::int64_t testTimeoutMinutes = 10;
    bool analyticsEnabled = true;
    AIProvider selectedAIProvider = AIProvider::claudeCLI;
    std::string tessikMCPURL = kDefaultTessikMCPURL;
    std::string selectedToolName = kDefaultToolName;
    std::string anthropicAPIKey;
    bool autorunWithoutConfirmation = false;

    // Derived when the snapshot was taken.
    std::optional<std::string> resolvedClaudePath;
    std::optional<std::string> effectiveProjectPath() const;
};

class UserSettings {
public:
    struct Services {
        DefaultsStore& defaults;
        SecretStore& secrets;
        Executor& executor;
        Worker& worker;
        // Finds the Claude Code tool; blocks, so it runs on the worker.
        std::function<std::optional<std::string>()> findClaude;
    };

    // Reads every key; starts the Claude tool discovery on the worker.
    explicit UserSettings(Services services);
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    bool hasCompletedOnboarding() const { return values_.hasCompletedOnboarding; }
    const std::string& claudeCLIPath() const { return values_.claudeCLIPath; }
    TestingMode testingMode() const { return values_.testingMode; }
    const std::string& projectPath() const { return values_.projectPath; }
    const std::string& selectedSimulatorUDID() const { return values_.selectedSimulatorUDID; }
    const std::string& bundleIdentifier() const { return values_.bundleIdentifier; }
    const std::string& androidPackageName() const { return values_.androidPackageName; }
    const std::string& androidAPKPath() const { return values_.androidAPKPath; }
    const std::string& androidEmulatorSerial() const { return values_.androidEmulatorSerial; }
    bool devModeEnabled() const { return values_.devModeEnabled; }
    bool enableFigmaMCP() const { return values_.enableFigmaMCP; }
    bool enableLinearMCP() const { return values_.enableLinearMCP; }
    bool enableSlackMCP() const { return values_.enableSlackMCP; }
    const std::vector<CustomMCP>& customMCPs() const { return values_.customMCPs; }
    bool autoApproveFixes() const { return values_.autoApproveFixes; }
    const std::string& knowledgeBase() const { return values_.knowledgeBase; }
    const std::vector<AppShortcut>& appShortcuts() const { return values_.appShortcuts; }
    AgentModel selectedModel() const { return values_.selectedModel; }
    std::int64_t maxTurns() const { return values_.maxTurns; }
    std::int64_t testTimeoutMinutes() const { return values_.testTimeoutMinutes; }
    bool analyticsEnabled() const { return values_.analyticsEnabled; }
    AIProvider selectedAIProvider() const { return values_.selectedAIProvider; }
    const std::string& tessikMCPURL() const { return values_.tessikMCPURL; }
    const std::string& selectedToolName() const { return values_.selectedToolName; }
    const std::string& anthropicAPIKey() const { return values_.anthropicAPIKey; }
    bool autorunWithoutConfirmation() const { return values_.autorunWithoutConfirmation; }

    void setHasCompletedOnboarding(bool value);
    void setClaudeCLIPath(std::string value);
    void setTestingMode(TestingMode value);
    void setProjectPath(std::string value);
    void setSelectedSimulatorUDID(std::string value);
    void setBundleIdentifier(std::string value);
    void setAndroidPackageName(std::string value);
    void setAndroidAPKPath(std::string value);
    void setAndroidEmulatorSerial(std::string value);
    void setDevModeEnabled(bool value);
    void setEnableFigmaMCP(bool value);
    void setEnableLinearMCP(bool value);
    void setEnableSlackMCP(bool value);
    void setCustomMCPs(std::vector<CustomMCP> value);
    void setAutoApproveFixes(bool value);
    // Stored under "knowledgeBase_<bundleIdentifier>" while an app is chosen, else under
    // "knowledgeBase" (the general text).
    void setKnowledgeBase(std::string value);
    void setAppShortcuts(std::vector<AppShortcut> value);
    void setSelectedModel(AgentModel value);
    void setMaxTurns(std::int64_t value);
    void setTestTimeoutMinutes(std::int64_t value);
    void setAnalyticsEnabled(bool value);
    void setSelectedAIProvider(AIProvider value);
    void setTessikMCPURL(std::string value);
    void setSelectedToolName(std::string value);
    void setAnthropicAPIKey(std::string value);
    void setAutorunWithoutConfirmation(bool value);

    // `claudeCLIPath` when it names an executable file, else the last discovery's answer.
    // Never blocks: discovery runs on the worker at start and when the path changes.
    std::optional<std::string> resolvedClaudePath() const;
    // `projectPath` while dev mode is on and the path is set.
    std::optional<std::string> effectiveProjectPath() const { return values_.effectiveProjectPath(); }
    // Runs the Claude tool discovery again on the worker, then `then` on the executor: a tool
    // installed while the application runs is found (each setup check and a refused run ask).
    void refreshClaudeDiscovery(std::function<void()> then = {});

    // Writes the current custom servers list again.
    void saveCustomMCPs();
    // Shows the chosen app's own knowledge base; an app without one, or no app, starts from
    // the general text. Done at start and whenever bundleIdentifier changes.
    void loadKnowledgeBaseForBundle();
    // Restores most settings to their defaults; the Android choices, auto-approve, the
    // provider, the TessikMCP address, the tool name, the API key and the usage-analytics
    // choice stay.
    void reset();

    SettingsSnapshot snapshot() const;

    // Why the API key is kept in the settings file (readable by the user alone) and not in
    // the secret store: a start could not move it there, or the store could not save the key
    // entered since. It is used from there, and each start tries to move it again; none once
    // the store holds the key (or the key is cleared).
    const std::optional<std::string>& apiKeyStoreFailure() const { return apiKeyStoreFailure_; }

    // Told once per property whose value changed.
    Signal<Setting> changed;
    // Told when the discovered Claude tool path changed.
    Signal<> resolvedClaudePathChanged;
    // Told when apiKeyStoreFailure() changed.
    Signal<> apiKeyStoreFailureChanged;

private:
    void load();
    void migrateApiKey();
    void storeApiKey();
    // Stores the setting on every set, told only when its value changed.
    template <typename T>
    void assignAndStore(T& field, T value, Setting setting);
    void store(Setting setting);
    std::string knowledgeBaseForBundle() const;
    enum class Adopt { intoEmptySetting, cacheOnly };
    void startDiscovery(Adopt adopt, std::function<void()> then = {});

    Services services_;
    SettingsSnapshot values_;
    std::optional<std::string> discoveredClaudePath_;
    std::optional<std::string> apiKeyStoreFailure_;
    Generation discovery_;
    Lifetime lifetime_;
};

}  // namespace varnel
