#include "core/onboarding/OnboardingModel.h"

#include "core/agent/AppLaunch.h"
#include "core/platform/ManualExecutor.h"
#include "core/platform/SecretStore.h"
#include "testing/TemporaryDirectory.h"
#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using Tool = AIToolDetector::DetectedTool;
using InstallState = ClaudeInstaller::InstallState;
using CLIResult = SetupService::AndroidCLIInstallResult;
using CLIKind = CLIResult::Kind;

constexpr char kSimA[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSimB[] = "A1B2C3D4-0000-4000-8000-00000000000B";

// The detector's five tools, none found.
std::vector<Tool> fiveTools() {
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
            executor,
            worker,
            settings,
            [this] {
                ++detections;
                return tools;
            },
            [this] { return claude; },
            [this] { return xcode; },
            [this](const std::string& id) {
                installs.push_back("mcp:" + id);
                return AIToolDetector::Outcome{true, ""};
            },
            [this](const std::string& id) {
                installs.push_back("skill:" + id);
                return AIToolDetector::Outcome{true, ""};
            },
            [this] { return tessikMCP; },
            [this](const fs::path& source) -> std::optional<fs::path> {
                staged.push_back(source);
                return stageSucceeds ? std::optional<fs::path>("/staged/TessikProbe.dylib") : std::nullopt;
            },
            signer,
            home.path(),
            [this] { return simulators; },
            [this] { return adb; },
            [this] { return androidCLI; },
            [this] { return emulators; },
            [this](const std::string& udid) {
                appListsFor.push_back("sim:" + udid);
                return SetupService::Listing<SetupService::InstalledApp>(
                    std::vector<SetupService::InstalledApp>{{udid + ".app", "Sim App"}});
            },
            [this](const std::string& serial) {
                appListsFor.push_back("adb:" + serial);
                return SetupService::Listing<SetupService::InstalledApp>(
                    std::vector<SetupService::InstalledApp>{{"com.example.android", "Droid"}});
            },
            [this](const std::string& serial) { return googlePlay.count(serial) > 0 && googlePlay.at(serial); },
            [this] {
                ++boots;
                return std::optional<std::string>(kSimA);
            },
            [this](const SetupService::Consent& consent, const std::function<void(const std::string&)>& onStatus) {
                ++cliInstalls;
                if (!consent({"Download the Android CLI installer?", "https://dl.example.com/install.sh"})) {
                    return CLIResult{CLIKind::failed, "Declined"};
                }
                for (const auto& text : statusTexts) onStatus(text);
                return cliResult;
            },
            [this](Executor& main, std::function<void(InstallState)> onProgress) {
                for (const auto& state : claudeStates) main.post([onProgress, state] { onProgress(state); });
                return claudeInstallPath;
            },
            [this](const SetupService::ConsentRequest& request) {
                consentRequests.push_back(request.detail);
                return consentAnswer;
            },
            [this](const std::string& signal) { signals.push_back(signal); },
            urls,
            clipboard,
            installerHost,
            "https://console.anthropic.com",
            "x86_64",
            std::chrono::milliseconds(3000),
            std::chrono::milliseconds(100),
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
    SetupService::Listing<SetupService::BootedSimulator> simulators{std::vector<SetupService::BootedSimulator>{}};
    bool adb = false;
    std::optional<std::string> androidCLI;
    SetupService::Listing<SetupService::AndroidEmulator> emulators{std::vector<SetupService::AndroidEmulator>{}};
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

// ---- Continue and completion ----

TEST_F(OnboardingTest, ContinueNeedsAnAgentOrAPrefixedKeyOnTheFirstPage) {
    struct Case {
        std::string key;
        std::optional<std::string> cli;
        bool toolDetected;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt, false, false},
        {"sk-ant-api03-abc", std::nullopt, false, true},
        {"SK-ANT-abc", std::nullopt, false, false},  // the prefix is case-sensitive
        {" sk-ant-abc", std::nullopt, false, false},  // and untrimmed
        {"", std::string(""), false, true},           // an empty CLI path is still a found CLI
        {"", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        settings.setAnthropicAPIKey(c.key);
        tools = fiveTools();
        tools[1].isDetected = c.toolDetected;
        claude = c.cli;
        model_.reset();
        model().runBackgroundSetup();
        settle();
        EXPECT_EQ(model().canContinue(), c.expected) << "key '" << c.key << "'";
    }
}

TEST_F(OnboardingTest, ContinueAndBackMoveOnePageAndTheLastPageIsAlwaysOpen) {
    EXPECT_FALSE(model().canContinue());
    model().goForward();
    EXPECT_EQ(model().fields().step, 0);  // disabled Continue does nothing
    model().setAPIKey("sk-ant-1");
    model().goForward();
    EXPECT_EQ(model().fields().step, 1);
    EXPECT_TRUE(model().isLastStep());
    model().setAPIKey("");
    EXPECT_TRUE(model().canContinue());
    model().goForward();
    EXPECT_EQ(model().fields().step, 1);
    model().goBack();
    model().goBack();
    EXPECT_EQ(model().fields().step, 0);
    EXPECT_EQ(model().stepCount(), 2);
}

TEST_F(OnboardingTest, CompletionChoosesTheAgentSendsTheSignalAndSetsTheFlag) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> cli;
        std::vector<std::string> detectedIds;
        AIProvider provider;
        std::string toolName;
    };
    const std::vector<Case> cases = {
        {"key and CLI", "sk-ant-1", "/usr/local/bin/claude", {}, AIProvider::anthropicAPI, "Anthropic API"},
        // An unprefixed key never beats the CLI that was found (the provider would refuse it).
        {"unprefixed key and CLI", "ant-1", "/usr/local/bin/claude", {}, AIProvider::claudeCLI, "Claude Code"},
        {"CLI only", "", "/usr/local/bin/claude", {"cursor"}, AIProvider::claudeCLI, "Claude Code"},
        {"first tool", "", std::nullopt, {"windsurf", "cursor"}, AIProvider::httpObserver, "Cursor"},
        {"claude_code entry without CLI", "", std::nullopt, {"cursor", "claude_code"}, AIProvider::httpObserver,
         "Claude Code"},
        {"nothing", "", std::nullopt, {}, AIProvider::claudeCLI, "Previous Tool"},
    };
    for (const auto& c : cases) {
        signals.clear();
        settings.setHasCompletedOnboarding(false);
        settings.setSelectedAIProvider(AIProvider::claudeCLI);
        settings.setSelectedToolName("Previous Tool");
        settings.setAnthropicAPIKey(c.key);
        tools = fiveTools();
        for (auto& tool : tools) {
            tool.isDetected = std::count(c.detectedIds.begin(), c.detectedIds.end(), tool.id) > 0;
        }
        claude = c.cli;
        model_.reset();
        model().runBackgroundSetup();
        settle();
        model().completeOnboarding();
        EXPECT_EQ(settings.selectedAIProvider(), c.provider) << c.name;
        EXPECT_EQ(settings.selectedToolName(), c.toolName) << c.name;
        EXPECT_EQ(signals, std::vector<std::string>{"app.onboarding.completed"}) << c.name;
        EXPECT_TRUE(settings.hasCompletedOnboarding()) << c.name;
    }
}

