#include "core/drawers/SettingsDrawerModel.h"

#include "core/backend/Analytics.h"
#include "core/library/RunSounds.h"
#include "core/platform/ManualExecutor.h"
#include "core/platform/ShellQuote.h"
#include "core/platform/SecretStore.h"
#include "core/settings/ServiceSettings.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace varnel {
namespace {

using Tool = AIToolDetector::DetectedTool;
using State = StepStatus::State;

// Jobs run when the test says, oldest or newest first, so answers can arrive out of order.
class OrderedWorker final : public Worker {
public:
    void run(Task job) override { jobs.push_back(std::move(job)); }
    void runOldest() {
        Task job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
    void runNewest() {
        Task job = std::move(jobs.back());
        jobs.pop_back();
        job();
    }
    std::deque<Task> jobs;
};

std::vector<Tool> twoDetectedTools() {
    return {{"claude_code", "Claude Code", "terminal", "/home/u/.claude.json", true, false, true},
            {"cursor", "Cursor", "cursorarrow.rays", "/home/u/.cursor/mcp.json", true, false, false},
            {"windsurf", "Windsurf", "wind", "/home/u/.codeium/windsurf/mcp_config.json"},
            {"codex", "Codex", "chevron.left.forwardslash.chevron.right", "/home/u/.codex/config.toml"},
            {"vscode", "VS Code", "chevron.left.forwardslash.chevron.right", "/home/u/.vscode/mcp.json"}};
}

HealthResults health(State figma, std::string message = "") {
    return {{State::ready, "Available (build/mcp-server/TessikMCP)", {}}, {figma, std::move(message), {}}, {State::error, "Not installed", {}}};
}

class SettingsDrawerTest : public ::testing::Test {
protected:
    SettingsDrawerModel::Services services() {
        return {
            executor,
            worker,
            settings,
            events,
            [this] {
                ++detections;
                return tools;
            },
            [this](const std::string& id) {
                calls.push_back("installMCP:" + id);
                if (mcpInstallWorks) {
                    for (auto& tool : tools)
                        if (tool.id == id) tool.hasMCP = true;
                }
                return AIToolDetector::Outcome{mcpInstallWorks, mcpInstallWorks ? "" : "Could not write ~/.cursor/mcp.json"};
            },
            [this](const std::string& id) {
                calls.push_back("installSkill:" + id);
                return AIToolDetector::Outcome{false, "Skills not supported for " + id + " yet"};
            },
            [this](const SettingsSnapshot& snapshot) {
                calls.push_back(std::string("check:figma=") + (snapshot.enableFigmaMCP ? "on" : "off"));
                return nextHealth;
            },
            [this] { return foundClaude; },
            [] { return std::optional<std::string>("/home/u/.varnel/bin/TessikMCP"); },
            [this](const std::string& command) {
                calls.push_back("run:" + command);
                if (onCommand) onCommand();
            },
            [this](std::function<void(std::optional<std::string>)> done) { folderDone = std::move(done); },
            clipboard,
            urls,
            &sounds,
            "/home/u",
            "https://mcp.linear.app/mcp",
            "https://varnel.app",
            version,
            feedbackReason,
        };
    }
    SettingsDrawerModel& model() {
        if (!model_) model_ = std::make_unique<SettingsDrawerModel>(services());
        return *model_;
    }
    void settle() {
        while (!worker.jobs.empty() || executor.runPending() > 0) {
            while (!worker.jobs.empty()) worker.runOldest();
        }
    }
    void appearAndSettle(std::optional<std::string> section = std::nullopt) {
        model().appear(std::move(section));
        settle();
    }

    ManualExecutor executor;
    OrderedWorker worker;
    ManualWorker settingsWorker;
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    UserSettings settings{{defaults, secrets, executor, settingsWorker, [] { return std::optional<std::string>(); }}};
    AppEvents events;
    RecordingSoundPlayer player;
    RunSounds sounds{defaults, player};
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();

