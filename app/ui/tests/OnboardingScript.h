#pragma once

// The onboarding's outside pieces for the window tests: what the machine "has" (tools,
// Claude Code, Xcode, simulators, adb, emulators, apps) and how the installers end, set by
// the test and read on the worker threads. By default nothing is found and nothing installs.

#include "core/onboarding/OnboardingModel.h"

#include "varnel/testing/RecordingSeams.h"

#include <mutex>
#include <thread>

namespace varnel::testing {

struct OnboardingScript {
    using Tool = AIToolDetector::DetectedTool;
    using CLIResult = Devices::AndroidCLIInstallResult;

    std::mutex mutex;
    std::vector<Tool> tools;
    std::optional<std::string> claude;
    bool xcode = true;
    std::vector<Devices::BootedSimulator> simulators;
    bool adb = false;
    bool androidCLI = false;
    std::vector<Devices::AndroidEmulator> emulators;
    std::vector<Devices::InstalledApp> apps;
    std::map<std::string, bool> googlePlay;
    std::vector<std::string> cliStatus;
    CLIResult cliResult{CLIResult::Kind::failed, "The installer exited with status 1"};
    std::vector<ClaudeInstaller::InstallState> claudeStates;
    std::optional<std::string> claudeInstallPath;
    // The installs wait while these are set.
    bool holdClaudeInstall = false;
    bool holdAndroidCLIInstall = false;
    std::string installerHost;
    bool consent = true;
    int consentsAsked = 0;
    // The question goes to the window's own dialog instead, for the test to answer by a click.
    bool consentInWindow = false;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingUrlOpener> browser = std::make_shared<RecordingUrlOpener>();

    template <typename T>
    T read(T OnboardingScript::*field) {
        std::lock_guard lock(mutex);
        return this->*field;
    }
    template <typename T>
    void set(T OnboardingScript::*field, T value) {
        std::lock_guard lock(mutex);
        this->*field = std::move(value);
    }

    // Lets held installs end (before the application goes, whose workers wait for them).
    void release() {
        set(&OnboardingScript::holdClaudeInstall, false);
        set(&OnboardingScript::holdAndroidCLIInstall, false);
    }

    void apply(OnboardingModel::Services& services) {
        services.detectTools = [this] { return read(&OnboardingScript::tools); };
        services.findClaude = [this] { return read(&OnboardingScript::claude); };
        services.checkXcode = [this] {
            return read(&OnboardingScript::xcode) ? StepStatus{StepStatus::State::ready, "Xcode", {}}
                                                  : StepStatus{StepStatus::State::error, "No Xcode", {}};
        };
        services.installMCP = [](const std::string&) { return AIToolDetector::Outcome{true, ""}; };
        services.installSkill = [](const std::string&) { return AIToolDetector::Outcome{true, ""}; };
        services.tessikMCPPath = [] { return std::string(); };
        services.stageProbe = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
        services.signer = nullptr;
        services.listSimulators = [this] {
            return Devices::Listing<Devices::BootedSimulator>(read(&OnboardingScript::simulators));
        };
        services.isADBAvailable = [this] { return read(&OnboardingScript::adb); };
        services.androidCLIPath = [this] {
            return read(&OnboardingScript::androidCLI) ? std::optional<std::string>("/opt/android/bin/android")
                                                       : std::nullopt;
        };
        services.listEmulators = [this] {
            return Devices::Listing<Devices::AndroidEmulator>(read(&OnboardingScript::emulators));
        };
        auto listApps = [this](const std::string&) {
            return Devices::Listing<Devices::InstalledApp>(read(&OnboardingScript::apps));
        };
        services.listSimulatorApps = listApps;
        services.listAndroidApps = listApps;
        services.isGooglePlayImage = [this](const std::string& serial) {
            auto marks = read(&OnboardingScript::googlePlay);
            return marks.count(serial) > 0 && marks.at(serial);
        };
        services.bootSimulator = [] { return std::optional<std::string>(); };
        services.installAndroidCLI = [this](const Devices::Consent& ask,
                                            const std::function<void(const std::string&)>& onStatus) {
            if (!ask({"Download the Android CLI installer?", read(&OnboardingScript::installerHost)}))
                return CLIResult{CLIResult::Kind::failed, "Declined"};
            for (const auto& text : read(&OnboardingScript::cliStatus)) onStatus(text);
            while (read(&OnboardingScript::holdAndroidCLIInstall))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return read(&OnboardingScript::cliResult);
        };
        services.installClaude = [this](Executor& main, std::function<void(ClaudeInstaller::InstallState)> onProgress) {
            for (const auto& state : read(&OnboardingScript::claudeStates))
                main.post([onProgress, state] { onProgress(state); });
            while (read(&OnboardingScript::holdClaudeInstall)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return read(&OnboardingScript::claudeInstallPath);
        };
        if (!consentInWindow) {
            services.consent = [this](const Devices::ConsentRequest&) {
                std::lock_guard lock(mutex);
                ++consentsAsked;
                return consent;
            };
        }
        services.urlOpener = browser;
        services.clipboard = clipboard;
        services.androidCLIInstallerHost = read(&OnboardingScript::installerHost);
        services.bootSettle = std::chrono::milliseconds(50);
    }
};

}  // namespace varnel::testing
