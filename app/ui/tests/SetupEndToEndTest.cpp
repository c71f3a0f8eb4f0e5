// The System Status drawer as a new user meets it, in the real application on a virtual
// display: a temporary HOME, the fake agent as `claude`, the simulator stand-in with nothing
// booted and no `xcode-select`; the real environment check and the real fix runner.
#include "AppWindowFixture.h"
#include "SetupItems.h"

#include "adapters/ConsoleModel.h"
#include "core/setup/SetupChecks.h"
#include "varnel/testing/ToolHome.h"

#include "SimulatorSession.h"

#include "common/JsonCoding.h"

#include <QtQml/qqmlextensionplugin.h>

#include <signal.h>

#include <fstream>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

using tessik::json::Json;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
constexpr int kPatience = 60000;  // the machine may be loaded; each wait ends as soon as it holds

Json assistantText(const std::string& text) {
    return {{"type", "assistant"}, {"message", {{"content", Json::array({{{"type", "text"}, {"text", text}}})}}}};
}

class SetupEndToEndTest : public testing::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fs::create_directories(tools_.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools_.localBin() / tool);
        claude_ = tools_.installFakeAgent().string();
        environment_ = std::make_unique<testing::ScopedEnvironment>(tools_.environment());
        adjustEnvironment_ = [this](VarnelApp::Environment& environment) {
            environment.defaults->set("claudeCLIPath", claude_);
            environment.setupChecker = std::make_unique<SystemSetupChecker>("https://mcp.linear.app/mcp");
        };
        start(true);
        app_->canvas().setShowSetup(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible("setupChecklist"); }, kPatience));
        // The slide in may take many frames on a loaded machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("setupDrawer")->property("openness").toDouble() >= 1; }, kPatience));
    }
    void TearDown() override
    {
        AppWindowTest::TearDown();
        environment_.reset();
    }
    QQuickItem* item(const char* name) const { return testing::findItem(app_->window(), name); }
    bool visible(const char* name) const
    {
        auto* found = item(name);
        return found && found->opacity() > 0;
    }
    bool enabled(const char* name) const { return item(name) && item(name)->isEnabled(); }
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void click(const char* name) { click(item(name)); }
    QString text(const char* name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    bool phaseIs(FixPhase phase) { return QTest::qWaitFor([&] { return app_->fixFlow().phase() == phase; }, kPatience); }
    pid_t readPid(const std::string& name)
    {
        pid_t pid = 0;
        std::ifstream(tools_.home() / ".fake-claude" / name) >> pid;
        return pid;
    }

    testing::ToolHome tools_;
    std::unique_ptr<testing::ScopedEnvironment> environment_;
    std::string claude_;
};

TEST_F(SetupEndToEndTest, BootsThenFixesWithTwoReviewedCommandsOneOffOneEdited)
{
    EXPECT_EQ(text("setupMessage-Claude CLI").isEmpty(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("boot"); }, kPatience)) << "the simulator is in warning";
    EXPECT_FALSE(visible("installCLT")) << "no xcode-select on this machine";
    EXPECT_FALSE(visible("fix-Claude CLI")) << "Claude CLI is ready";
    EXPECT_TRUE(visible("fix-Xcode"));

    EXPECT_TRUE(text("setupMessage-Simulator").endsWith("none booted")) << text("setupMessage-Simulator").toStdString();
    click("boot");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("setupMessage-Simulator").endsWith(" (booted)"); }, kPatience))
        << text("setupMessage-Simulator").toStdString();
    EXPECT_FALSE(visible("boot"));

    auto one = tools_.home() / "one";
    auto two = tools_.home() / "two";
    auto edited = tools_.home() / "edited";
    tools_.setAgentTranscript(Json{
        {"events",
         {{{"line", assistantText("Xcode's tools are missing; two commands will do.")}},
          {{"line", {{"type", "result"},
                     {"result", "[{\"command\": \"touch " + one.string() + "\", \"description\": \"First marker\"},"
                                " {\"command\": \"touch " + two.string() + "\", \"description\": \"Second marker\"}]"}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(visible("fixWithClaude"));
    click("fixWithClaude");
    ASSERT_TRUE(phaseIs(FixPhase::approving)) << ::testing::PrintToString(app_->fixFlow().consoleLines());
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("approvalPanel"); }, kPatience));
    click(testing::findItem(item("proposedCommand0"), QStringLiteral("approveToggle")));
    click(testing::findItem(item("proposedCommand1"), QStringLiteral("editCommand")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->alerts().hasField(); }, kPatience));
    auto* field = item("alertField");
    ASSERT_NE(field, nullptr);
    field->setProperty("text", QString::fromStdString("touch " + edited.string()));
    click("alertButton0");
    click("runApproved");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->fixFlow().phase() == FixPhase::idle && !app_->fixFlow().consoleLines().empty() &&
                                             app_->fixFlow().consoleLines().back().rfind("[done]", 0) == 0; }, kPatience))
        << ::testing::PrintToString(app_->fixFlow().consoleLines());
    EXPECT_TRUE(fs::exists(edited));
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
    EXPECT_EQ(text("consoleTitle"), "Done");

    // The console colours its lines by their tags.
    auto* console = qobject_cast<ConsoleModel*>(item("consoleLines")->property("model").value<QObject*>());
    ASSERT_NE(console, nullptr);
    std::map<std::string, int> colours;
    for (int row = 0; row < console->rowCount(); ++row) {
        auto index = console->index(row);
        auto line = console->data(index, ConsoleModel::TextRole).toString().toStdString();
        colours[line.substr(0, line.find(' '))] = console->data(index, ConsoleModel::ColorRole).toInt();
    }
    EXPECT_EQ(colours["[claude]"], static_cast<int>(DsColor::neonPurple));
    EXPECT_EQ(colours["[run"], static_cast<int>(DsColor::neonBlue));
    EXPECT_EQ(colours["[ok]"], static_cast<int>(DsColor::neonGreen));
}

TEST_F(SetupEndToEndTest, StoppingAnAutoApprovedFixLeavesNothingOfTheAgentsGroup)
{
    app_->settings().setAutoApproveFixes(true);
    tools_.setAgentTranscript(Json{{"events",
                                    {{{"line", assistantText("Installing the command line tools.")}},
                                     {{"waitForFile", "never"}, {"line", {{"type", "result"}, {"result", "done"}}}}}},
                                   {"leaveChild", true}}
                                  .dump());
    click("fixWithClaude");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("stopFix") && !app_->fixFlow().consoleLines().empty(); }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readPid("child.pid") > 0; }, kPatience));
    pid_t agent = readPid("agent.pid");
    pid_t child = readPid("child.pid");
    click("stopFix");
    ASSERT_TRUE(phaseIs(FixPhase::idle));
    EXPECT_EQ(app_->fixFlow().consoleLines().back(), FixRunner::kStoppedLine);
    EXPECT_EQ(text("consoleTitle"), "Stopped");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(-agent, 0) != 0 && ::kill(child, 0) != 0; }, 10000))
        << "the agent's group is gone";
}

}  // namespace
}  // namespace varnel
