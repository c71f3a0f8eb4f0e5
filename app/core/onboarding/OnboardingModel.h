#pragma once

// The first-run wizard's view state and its rules, without any view: the AI page (which
// card, the Claude Code install), the background preparation of the machine, the device
// page (simulators, emulators, the app under test) and the Android CLI card. Lives on the
// executor's thread; every blocking call runs on the worker and comes back through the
// executor carrying a generation, so only the newest answer counts and nothing reaches a
// model that is gone.

#include "core/devices/AndroidCLI.h"
#include "core/devices/AndroidDevices.h"
#include "core/devices/AppleDevices.h"
#include "core/devices/Consent.h"
#include "core/mcp/AIToolDetector.h"
#include "core/model/SetupStatus.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Seams.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/setup/ClaudeInstaller.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The fields, in declared order; observers are told which one changed.
enum class OnboardingField {
    step,
    detectedClaude,
    detectedTools,
    xcodeOK,
    installedApps,
    bootedSimulators,
    androidEmulators,
    installState,
    isInstallingClaude,
    isBootingSimulator,
    backgroundSetupDone,
    isInstallingAndroidCLI,
    androidCLIStatus,
    hasAndroidCLI,
    googlePlayWarnings,
    didAutoTryAndroidCLI,
    androidCLIDeclined,
};

// The wizard's view state with its initial values (the settings object and the page
// names are the model's own).
struct OnboardingFields {
    int step = 0;
    std::optional<std::string> detectedClaude;
    std::vector<AIToolDetector::DetectedTool> detectedTools;
    bool xcodeOK = false;
    std::vector<Devices::InstalledApp> installedApps;
    std::vector<Devices::BootedSimulator> bootedSimulators;
    std::vector<Devices::AndroidEmulator> androidEmulators;
    ClaudeInstaller::InstallState installState;
    bool isInstallingClaude = false;
    bool isBootingSimulator = false;
    bool backgroundSetupDone = false;
    bool isInstallingAndroidCLI = false;
    std::optional<std::string> androidCLIStatus;
    bool hasAndroidCLI = false;
    std::map<std::string, bool> googlePlayWarnings;
    bool didAutoTryAndroidCLI = false;
    // The user said no to the download: the install row no longer promises an automatic one.
    bool androidCLIDeclined = false;
};

inline constexpr std::array<const char*, 2> kOnboardingSteps = {"Welcome", "Device"};

// The Anthropic secret-key format.
inline constexpr char kAPIKeyPrefix[] = "sk-";
inline constexpr char kAPIKeyPlaceholder[] = "sk-ant-...";
inline constexpr char kAPIKeyConsolePath[] = "/settings/keys";
inline constexpr char kManualClaudeInstallCommand[] = "npm install -g @anthropic-ai/claude-code && claude login";
inline constexpr char kStartingInstall[] = "Starting install...";
inline constexpr char kNoInstallerHostMessage[] =
    "No Android CLI installer address is configured (service.androidCLIInstallerHost), so nothing is downloaded.";
inline constexpr char kAutoInstallingHint[] = "Auto-installing for 3x faster tests...";
inline constexpr char kDeclinedInstallHint[] = "Download declined. Install now for 3x faster tests.";

// The key begins with the provider's prefix, exactly as typed.
bool isValidAPIKey(const std::string& key);
// The progress line of the Claude Code install.
std::string installStateMessage(const ClaudeInstaller::InstallState& state);
// "<console>/settings/keys" and the console's host name for the link's label.
std::string apiKeyConsoleURL(const std::string& consoleAddress);
std::string hostName(const std::string& address);
// The manual install command for `machine` (uname -m): the script downloaded to a private
// file, then run with bash; empty without a host.
std::string androidCLIInstallCommand(const std::string& installerHost, const std::string& machine);
// Where the probe library is looked for: beside TessikMCP, in TessikMCP's Bundled/ folder,
// then ~/.varnel/bin. Only absolute places count (a bare executable name gives neither of
// the first two).
std::vector<std::filesystem::path> probeCandidates(const std::string& tessikMCPPath, const std::filesystem::path& home);

// The card the AI page shows, and its optional slots.
enum class AICard { claudeReady, otherTool, apiKey };

// The Android CLI card's form.
enum class AndroidCLICardForm { ready, installing, failed, install };