TEST_F(OnboardingTest, TheAPIKeyGoesToTheSecretStoreNeverTheSettingsFile) {
    model().setAPIKey("sk-ant-secret-123");
    model().completeOnboarding();
    EXPECT_EQ(settings.anthropicAPIKey(), "sk-ant-secret-123");
    bool inSecrets = false;
    for (const auto& [name, value] : secrets.secrets()) inSecrets |= value == "sk-ant-secret-123";
    EXPECT_TRUE(inSecrets);
    for (const auto& [key, value] : defaults.values()) {
        if (auto text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(text->find("sk-ant-secret"), std::string::npos) << key;
        }
    }
}

// ---- the AI page ----

TEST_F(OnboardingTest, TheCardAndItsOptionSlotsFollowTheStateTable) {
    EXPECT_EQ(model().card(), AICard::apiKey);
    EXPECT_FALSE(model().showsAPIKeyOption());
    EXPECT_TRUE(model().showsInstallerOption());

    model().setAPIKey("not-a-key");  // any stored key hides the installer
    EXPECT_EQ(model().card(), AICard::apiKey);
    EXPECT_FALSE(model().showsInstallerOption());
    model().setAPIKey("");

    tools[3].isDetected = true;
    tools[1].isDetected = true;
    tools[1].hasMCP = true;
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(model().card(), AICard::otherTool);
    EXPECT_EQ(model().firstDetectedTool()->name, "Cursor");
    EXPECT_TRUE(model().showsAPIKeyOption());
    EXPECT_FALSE(model().showsInstallerOption());
}

