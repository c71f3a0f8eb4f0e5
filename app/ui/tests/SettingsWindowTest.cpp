// The settings drawer and the feedback sheet in the application's window on the core's
// fakes, on a virtual display with OpenGL: the sections, the AI tool cards, the custom server
// rows and the feedback sheet's four states against their references.
// TESSIK_UPDATE_REFERENCES=1 writes the screenshots over the references.
#include "AppWindowFixture.h"

#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <thread>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

using Tool = AIToolDetector::DetectedTool;

class SettingsWindowTest : public testing::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        home = home_.path().string();
    }
    // Claude Code and Cursor found; Cursor without its TessikMCP entry.
    void startWithTools(bool backend = true)
    {
        start(true, quietCanvas(), [this, backend](SettingsDrawerModel::Services& services) {
            services.detectTools = [this] {
                std::lock_guard lock(mutex);
                return tools;
            };
            services.installMCP = [this](const std::string& id) {
                std::lock_guard lock(mutex);
                installs.push_back(id);
                for (auto& tool : tools)
                    if (tool.id == id) tool.hasMCP = true;
                return AIToolDetector::Outcome{true, ""};
            };
            services.installSkill = [](const std::string& id) {
                return AIToolDetector::Outcome{false, "Skills not supported for " + id + " yet"};
            };
            services.checkHealth = [](const SettingsSnapshot& settings) {
                return HealthResults{{StepStatus::State::ready, "Available", {}},
                                     {settings.enableFigmaMCP ? StepStatus::State::ready : StepStatus::State::error, "", {}},
                                     {StepStatus::State::warning, "Needs authentication", {}}};
            };
            services.findClaude = [] { return std::optional<std::string>(); };
            services.stableTessikPath = [] { return std::optional<std::string>("/home/qa/.varnel/bin/TessikMCP"); };
            services.runCommand = [this](const std::string& command) {
                std::lock_guard lock(mutex);
                commands.push_back(command);
            };
            services.home = home;
            services.version = "1.4.2";
            if (!backend) services.feedbackUnavailableReason = "No feedback server is configured.";
        });
    }
    // As a user opens it: the top bar's gear, then the section's header.
    void openSettings(const QString& section = {})
    {
        click("settingsButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("section_about") != nullptr; }, 3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->settingsDrawer().fields().isDetecting; }, 3000));
        // The slide in, however long a loaded machine takes over it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("settingsDrawer")->property("openness").toDouble() >= 1; }, 20000));
        if (section.isEmpty()) return;
        click(("header_" + section.toStdString()).c_str());
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_->settingsDrawer().fields().expandedSection == section.toStdString(); }, 3000));
        restPointer();
        QTest::qWait(200);  // the section unfolds
    }
    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(find(name)); }
    bool visible(const char* name) const { return item(name) && item(name)->isVisible(); }
    void click(const char* name)
    {
        auto* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void clickAt(QQuickItem* target, QPointF point)
    {
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, target->mapToScene(point).toPoint());
        QCoreApplication::processEvents();
    }

    std::string home;
    std::mutex mutex;
    std::vector<Tool> tools{
        {"claude_code", "Claude Code", "terminal", "", true, true, true},
        {"cursor", "Cursor", "cursorarrow.rays", "", true, false, false},
        {"windsurf", "Windsurf", "wind", "", false, false, false},
    };
    std::vector<std::string> installs;
    std::vector<std::string> commands;
};

TEST_F(SettingsWindowTest, SectionsOpenOneAtATimeFromTheirHeaders)
{
    tools[0].configPath = tools[1].configPath = "";
    startWithTools();
    openSettings();
    EXPECT_EQ(app_->settingsDrawer().fields().expandedSection, std::nullopt);
    expectShot("settings-collapsed");
    click("header_general");
    EXPECT_EQ(app_->settingsDrawer().fields().expandedSection, "general");
    click("header_integrations");
    EXPECT_EQ(app_->settingsDrawer().fields().expandedSection, "integrations");
    click("header_integrations");
    EXPECT_EQ(app_->settingsDrawer().fields().expandedSection, std::nullopt);
}