    std::vector<Tool> tools = twoDetectedTools();
    int detections = 0;
    bool mcpInstallWorks = true;
    HealthResults nextHealth = health(State::ready, "Connected");
    std::optional<std::string> foundClaude;
    std::vector<std::string> calls;
    std::function<void()> onCommand;
    std::function<void(std::optional<std::string>)> folderDone;
    std::optional<std::string> version = "2.3.1";
    std::string feedbackReason;
    std::unique_ptr<SettingsDrawerModel> model_;
};

// ---- the drawer ----

TEST_F(SettingsDrawerTest, HeadersOpenOneSectionAtATime) {
    appearAndSettle();
    EXPECT_EQ(model().fields().expandedSection, std::nullopt);
    const std::pair<const char*, std::optional<std::string>> presses[] = {
        {"general", "general"},
        {"integrations", "integrations"},  // opens it and closes General in one change
        {"integrations", std::nullopt},    // pressing the open one closes everything
        {"about", "about"},
    };
    for (const auto& [press, expanded] : presses) {
        model().toggleSection(press);
        EXPECT_EQ(model().fields().expandedSection, expanded) << press;
    }
}

TEST_F(SettingsDrawerTest, InitialSectionIsOpenedOnEachShowingAndUnknownIdsOpenNothing) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt}, {"about", "about"}, {"nowhere", "nowhere"}};
    for (const auto& [initial, expanded] : cases) {
        model().toggleSection("general");
        appearAndSettle(initial);
        EXPECT_EQ(model().fields().expandedSection, expanded);
        for (const auto& section : kSettingsSections) EXPECT_EQ(model().isExpanded(section.id), expanded == section.id);
        model().disappear();
    }
    appearAndSettle("about");
    model().toggleSection("about");
    EXPECT_EQ(model().fields().expandedSection, std::nullopt);
}

TEST_F(SettingsDrawerTest, EventsOpenSectionsOnlyWhileShownAndOnlyForText) {
    appearAndSettle("general");
    const std::pair<EventObject, std::string> posts[] = {
        {EventObject(std::string("knowledge")), "knowledge"},
        {EventObject(42.0), "knowledge"},          // a number is ignored
        {EventObject(std::monostate()), "knowledge"},  // no object is ignored
    };
    for (const auto& [object, expanded] : posts) {
        events.expandSettingsSection.emit(object);
        EXPECT_EQ(model().fields().expandedSection, expanded);
    }
    events.expandAISettings.emit();
    EXPECT_EQ(model().fields().expandedSection, "ai_provider");
    events.expandAISettings.emit();
    EXPECT_EQ(model().fields().expandedSection, "ai_provider") << "an open AI section stays open";

    model().disappear();
    events.expandSettingsSection.emit(std::string("about"));
    EXPECT_EQ(model().fields().expandedSection, "ai_provider") << "a closed drawer does not listen";
}

TEST_F(SettingsDrawerTest, EachShowingDetectsAndChecksAgainOffTheMainThread) {
    for (int showing = 1; showing <= 2; ++showing) {
        model().appear(std::nullopt);
        EXPECT_TRUE(model().fields().isDetecting);
        EXPECT_TRUE(model().fields().detectedTools.empty()) << "nothing is detected on the main thread";
        EXPECT_FALSE(model().fields().healthResults);
        settle();
        EXPECT_EQ(detections, showing);
        EXPECT_FALSE(model().fields().isDetecting);
        EXPECT_EQ(model().fields().detectedTools.size(), 5u);
        ASSERT_TRUE(model().fields().healthResults);
        EXPECT_EQ(model().fields().healthResults->figma.message, "Connected");
        EXPECT_EQ(model().fields().stableTessikPath, "/home/u/.varnel/bin/TessikMCP");
        model().disappear();
    }
}