TEST_F(OnboardingTest, ClaudeFoundShowsTheReadyCardAndStoresThePath) {
    settings.setClaudeCLIPath("/old/claude");
    claude = "/home/u/.local/bin/claude";
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(model().card(), AICard::claudeReady);
    EXPECT_EQ(settings.claudeCLIPath(), "/home/u/.local/bin/claude");
    EXPECT_TRUE(model().showsAPIKeyOption());
}

TEST_F(OnboardingTest, NoClaudeFoundKeepsTheStoredPath) {
    settings.setClaudeCLIPath("/old/claude");
    model().runBackgroundSetup();
    settle();
    EXPECT_FALSE(model().fields().detectedClaude);
    EXPECT_EQ(settings.claudeCLIPath(), "/old/claude");
}

TEST_F(OnboardingTest, InstallStateMessages) {
    EXPECT_EQ(installStateMessage({}), "");
    EXPECT_EQ(installStateMessage({InstallState::Kind::checking, ""}), "Checking for existing installation...");
    EXPECT_EQ(installStateMessage({InstallState::Kind::installingNode, ""}), "Installing Node.js via Homebrew...");
    EXPECT_EQ(installStateMessage({InstallState::Kind::installingClaude, ""}), "Installing Claude Code CLI via npm...");
    EXPECT_EQ(installStateMessage({InstallState::Kind::authenticating, ""}), "Authenticating...");
    EXPECT_EQ(installStateMessage(InstallState::done("/x/claude")), "Installed!");
    EXPECT_EQ(installStateMessage(InstallState::failed("npm broke")), "npm broke");
}

TEST_F(OnboardingTest, AClaudeInstallReportsProgressAndSwitchesTheCardWithAPath) {
    claudeStates = {{InstallState::Kind::checking, ""}, {InstallState::Kind::installingClaude, ""},
                    InstallState::done("/home/u/.local/bin/claude")};
    claudeInstallPath = "/home/u/.local/bin/claude";
    std::vector<std::string> seen;
    model().changed.connect([&](OnboardingField field) {
        if (field == OnboardingField::installState) seen.push_back(model().installStateMessage());
    });
    model().installClaude();
    EXPECT_TRUE(model().fields().isInstallingClaude);
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"Checking for existing installation...",
                                              "Installing Claude Code CLI via npm...", "Installed!"}));
    EXPECT_FALSE(model().fields().isInstallingClaude);
    EXPECT_EQ(model().card(), AICard::claudeReady);
    EXPECT_EQ(settings.claudeCLIPath(), "/home/u/.local/bin/claude");
    EXPECT_TRUE(model().canContinue());
}

TEST_F(OnboardingTest, AFailedClaudeInstallKeepsTheMessageAndTheButton) {
    claudeStates = {{InstallState::Kind::checking, ""}, InstallState::failed("Node.js is required")};
    model().installClaude();
    settle();
    EXPECT_FALSE(model().fields().isInstallingClaude);
    EXPECT_EQ(model().installStateMessage(), "Node.js is required");
    EXPECT_EQ(model().card(), AICard::apiKey);
    EXPECT_TRUE(model().showsInstallerOption());
}

TEST_F(OnboardingTest, TheConsoleLinkOpensTheKeysPageOfTheConfiguredHost) {
    EXPECT_EQ(model().apiKeyConsoleHost(), "console.anthropic.com");
    model().openAPIKeyConsole();
    EXPECT_EQ(urls->urls, std::vector<std::string>{"https://console.anthropic.com/settings/keys"});
    EXPECT_EQ(std::string(kAPIKeyPlaceholder), "sk-ant-...");
}