TEST_F(SettingsWindowTest, AIConfigurationListsToolsAndCursorInstallsAndHidesTheModel)
{
    tools[0].configPath = home + "/.claude.json";
    tools[1].configPath = home + "/.cursor/mcp.json";
    startWithTools();
    app_->settings().setAnthropicAPIKey("sk-ant-test");
    openSettings("ai_provider");
    EXPECT_TRUE(visible("tool_claude_code"));
    EXPECT_TRUE(visible("tool_cursor"));
    EXPECT_EQ(find("tool_windsurf"), nullptr) << "tools that are not found get no card";
    EXPECT_TRUE(visible("modelBlock"));
    expectShot("settings-ai");

    click("tool_cursor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->settingsDrawer().isInstallingTool("cursor"); }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(app_->settings().selectedToolName(), "Cursor");
    EXPECT_EQ(installs, std::vector<std::string>{"cursor"});
    EXPECT_FALSE(visible("modelBlock"));
    EXPECT_FALSE(visible("installMCP_cursor"));

    click("installSkill_cursor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("installFailure_cursor"); }, 3000));
    EXPECT_EQ(find("installFailure_cursor")->property("text").toString(), "Skills not supported for cursor yet");
}

TEST_F(SettingsWindowTest, GeneralInDevModeShowsTheProjectPath)
{
    startWithTools();
    app_->settings().setDevModeEnabled(true);
    app_->settings().setProjectPath("/code/Shop");
    openSettings("general");
    EXPECT_TRUE(visible("projectPathRow"));
    expectShot("settings-general");
    click("devModeToggle");
    EXPECT_FALSE(app_->settings().devModeEnabled());
    QTest::qWait(100);
    EXPECT_FALSE(visible("projectPathRow"));
    EXPECT_EQ(app_->settings().projectPath(), "/code/Shop");
}

TEST_F(SettingsWindowTest, IntegrationsShowHealthAndKeepCustomRowsApart)
{
    startWithTools();
    app_->settings().setCustomMCPs({{"docs", "http://127.0.0.1:9100/mcp", "http", true}, {"docs", "npx docs-mcp", "stdio", false}});
    app_->settings().setEnableLinearMCP(true);
    openSettings("integrations");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->settingsDrawer().fields().healthResults.has_value(); }, 3000));
    expectShot("settings-integrations");

    click("installEnabled");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->settingsDrawer().fields().isInstalling; }, 5000));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_NE(commands[0].find("mcp add figma-desktop"), std::string::npos);
        EXPECT_NE(commands[1].find("mcp add linear-server -t http 'https://mcp.linear.app/mcp'"), std::string::npos);
    }

    auto* second = item("customRow1");
    ASSERT_NE(second, nullptr);
    auto* remove = findItem(second, "removeCustom");
    ASSERT_NE(remove, nullptr);
    clickAt(remove, QPointF(remove->width() / 2, remove->height() / 2));
    ASSERT_EQ(app_->settings().customMCPs().size(), 1u) << "only that row goes";
    EXPECT_EQ(app_->settings().customMCPs()[0].command, "http://127.0.0.1:9100/mcp");
}

TEST_F(SettingsWindowTest, AboutShowsTheVersionAndResetReturnsToOnboarding)
{
    startWithTools();
    openSettings("about");
    EXPECT_EQ(find("versionText")->property("text").toString(), "v1.4.2");
    expectShot("settings-about");
    click("soundToggle");
    EXPECT_EQ(defaults_->boolean("varnel.sound.muted"), true);
    click("analyticsToggle");
    EXPECT_FALSE(app_->settings().analyticsEnabled());
    click("resetButton");
    EXPECT_FALSE(app_->settings().hasCompletedOnboarding());
    EXPECT_FALSE(app_->settings().analyticsEnabled());
    EXPECT_EQ(defaults_->boolean("varnel.sound.muted"), true);
}

TEST_F(SettingsWindowTest, WithoutABackendFeedbackIsOffAndSaysWhy)
{
    startWithTools(false);
    openSettings("about");
    EXPECT_FALSE(find("sendFeedback")->property("enabled").toBool());
    EXPECT_TRUE(visible("feedbackUnavailable"));
}

TEST_F(SettingsWindowTest, FeedbackSheetFreshSendingFailedAndThanked)
{
    std::atomic<bool> hold{true};
    std::atomic<int> attempts{0};
    std::vector<std::pair<std::string, std::string>> sent;
    submitFeedback_ = [&](const std::string& type, const std::string& message) {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(mutex);
        sent.emplace_back(type, message);
        return ++attempts > 1;
    };
    startWithTools();
    openSettings("about");
    click("sendFeedback");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("submitFeedback"); }, 3000));
    QTest::qWait(300);
    EXPECT_FALSE(find("submitFeedback")->property("enabled").toBool());
    expectShot("feedback-fresh");

    click("chip_bug");
    app_->feedbackForm().setMessage("  Login button does nothing\n");
    QTest::qWait(50);
    click("submitFeedback");
    EXPECT_TRUE(app_->feedbackForm().isSending());
    expectShot("feedback-sending");
    hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("failureLine"); }, 3000));
    expectShot("feedback-failed");

    click("submitFeedback");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("thanksView"); }, 3000));
    expectShot("feedback-thanked");
    std::lock_guard lock(mutex);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (std::pair<std::string, std::string>{"bug", "  Login button does nothing\n"}));
}

}  // namespace
}  // namespace varnel