TEST_F(SettingsDrawerTest, AnswersForAClosedOrGoneDrawerAreDropped) {
    model().appear(std::nullopt);
    model().disappear();
    settle();
    EXPECT_TRUE(model().fields().detectedTools.empty());
    EXPECT_FALSE(model().fields().healthResults);
    EXPECT_FALSE(model().fields().isDetecting);

    model().appear(std::nullopt);
    model_.reset();
    settle();  // nothing left to reach
}

TEST_F(SettingsDrawerTest, TheNewestStartedHealthCheckWins) {
    appearAndSettle();
    model().checkHealthNow();  // older
    model().checkHealthNow();  // newer
    nextHealth = health(State::ready, "newer");
    worker.runNewest();
    executor.runPending();
    nextHealth = health(State::warning, "older");
    worker.runNewest();  // the older check finishes last
    executor.runPending();
    EXPECT_EQ(model().fields().healthResults->figma.message, "newer");
}

// ---- AI configuration ----

TEST_F(SettingsDrawerTest, ChoicesWriteToolAndProviderInTheirOrder) {
    appearAndSettle();
    std::vector<Setting> order;
    settings.changed.connect([&](Setting which) { order.push_back(which); });
    settings.setSelectedToolName("Something else");
    settings.setSelectedAIProvider(AIProvider::anthropicAPI);
    order.clear();

    struct Case {
        std::function<void()> choose;
        std::string tool;
        AIProvider provider;
        std::vector<Setting> order;
    };
    const Case cases[] = {
        {[&] { model().chooseTool("claude_code"); }, "Claude Code", AIProvider::claudeCLI,
         {Setting::selectedToolName, Setting::selectedAIProvider}},
        {[&] { model().chooseAnthropicAPI(); }, "Anthropic API", AIProvider::anthropicAPI,
         {Setting::selectedAIProvider, Setting::selectedToolName}},
    };
    for (const auto& c : cases) {
        order.clear();
        c.choose();
        EXPECT_EQ(settings.selectedToolName(), c.tool);
        EXPECT_EQ(settings.selectedAIProvider(), c.provider);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(defaults.text("selectedToolName"), c.tool);
    }
    EXPECT_TRUE(isAnthropicAPISelected(settings));
    for (const auto& tool : model().fields().detectedTools) EXPECT_FALSE(isToolSelected(settings, tool)) << tool.name;
    EXPECT_TRUE(showsModelPicker(settings));
}

TEST_F(SettingsDrawerTest, CursorWithoutItsEntryInstallsRedetectsAndHidesTheModel) {
    appearAndSettle();
    ASSERT_TRUE(showsModelPicker(settings));
    for (bool works : {true, false}) {
        mcpInstallWorks = works;
        calls.clear();
        int before = detections;
        model().chooseTool("cursor");
        EXPECT_EQ(settings.selectedToolName(), "Cursor");
        EXPECT_EQ(settings.selectedAIProvider(), AIProvider::httpObserver);
        EXPECT_FALSE(showsModelPicker(settings));
        EXPECT_TRUE(model().isInstallingTool("cursor"));
        settle();
        EXPECT_FALSE(model().isInstallingTool("cursor"));
        EXPECT_EQ(detections, before + 1) << "detected again whether or not the install worked";
        EXPECT_EQ(calls, std::vector<std::string>{"installMCP:cursor"});
        // The next round starts without Cursor's entry again.
        for (auto& tool : tools)
            if (tool.id == "cursor") tool.hasMCP = false;
        model().refreshTools();
        settle();
    }
}