// ---- background setup ----

TEST_F(OnboardingTest, BackgroundSetupRunsOncePerInstance) {
    model().runBackgroundSetup();
    settle();
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(detections, 2);  // the page's detection and the preparation's, once each
    model_.reset();
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(detections, 4);  // a new instance runs it all again
}

TEST_F(OnboardingTest, XcodeErrorLeavesXcodeNotOKAndAWarningPasses) {
    xcode = {StepStatus::State::error, "CLI tools not configured", {}};
    model().runBackgroundSetup();
    settle();
    EXPECT_FALSE(model().fields().xcodeOK);
    model_.reset();
    xcode = {StepStatus::State::warning, "old", {}};
    model().runBackgroundSetup();
    settle();
    EXPECT_TRUE(model().fields().xcodeOK);
}

TEST_F(OnboardingTest, PreparationRegistersOnlyDetectedToolsThatLackAnEntryOrASkill) {
    tools[0] = {"claude_code", "Claude Code", "terminal", "", true, true, true};
    tools[1] = {"cursor", "Cursor", "c", "", true, false, true};
    tools[2] = {"windsurf", "Windsurf", "w", "", true, true, false};
    tools[3] = {"codex", "Codex", "x", "", true, false, false};
    tools[4] = {"vscode", "VS Code", "v", "", false, false, false};
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(installs, (std::vector<std::string>{"mcp:cursor", "skill:windsurf", "mcp:codex", "skill:codex"}));
}

TEST_F(OnboardingTest, PreparationStartsAfterTheDetectionsAndOutlivesTheModel) {
    model().runBackgroundSetup();
    worker.runPending();  // the three detections
    model_.reset();       // the view goes away before their answers land
    settle();
    EXPECT_EQ(detections, 1);  // nothing was stored, so no preparation either
    // With the answers stored, the preparation runs on after the model is gone.
    model().runBackgroundSetup();
    worker.runPending();
    executor.runPending();
    model_.reset();
    settle();
    EXPECT_TRUE(fs::is_directory(home.path() / ".varnel" / "run"));
}

TEST_F(OnboardingTest, ProbeCandidatesAreAbsoluteOnly) {
    EXPECT_EQ(probeCandidates("/bundle/bin/TessikMCP", "/home/u"),
              (std::vector<fs::path>{"/bundle/bin/TessikProbe.dylib", "/home/u/.varnel/bin/TessikProbe.dylib"}));
    // A bare name would be read relative to wherever the process runs: not a place to load from.
    EXPECT_EQ(probeCandidates("TessikMCP", "/home/u"), std::vector<fs::path>{"/home/u/.varnel/bin/TessikProbe.dylib"});
}

