// The onboarding model: Continue and completion, the AI page and the machine's background
// preparation. The device page and the Android CLI card are in OnboardingDeviceTests.cpp.

#include "OnboardingFixture.h"

namespace varnel::onboarding_testing {
namespace {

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

// The shipped tree keeps the probe in TessikMCP's Bundled/ folder, a place the copy beside
// TessikMCP alone never reached.
TEST_F(OnboardingTest, ProbeCandidatesAreAbsoluteOnlyAndIncludeTheBundledProbe) {
    EXPECT_EQ(probeCandidates("/bundle/bin/TessikMCP", "/home/u"),
              (std::vector<fs::path>{"/bundle/bin/TessikProbe.dylib", "/bundle/bin/Bundled/TessikProbe.dylib",
                                     "/home/u/.varnel/bin/TessikProbe.dylib"}));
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

}  // namespace
}  // namespace varnel::onboarding_testing