TEST_F(SettingsDrawerTest, ClaudeCodeTappedInstallsNothingAndATypedKeySelectsNothing) {
    appearAndSettle();
    settings.setSelectedToolName("Cursor");
    model().chooseTool("claude_code");
    settle();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("install", 0) == 0; }), 0);
    EXPECT_FALSE(model().fields().detectedTools[0].hasMCP) << "the card keeps its Install MCP button";

    settings.setAnthropicAPIKey("sk-ant-typed");
    EXPECT_EQ(settings.selectedToolName(), "Claude Code");
    EXPECT_FALSE(isAnthropicAPISelected(settings));
    EXPECT_EQ(secrets.secret("anthropicAPIKey"), "sk-ant-typed");
    EXPECT_FALSE(defaults.value("anthropicAPIKey")) << "the key lives in the secret store";
}

TEST_F(SettingsDrawerTest, InstallButtonsShowAFailureInOneLineAndRedetectOnSuccess) {
    appearAndSettle();
    mcpInstallWorks = false;
    model().installMCP("cursor");
    model().installMCP("cursor");  // busy: a second press does nothing
    settle();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "installMCP:cursor"), 1);
    EXPECT_EQ(model().installFailure("cursor"), "Could not write ~/.cursor/mcp.json");

    int before = detections;
    mcpInstallWorks = true;
    model().installMCP("cursor");
    EXPECT_EQ(model().installFailure("cursor"), "") << "a new attempt clears the line";
    settle();
    EXPECT_EQ(detections, before + 1);
    EXPECT_TRUE(model().fields().detectedTools[1].hasMCP);

    model().installSkill("windsurf");
    settle();
    EXPECT_EQ(model().installFailure("windsurf"), "Skills not supported for windsurf yet");
}

TEST_F(SettingsDrawerTest, HomeFolderIsShownAsTilde) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u/.cursor/mcp.json", "/home/u", "~/.cursor/mcp.json"},
        {"/opt/tool.json", "/home/u", "/opt/tool.json"},
        {"/home/u/a:/home/u/b", "/home/u", "~/a:~/b"},
        {"/home/u/x", "", "/home/u/x"},
    };
    for (auto [path, home, shown] : cases) EXPECT_EQ(abbreviateHome(path, home), shown) << path;
}

TEST_F(SettingsDrawerTest, AnyToolGetsTheStableCopyNotAPackageName) {
    appearAndSettle();
    model().copyStableTessikPath();
    EXPECT_EQ(clipboard->texts, std::vector<std::string>{"/home/u/.varnel/bin/TessikMCP"});
}

// ---- General ----

TEST_F(SettingsDrawerTest, AutoFindsTheToolOrKeepsTheTypedPath) {
    appearAndSettle();
    settings.setClaudeCLIPath("/typed/by/hand");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/typed/by/hand"}, {"/usr/local/bin/claude", "/usr/local/bin/claude"}};
    for (const auto& [found, path] : cases) {
        foundClaude = found;
        model().autoDetectClaude();
        EXPECT_TRUE(model().fields().isFindingClaude);
        settle();
        EXPECT_FALSE(model().fields().isFindingClaude);
        EXPECT_EQ(settings.claudeCLIPath(), path);
    }
}

TEST_F(SettingsDrawerTest, DevModeOffAndOnKeepsTheProjectPath) {
    settings.setProjectPath("/code/app");
    settings.setDevModeEnabled(true);
    settings.setDevModeEnabled(false);
    settings.setDevModeEnabled(true);
    EXPECT_EQ(settings.projectPath(), "/code/app");
}

TEST_F(SettingsDrawerTest, SliderValuesBecomeTurnLimitsByTruncation) {
    const std::pair<double, std::int64_t> cases[] = {{50, 50}, {59.9, 59}, {150, 150}, {299.99, 299}, {300, 300}};
    for (auto [slider, turns] : cases) {
        model().setMaxTurnsFromSlider(slider);
        EXPECT_EQ(settings.maxTurns(), turns) << slider;
        EXPECT_EQ(defaults.integer("maxTurns"), turns);
        EXPECT_EQ(maxTurnsSliderValue(settings.maxTurns()), static_cast<double>(turns));
    }
}