// The probe copy through the real staging helper, in a temporary HOME and temporary folder.
class ProbeCopyTest : public OnboardingTest {
protected:
    ProbeCopyTest() : scoped({{"TESSIK_TMP_DIR", tmp.path().string()}}) {}
    void plant(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "probe from " << path.string();
    }
    std::string stagedText() {
        std::ifstream in(AppLaunch::stagedProbePath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    OnboardingModel::Services realStaging() {
        auto s = services();
        s.stageProbe = [](const fs::path& source) { return AppLaunch::stageProbe(source); };
        return s;
    }
    void prepare() {
        model_ = std::make_unique<OnboardingModel>(realStaging());
        model().runBackgroundSetup();
        settle();
    }
    tessik::testing::TemporaryDirectory tmp{"varnel-onboarding-tmp"};
    testing::ScopedEnvironment scoped;
    fs::path bundle = home.path() / "bundle";
    fs::path varnelBin = home.path() / ".varnel" / "bin";
};

TEST_F(ProbeCopyTest, TheFirstCandidateThatExistsIsCopiedThenSigned) {
    tessikMCP = (bundle / "TessikMCP").string();
    plant(bundle / "TessikProbe.dylib");
    plant(varnelBin / "TessikProbe.dylib");
    prepare();
    EXPECT_EQ(stagedText(), "probe from " + (bundle / "TessikProbe.dylib").string());
    EXPECT_EQ(signer->signedPaths, std::vector<fs::path>{AppLaunch::stagedProbePath()});
}

TEST_F(ProbeCopyTest, TheSecondCandidateServesWhenTheFirstIsMissingOrABareName) {
    for (std::string mcp : {(bundle / "TessikMCP").string(), std::string("TessikMCP")}) {
        tessikMCP = mcp;
        plant(varnelBin / "TessikProbe.dylib");
        prepare();
        EXPECT_EQ(stagedText(), "probe from " + (varnelBin / "TessikProbe.dylib").string()) << mcp;
    }
}

TEST_F(ProbeCopyTest, NeitherCandidateLeavesAnOlderCopyAndStillMakesTheFolders) {
    std::ofstream(AppLaunch::stagedProbePath()) << "older";
    prepare();
    EXPECT_EQ(stagedText(), "older");
    EXPECT_TRUE(signer->signedPaths.empty());
    for (auto folder : {".varnel", ".varnel/bin", ".varnel/run"}) EXPECT_TRUE(fs::is_directory(home.path() / folder));
}

TEST_F(ProbeCopyTest, APlantedLinkAtTheStagingPlaceIsReplacedNotWrittenThrough) {
    fs::path victim = home.path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, AppLaunch::stagedProbePath());
    plant(varnelBin / "TessikProbe.dylib");
    prepare();
    EXPECT_FALSE(fs::is_symlink(AppLaunch::stagedProbePath()));
    EXPECT_EQ(stagedText(), "probe from " + (varnelBin / "TessikProbe.dylib").string());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(OnboardingTest, AFailedProbeCopyIsNeverSigned) {
    fs::create_directories(home.path() / ".varnel" / "bin");
    std::ofstream(home.path() / ".varnel" / "bin" / "TessikProbe.dylib") << "probe";
    stageSucceeds = false;
    model().runBackgroundSetup();
    settle();
    EXPECT_EQ(staged.size(), 1u);
    EXPECT_TRUE(signer->signedPaths.empty());
}

// ---- the device page ----

TEST_F(OnboardingTest, TheFirstSimulatorBecomesTheDefaultWithoutChangingTheMode) {
    settings.setTestingMode(TestingMode::realDevice);
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"},
                                                            {kSimB, "iPhone 15 Pro", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
    EXPECT_EQ(settings.testingMode(), TestingMode::realDevice);
    EXPECT_EQ(appListsFor, std::vector<std::string>{std::string("sim:") + kSimA});
    EXPECT_EQ(model().fields().installedApps.size(), 1u);
    EXPECT_TRUE(model().showsAppCard());
}

TEST_F(OnboardingTest, AStaleStoredSimulatorStaysAndItsAppsAreStillAsked) {
    settings.setSelectedSimulatorUDID(kSimB);
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimB);
    EXPECT_EQ(appListsFor, std::vector<std::string>{std::string("sim:") + kSimB});
}

TEST_F(OnboardingTest, PickingSelectASimulatorClearsTheChoiceAndTheNextRefreshDefaultsAgain) {
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    settings.setTestingMode(TestingMode::android);
    model().refreshDevices();
    settle();
    model().pickSimulator("");
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), "");
    EXPECT_EQ(settings.testingMode(), TestingMode::simulatorOnly);
    EXPECT_TRUE(model().fields().installedApps.empty());
    EXPECT_FALSE(model().showsAppCard());
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
}

