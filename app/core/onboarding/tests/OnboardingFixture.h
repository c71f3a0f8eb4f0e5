#pragma once

// The onboarding model on fakes: scripted detections, an ordered worker whose jobs run when
// the test says (oldest or newest first, so answers can arrive out of order), the hand-driven
// executor and a recording signer.

#include "core/onboarding/OnboardingModel.h"

#include "core/agent/AppLaunch.h"
#include "core/platform/SecretStore.h"
#include "testing/TemporaryDirectory.h"
#include "varnel/testing/ToolHome.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"
#include "varnel/testing/RecordingSeams.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace varnel::onboarding_testing {

namespace fs = std::filesystem;
using Tool = AIToolDetector::DetectedTool;
using InstallState = ClaudeInstaller::InstallState;
using CLIResult = Devices::AndroidCLIInstallResult;
using CLIKind = CLIResult::Kind;

constexpr char kSimA[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSimB[] = "A1B2C3D4-0000-4000-8000-00000000000B";

// The detector's five tools, none found.
inline std::vector<Tool> fiveTools() {
    return {{"claude_code", "Claude Code", "terminal", "~/.claude.json"},
            {"cursor", "Cursor", "cursorarrow.rays", "~/.cursor/mcp.json"},
            {"windsurf", "Windsurf", "wind", "~/.codeium/windsurf/mcp_config.json"},
            {"codex", "Codex", "chevron.left.forwardslash.chevron.right", "~/.codex/config.toml"},
            {"vscode", "VS Code", "chevron.left.forwardslash.chevron.right", "~/.vscode/mcp.json"}};
}

// Jobs run when the test says, oldest or newest first, so answers can arrive out of order.
class OrderedWorker final : public Worker {
public:
    void run(Task job) override { jobs.push_back(std::move(job)); }
    std::size_t runPending(bool newestFirst = false) {
        std::size_t ran = 0;
        while (!jobs.empty()) {
            Task job = std::move(newestFirst ? jobs.back() : jobs.front());
            newestFirst ? jobs.pop_back() : jobs.pop_front();
            job();
            ++ran;
        }
        return ran;
    }
    // Runs the newest queued job only.
    void runNewest() {
        Task job = std::move(jobs.back());
        jobs.pop_back();
        job();
    }
    std::deque<Task> jobs;
};

class RecordingSigner final : public BinarySigner {
public:
    tessik::Result<void> signAdHoc(const fs::path& binary) override {
        signedPaths.push_back(binary);
        return {};
    }
    std::vector<fs::path> signedPaths;
};

class OnboardingTest : public ::testing::Test {
protected:
    OnboardingModel::Services services() {
        return {
            .executor = executor,
            .worker = worker,
            .settings = settings,
            .detectTools =
                [this] {
                    ++detections;
                    return tools;
                },
            .findClaude = [this] { return claude; },
            .checkXcode = [this] { return xcode; },
            .installMCP =
                [this](const std::string& id) {
                    installs.push_back("mcp:" + id);
                    return AIToolDetector::Outcome{true, ""};
                },
            .installSkill =
                [this](const std::string& id) {
                    installs.push_back("skill:" + id);
                    return AIToolDetector::Outcome{true, ""};
                },
            .tessikMCPPath = [this] { return tessikMCP; },
            .stageProbe = [this](const fs::path& source) -> std::optional<fs::path> {
                staged.push_back(source);
                return stageSucceeds ? std::optional<fs::path>("/staged/TessikProbe.dylib") : std::nullopt;
            },
            .signer = signer,
            .home = home.path(),
            .listSimulators = [this] { return simulators; },
            .isADBAvailable = [this] { return adb; },
            .androidCLIPath = [this] { return androidCLI; },
            .listEmulators = [this] { return emulators; },
            .listSimulatorApps =
                [this](const std::string& udid) {
                    appListsFor.push_back("sim:" + udid);
                    return Devices::Listing<Devices::InstalledApp>(
                        std::vector<Devices::InstalledApp>{{udid + ".app", "Sim App"}});
                },
            .listAndroidApps =
                [this](const std::string& serial) {
                    appListsFor.push_back("adb:" + serial);
                    return Devices::Listing<Devices::InstalledApp>(
                        std::vector<Devices::InstalledApp>{{"com.example.android", "Droid"}});
                },
            .isGooglePlayImage =
                [this](const std::string& serial) { return googlePlay.count(serial) > 0 && googlePlay.at(serial); },
            .bootSimulator =
                [this] {
                    ++boots;
                    return std::optional<std::string>(kSimA);
                },
            .installAndroidCLI =
                [this](const Devices::Consent& consent, const std::function<void(const std::string&)>& onStatus) {
                    ++cliInstalls;
                    if (!consent({"Download the Android CLI installer?", "https://dl.example.com/install.sh"})) {
                        return CLIResult{CLIKind::failed, "Declined"};
                    }
                    for (const auto& text : statusTexts) onStatus(text);
                    return cliResult;
                },
            .installClaude =
                [this](Executor& main, std::function<void(InstallState)> onProgress) {
                    for (const auto& state : claudeStates) main.post([onProgress, state] { onProgress(state); });
                    return claudeInstallPath;
                },
            .consent =
                [this](const Devices::ConsentRequest& request) {
                    consentRequests.push_back(request.detail);
                    return consentAnswer;
                },
            .track = [this](const std::string& signal) { signals.push_back(signal); },
            .urlOpener = urls,
            .clipboard = clipboard,
            .androidCLIInstallerHost = installerHost,
            .apiKeyConsole = "https://console.anthropic.com",
            .machine = "x86_64",
            .bootSettle = std::chrono::milliseconds(3000),
            .autoInstallDelay = std::chrono::milliseconds(100),
        };
    }
    OnboardingModel& model() {
        if (!model_) model_ = std::make_unique<OnboardingModel>(services());
        return *model_;
    }
    void settle() {
        while (worker.runPending() + executor.runPending() > 0) {
        }
    }
    void settleWithTimers() {
        do {
            settle();
        } while (executor.advance(std::chrono::milliseconds(3000)) > 0);
    }

    tessik::testing::TemporaryDirectory home{"varnel-onboarding"};
    ManualExecutor executor;
    OrderedWorker worker;
    ManualWorker settingsWorker;
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    UserSettings settings{{defaults, secrets, executor, settingsWorker, [] { return std::optional<std::string>(); }}};

    std::vector<Tool> tools = fiveTools();
    int detections = 0;
    std::optional<std::string> claude;
    StepStatus xcode{StepStatus::State::ready, "Xcode 15.4", {}};
    std::vector<std::string> installs;
    std::string tessikMCP = "/bundle/TessikMCP";
    bool stageSucceeds = true;
    std::vector<fs::path> staged;
    std::shared_ptr<RecordingSigner> signer = std::make_shared<RecordingSigner>();
    Devices::Listing<Devices::BootedSimulator> simulators{std::vector<Devices::BootedSimulator>{}};
    bool adb = false;
    std::optional<std::string> androidCLI;
    Devices::Listing<Devices::AndroidEmulator> emulators{std::vector<Devices::AndroidEmulator>{}};
    std::vector<std::string> appListsFor;
    std::map<std::string, bool> googlePlay;
    int boots = 0;
    int cliInstalls = 0;
    std::vector<std::string> statusTexts;
    CLIResult cliResult{CLIKind::installed, "/home/u/.varnel/bin/android"};
    std::vector<InstallState> claudeStates;
    std::optional<std::string> claudeInstallPath;
    std::vector<std::string> consentRequests;
    bool consentAnswer = true;
    std::vector<std::string> signals;
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::string installerHost = "https://dl.example.com";
    std::unique_ptr<OnboardingModel> model_;
};

}  // namespace varnel::onboarding_testing