TEST_F(SettingsDrawerTest, TheFolderPanelReplacesThePathOnlyWhenAccepted) {
    settings.setProjectPath("/typed");
    const std::pair<std::optional<std::string>, std::string> cases[] = {{std::nullopt, "/typed"}, {"/chosen/App", "/chosen/App"}};
    for (const auto& [answer, path] : cases) {
        model().browseProjectFolder();
        ASSERT_TRUE(folderDone);
        folderDone(answer);
        EXPECT_EQ(settings.projectPath(), path);
    }
}

// ---- Knowledge base ----

// Deviation: an app's text stays under the app's key; the plain key keeps the general text.
TEST_F(SettingsDrawerTest, KnowledgeBaseIsWrittenUnderTheAppsKey) {
    settings.setKnowledgeBase("general notes");
    settings.setBundleIdentifier("com.example.shop");
    settings.setKnowledgeBase("login: qa@example.com");
    EXPECT_EQ(defaults.text("knowledgeBase"), "general notes");
    EXPECT_EQ(defaults.text("knowledgeBase_com.example.shop"), "login: qa@example.com");
}

// ---- MCP integrations ----

TEST_F(SettingsDrawerTest, CustomRowsAreKeptApartByPosition) {
    model().addCustomMCP();
    model().addCustomMCP();
    ASSERT_EQ(settings.customMCPs().size(), 2u);
    EXPECT_EQ(settings.customMCPs()[0], (CustomMCP{"", "", "stdio", true}));

    // Two rows of one (empty) name: editing one leaves the other.
    model().editCustomMCP(1, CustomMCPField::command, "http://127.0.0.1:9000/mcp");
    model().editCustomMCP(0, CustomMCPField::enabled, "", false);
    EXPECT_EQ(settings.customMCPs()[0], (CustomMCP{"", "", "stdio", false}));
    EXPECT_EQ(settings.customMCPs()[1], (CustomMCP{"", "http://127.0.0.1:9000/mcp", "stdio", true}));
    model().editCustomMCP(0, CustomMCPField::name, "tools");
    model().editCustomMCP(1, CustomMCPField::name, "tools");

    // Removing one of two rows sharing a name removes only that row.
    model().removeCustomMCP(0);
    ASSERT_EQ(settings.customMCPs().size(), 1u);
    EXPECT_EQ(settings.customMCPs()[0].command, "http://127.0.0.1:9000/mcp");
    model().removeCustomMCP(5);
    EXPECT_EQ(settings.customMCPs().size(), 1u);

    // The stored form is the plain JSON array.
    auto stored = defaults.data("customMCPs");
    ASSERT_TRUE(stored);
    EXPECT_EQ(tessik::stringFromBytes(*stored),
              R"([{"name":"tools","command":"http:\/\/127.0.0.1:9000\/mcp","transport":"stdio","enabled":true}])");
}

TEST_F(SettingsDrawerTest, InstallEnabledRunsTheChosenRegistrationsThenChecks) {
    appearAndSettle();
    tessik::testing::TemporaryDirectory folder("claude's");
    auto tool = folder.path() / "claude";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    settings.setClaudeCLIPath(tool.string());
    const std::string claude = shq(tool.string());
    const std::string figma = "run:" + claude + " mcp add figma-desktop -t http 'http://127.0.0.1:3845/mcp' 2>&1";
    const std::string linear = "run:" + claude + " mcp add linear-server -t http 'https://mcp.linear.app/mcp' 2>&1";
    struct Case {
        bool figmaOn, linearOn;
        std::function<void()> duringFigma;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {false, false, nullptr, {}},
        {false, true, nullptr, {linear}},
        {true, false, [&] { settings.setEnableLinearMCP(true); }, {figma, linear}},
        {true, true, [&] { settings.setEnableLinearMCP(false); }, {figma}},
    };
    for (const auto& c : cases) {
        settings.setEnableFigmaMCP(c.figmaOn);
        settings.setEnableLinearMCP(c.linearOn);
        onCommand = c.duringFigma;
        calls.clear();
        model().installEnabled();
        EXPECT_TRUE(model().fields().isInstalling);
        model().installEnabled();  // the button is disabled meanwhile
        settle();
        onCommand = nullptr;
        std::vector<std::string> runs;
        for (const auto& call : calls)
            if (call.rfind("run:", 0) == 0) runs.push_back(call);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(calls.back().rfind("check:", 0), 0u) << "the health check comes last";
        EXPECT_FALSE(model().fields().isInstalling);
    }
}