TEST_F(OnboardingTest, AnEmulatorClickSelectsItAndListsItsPackages) {
    adb = true;
    emulators = std::vector<SetupService::AndroidEmulator>{{"emulator-5554", "Pixel_7"}, {"emulator-5556", "Pixel_8"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.androidEmulatorSerial(), "emulator-5554");
    EXPECT_EQ(settings.testingMode(), TestingMode::simulatorOnly);  // the default does not switch the mode
    model().pickEmulator("emulator-5556");
    settle();
    EXPECT_EQ(settings.testingMode(), TestingMode::android);
    EXPECT_EQ(appListsFor.back(), "adb:emulator-5556");
    model().setAppSetting("com.example.android");
    EXPECT_EQ(settings.androidPackageName(), "com.example.android");
    EXPECT_EQ(settings.bundleIdentifier(), "");
    // In android mode a refresh lists the selected emulator's packages, not a simulator's.
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(appListsFor.back(), "adb:emulator-5556");
}

TEST_F(OnboardingTest, GooglePlayMarksFollowTheNewestRefreshOnly) {
    adb = true;
    emulators = std::vector<SetupService::AndroidEmulator>{{"emulator-5554", "Pixel_7"}};
    model().refreshDevices();
    worker.runPending();
    executor.runPending();  // the first marks job is queued
    model().refreshDevices();
    worker.runNewest();  // the second listing
    executor.runPending();
    ASSERT_EQ(worker.jobs.size(), 2u);
    googlePlay = {{"emulator-5554", false}};
    worker.runNewest();  // the second marks job finishes first
    executor.runPending();
    googlePlay = {{"emulator-5554", true}};
    worker.runNewest();  // the first one finishes last: dropped
    executor.runPending();
    EXPECT_FALSE(model().showsGooglePlayBox());
    EXPECT_EQ(model().fields().googlePlayWarnings, (std::map<std::string, bool>{{"emulator-5554", false}}));
}

TEST_F(OnboardingTest, TheGooglePlayBoxShowsOnlyForTheSelectedMarkedEmulator) {
    adb = true;
    emulators = std::vector<SetupService::AndroidEmulator>{{"emulator-5554", "Pixel_7"}, {"emulator-5556", "Play"}};
    googlePlay = {{"emulator-5556", true}};
    model().refreshDevices();
    settle();
    EXPECT_FALSE(model().showsGooglePlayBox());
    model().pickEmulator("emulator-5556");
    EXPECT_TRUE(model().showsGooglePlayBox());
}

TEST_F(OnboardingTest, AnOlderDeviceListingIsDropped) {
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "old", "iOS.17.5"}};
    model().refreshDevices();
    simulators = std::vector<SetupService::BootedSimulator>{{kSimB, "new", "iOS.17.5"}};
    model().refreshDevices();
    worker.runPending(true);  // newest first: the old answer lands last
    settle();
    ASSERT_EQ(model().fields().bootedSimulators.size(), 1u);
    EXPECT_EQ(model().fields().bootedSimulators[0].name, "new");
}

TEST_F(OnboardingTest, WithoutAdbTheAndroidCardAndEmulatorsStayAsTheyWere) {
    model().refreshDevices();
    settle();
    EXPECT_FALSE(model().showsAndroidCard());
    adb = true;
    emulators = std::vector<SetupService::AndroidEmulator>{{"emulator-5554", "Pixel_7"}};
    model().refreshDevices();
    settle();
    adb = false;
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().fields().androidEmulators.size(), 1u);
    EXPECT_TRUE(model().showsAndroidCard());
}

TEST_F(OnboardingTest, BootingWaitsThenRefreshes) {
    model().bootSimulator();
    EXPECT_TRUE(model().fields().isBootingSimulator);
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    settle();
    EXPECT_TRUE(model().fields().isBootingSimulator);  // the settle wait is still running
    settleWithTimers();
    EXPECT_EQ(boots, 1);
    EXPECT_FALSE(model().fields().isBootingSimulator);
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
}

TEST_F(OnboardingTest, ResultsForAClosedViewAreDropped) {
    simulators = std::vector<SetupService::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    model().bootSimulator();
    model_.reset();
    settleWithTimers();  // would crash or write settings if an answer reached the gone model
    EXPECT_EQ(settings.selectedSimulatorUDID(), "");
}

// ---- the Android CLI card ----

TEST_F(OnboardingTest, TheCardShowsOneOfFourForms) {
    adb = true;
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);
    statusTexts = {"1/3 Downloading Android CLI (darwin_amd64)...", "Ready"};
    model().installAndroidCLI();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::installing);
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>(kStartingInstall));
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
    EXPECT_FALSE(model().fields().androidCLIStatus);

    model_.reset();
    cliResult = {CLIKind::urlUnreachable, ""};
    model().installAndroidCLI();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::failed);
    EXPECT_EQ(model().fields().androidCLIStatus, cliResult.userMessage());
}