class OnboardingModel {
public:
    struct Services {
        Executor& executor;
        Worker& worker;
        UserSettings& settings;
        // Blocking; run on the worker.
        std::function<std::vector<AIToolDetector::DetectedTool>()> detectTools;
        std::function<std::optional<std::string>()> findClaude;
        std::function<StepStatus()> checkXcode;
        std::function<AIToolDetector::Outcome(const std::string& toolId)> installMCP;
        std::function<AIToolDetector::Outcome(const std::string& toolId)> installSkill;
        std::function<std::string()> tessikMCPPath;
        // Copies a probe library to the staging place; its path, or none (then nothing is left).
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& source)> stageProbe;
        std::shared_ptr<BinarySigner> signer;
        std::filesystem::path home;
        std::function<Devices::Listing<Devices::BootedSimulator>()> listSimulators;
        std::function<bool()> isADBAvailable;
        std::function<std::optional<std::string>()> androidCLIPath;
        std::function<Devices::Listing<Devices::AndroidEmulator>()> listEmulators;
        std::function<Devices::Listing<Devices::InstalledApp>(const std::string& udid)> listSimulatorApps;
        std::function<Devices::Listing<Devices::InstalledApp>(const std::string& serial)> listAndroidApps;
        std::function<bool(const std::string& serial)> isGooglePlayImage;
        std::function<std::optional<std::string>()> bootSimulator;
        std::function<Devices::AndroidCLIInstallResult(const Devices::Consent&,
                                                       const std::function<void(const std::string&)>&)>
            installAndroidCLI;
        std::function<std::optional<std::string>(Executor&, std::function<void(ClaudeInstaller::InstallState)>)>
            installClaude;
        // Asked before anything is downloaded; called on the worker.
        Devices::Consent consent;
        std::function<void(const std::string& signal)> track;
        std::shared_ptr<UrlOpener> urlOpener;
        std::shared_ptr<Clipboard> clipboard;
        std::string androidCLIInstallerHost;  // empty: no installer
        std::string apiKeyConsole;            // https://console.anthropic.com
        std::string machine;                  // uname -m
        std::chrono::milliseconds bootSettle{3000};
        std::chrono::milliseconds autoInstallDelay{100};
    };

    explicit OnboardingModel(Services services);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    const OnboardingFields& fields() const { return fields_; }
    UserSettings& settings() { return services_.settings; }
    int stepCount() const { return static_cast<int>(kOnboardingSteps.size()); }
    bool isLastStep() const { return fields_.step >= stepCount() - 1; }

    // Navigation: Continue (only while canContinue) and Back, one page each.
    bool canContinue() const;
    void goForward();
    void goBack();
    // "Start Testing": the agent chosen, the usage signal, the flag.
    void completeOnboarding();

    // ---- AI page ----
    AICard card() const;
    // The first detected tool, for the other-tool card.
    std::optional<AIToolDetector::DetectedTool> firstDetectedTool() const;
    bool showsAPIKeyOption() const;
    bool showsInstallerOption() const;
    std::string installStateMessage() const { return varnel::installStateMessage(fields_.installState); }
    void setAPIKey(std::string key);
    void installClaude();
    void openAPIKeyConsole();
    std::string apiKeyConsoleHost() const;

    // ---- background setup (first page shown) ----
    void runBackgroundSetup();

    // ---- device page ----
    void refreshDevices();
    void refreshApps(const std::string& deviceId);
    // The user picked a row of the simulator picker ("" is "Select a simulator...").
    void pickSimulator(const std::string& udid);
    void pickEmulator(const std::string& serial);
    void bootSimulator();
    // bundleIdentifier, or androidPackageName in android mode.
    std::string appSetting() const;
    void setAppSetting(std::string value);
    bool showsAndroidCard() const;
    bool showsAppCard() const;
    bool showsGooglePlayBox() const;

    // ---- Android CLI card ----
    AndroidCLICardForm androidCLICardForm() const;
    void installAndroidCLI();
    void autoInstallAndroidCLIIfNeeded();
    // Why the buttons are off (no installer address), empty otherwise.
    std::string installerUnavailableReason() const;
    // The install row's line under "Android CLI": why nothing can be installed, that the
    // download was declined, or the automatic install to come.
    std::string androidCLIInstallHint() const;
    bool canInstallAndroidCLI() const { return !services_.androidCLIInstallerHost.empty(); }
    void copyAndroidCLIInstallCommand();
    std::string androidCLIInstallCommand() const;

    Signal<OnboardingField> changed;

private:
    // Runs `work` on the worker and hands its result to `deliver` here, unless the model is gone.
    template <typename Work, typename Deliver>
    void inBackground(Work work, Deliver deliver, JobKind kind = JobKind::quick);
    void backgroundDetectionFinished();
    void startAndroidCLIInstall();

    Services services_;
    OnboardingFields fields_;
    int pendingDetections_ = 0;
    Generation devices_;
    Generation apps_;
    Generation googlePlay_;
    Generation androidInstall_;
    Lifetime lifetime_;
};

}  // namespace varnel