TEST_F(SettingsDrawerTest, AnInstallOutlivesItsShowingAndStillEnds) {
    appearAndSettle();
    settings.setEnableFigmaMCP(true);
    model().installEnabled();
    model().disappear();
    settle();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("run:", 0) == 0; }), 1);
    EXPECT_FALSE(model().fields().isInstalling);
}

// ---- About ----

TEST_F(SettingsDrawerTest, VersionTextFallsBack) {
    EXPECT_EQ(versionText(std::string("2.3.1")), "v2.3.1");
    EXPECT_EQ(versionText(std::nullopt), "v1.0.0");
    EXPECT_EQ(versionText(std::string()), "v1.0.0");
}

TEST_F(SettingsDrawerTest, SoundSwitchWritesTheMuteKey) {
    EXPECT_TRUE(model().isSoundOn());
    model().setSoundOn(false);
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), true);
    sounds.playTestPassed();
    EXPECT_TRUE(player.played.empty());
    model().setSoundOn(true);
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), false);
}

TEST_F(SettingsDrawerTest, ResetKeepsTheSoundAndTheAnalyticsChoiceAndReturnsToOnboarding) {
    settings.setHasCompletedOnboarding(true);
    settings.setAnalyticsEnabled(false);
    model().setSoundOn(false);
    model().resetAllSettings();
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_FALSE(settings.analyticsEnabled());
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), true);
}

TEST_F(SettingsDrawerTest, SwitchingAnalyticsOffStopsSignalsAtOnce) {
    tessik::testing::TemporaryDirectory dir("varnel-optout");
    RecordingAnalyticsClient client;
    Analytics analytics(client, {dir.path() / "analytics.jsonl", "app", "1.0", "Linux"});
    auto connection = stopAnalyticsOnOptOut(settings, analytics);
    analytics.start(settings.analyticsEnabled());
    analytics.track("test.started");
    settings.setAnalyticsEnabled(false);
    analytics.track("test.completed");
    settings.setAnalyticsEnabled(true);  // on again waits for the next start
    analytics.track("test.stopped");
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(client.sent.back().first, "test.started");
    settings.changed.disconnect(connection);
}

TEST_F(SettingsDrawerTest, WebsiteAndFeedbackFollowTheServiceSettings) {
    model().openWebsite();
    EXPECT_EQ(urls->urls, std::vector<std::string>{"https://varnel.app"});
    EXPECT_TRUE(model().canSendFeedback());
    model().setShowFeedbackSheet(true);
    EXPECT_TRUE(model().fields().showFeedbackSheet);

    feedbackReason = "No feedback server is configured";
    model_.reset();
    EXPECT_FALSE(model().canSendFeedback());
    model().setShowFeedbackSheet(true);
    EXPECT_FALSE(model().fields().showFeedbackSheet);
}

TEST(ServiceSettingsTest, TheWebsiteIsASettingWithADefault) {
    MemoryDefaultsStore defaults;
    ServiceSettings service(defaults);
    EXPECT_EQ(service.websiteURL(), "https://varnel.app");
    service.setWebsiteURL("http://127.0.0.1:8080/");
    EXPECT_EQ(service.websiteURL(), "http://127.0.0.1:8080/");
    EXPECT_FALSE(service.hasBackend());
}

}  // namespace
}  // namespace varnel