TEST_F(OnboardingTest, ProgressTextsKeepTheirOrderAndNoneLandsAfterTheOutcome) {
    statusTexts = {"1/3 Downloading Android CLI (darwin_amd64)...", "2/3 Running android init..."};
    cliResult = {CLIKind::failed, "boom"};
    std::vector<std::optional<std::string>> seen;
    model().changed.connect([&](OnboardingField field) {
        if (field == OnboardingField::androidCLIStatus) seen.push_back(model().fields().androidCLIStatus);
    });
    model().installAndroidCLI();
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>("Install failed: boom"));
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{
                        kStartingInstall, "1/3 Downloading Android CLI (darwin_amd64)...",
                        "2/3 Running android init...", "Install failed: boom"}));
}

TEST_F(OnboardingTest, AStatusTextArrivingAfterTheOutcomeIsDropped) {
    std::function<void(const std::string&)> keptStatus;
    auto s = services();
    s.installAndroidCLI = [&](const SetupService::Consent&, const std::function<void(const std::string&)>& onStatus) {
        keptStatus = onStatus;
        return CLIResult{CLIKind::failed, "boom"};
    };
    model_ = std::make_unique<OnboardingModel>(s);
    model().installAndroidCLI();
    settle();
    keptStatus("3/3 Installing Android skills...");  // a straggler from the installer's thread
    settle();
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>("Install failed: boom"));
}

TEST_F(OnboardingTest, AutoInstallRunsOncePerInstanceAndOnlyWithAdb) {
    model().refreshDevices();
    settleWithTimers();
    EXPECT_FALSE(model().fields().didAutoTryAndroidCLI);
    EXPECT_EQ(cliInstalls, 0);
    adb = true;
    cliResult = {CLIKind::failed, "boom"};
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);  // 0.1 s later
    executor.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(model().fields().didAutoTryAndroidCLI);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::installing);
    settleWithTimers();
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(cliInstalls, 1);  // a failure is not retried automatically
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::failed);
}

TEST_F(OnboardingTest, ACLIAlreadyPresentShowsReadyAndInstallsNothing) {
    adb = true;
    androidCLI = "/home/u/.varnel/bin/android";
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
    EXPECT_EQ(cliInstalls, 0);
}

TEST_F(OnboardingTest, DeclinedConsentKeepsTheInstallRowAndAButtonAsksAgain) {
    adb = true;
    consentAnswer = false;
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(consentRequests.size(), 1u);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(consentRequests.size(), 1u);  // asked once per instance without a press
    consentAnswer = true;
    model().installAndroidCLI();  // "Install now"
    settle();
    EXPECT_EQ(consentRequests.size(), 2u);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
}

TEST_F(OnboardingTest, WithoutAnInstallerHostNothingIsOfferedOrCopied) {
    installerHost = "";
    adb = true;
    model().refreshDevices();
    settleWithTimers();
    model().installAndroidCLI();
    settle();
    model().copyAndroidCLIInstallCommand();
    EXPECT_EQ(cliInstalls, 0);
    EXPECT_FALSE(model().fields().didAutoTryAndroidCLI);
    EXPECT_FALSE(model().canInstallAndroidCLI());
    EXPECT_FALSE(model().installerUnavailableReason().empty());
    EXPECT_TRUE(clipboard->texts.empty());
}

TEST_F(OnboardingTest, TheCopiedCommandDownloadsForThisMachineThenRunsTheFile) {
    model().copyAndroidCLIInstallCommand();
    ASSERT_EQ(clipboard->texts.size(), 1u);
    const std::string& command = clipboard->texts[0];
    EXPECT_EQ(command,
              "f=\"$(mktemp)\" && curl -fsSL -o \"$f\" -- "
              "'https://dl.example.com/android/cli/latest/darwin_amd64/install.sh' && bash \"$f\"");
    EXPECT_EQ(command.find('|'), std::string::npos);
    EXPECT_EQ(command.find("sudo"), std::string::npos);
}

TEST_F(OnboardingTest, ASecondInstallRequestWhileOneRunsIsIgnored) {
    model().installAndroidCLI();
    model().installAndroidCLI();
    settle();
    EXPECT_EQ(cliInstalls, 1);
}

}  // namespace
}  // namespace varnel
