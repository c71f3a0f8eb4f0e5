// The System Status drawer in the application's window on the core's fakes, on a virtual
// display with OpenGL: the checklist's rows and actions, the fix flow's approval panel,
// console and edit dialog, each state against its reference. TESSIK_UPDATE_REFERENCES=1
// writes the screenshots over the references.
#include "AppWindowFixture.h"
#include "SetupItems.h"

#include "../../core/drawers/tests/ScriptedFixEngine.h"

#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

using State = StepStatus::State;
using testing::proposal;
using namespace std::chrono_literals;

// Answers once the test lets it, so "Checking..." can be seen.
class HeldSetupChecker final : public SetupChecker {
public:
    SetupStatus check(const SettingsSnapshot&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        return status;
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    SetupStatus status;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

SetupStatus newUserStatus() {
    SetupStatus status;
    status.claudeCLI = {State::ready, "2.1.0 (Claude Code)", {}};
    status.xcode = {State::error, "CLI tools not configured",
                    {"Xcode must be installed (for simulator access)", "Xcode does NOT need to be running",
                     "CLI tools install: xcode-select --install"}};
    status.simulator = {State::warning, "3 available \u2014 none booted",
                        {"A simulator will auto-boot when testing starts", "Or click the wand to boot one now"}};
    status.tessikMCP = {State::ready, "Connected", {}};
    status.figmaMCP = {State::error, "Not configured", {}};
    status.linearMCP = {State::ready, "Connected", {}};
    return status;
}

class SetupWindowTest : public testing::AppWindowTest {
protected:
    // The canvas with the drawer's runners scripted and `held` as the environment check.
    void startDrawer(bool holdCheck = false)
    {
        adjustEnvironment_ = [this, holdCheck](VarnelApp::Environment& environment) {
            auto checker = std::make_unique<HeldSetupChecker>();
            checker->status = status_;
            held_ = checker.get();
            if (!holdCheck) held_->release();
            environment.setupChecker = std::move(checker);
            environment.fixEngines = testing::scriptedEngines(script_);
            environment.adjustSetup = [this](SetupChecklistModel::Services& services) {
                services.bootSimulator = [this] { ++boots_; };
                services.installCommandLineTools = [this] { ++installs_; };
                services.hasXcodeSelect = [] { return true; };
            };
        };
        start(true);
        QTest::qWait(50);
        app_->settings().setEnableSlackMCP(true);
        app_->settings().setCustomMCPs({{"notes", "notes-mcp", "stdio", true}, {"notes", "n2", "http", true}});
        app_->canvas().setShowSetup(true);
        waitUntilOpen();
    }
    // On a loaded machine the drawer may not be built yet, and its slide in may take many
    // frames.
    void waitUntilOpen()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* drawer = item("setupDrawer");
                return drawer && drawer->property("openness").toDouble() >= 1;
            },
            20000));
    }
    void TearDown() override
    {
        // Nothing may hold the worker the application joins on its way out.
        if (held_) held_->release();
        gate_.store(true);
        AppWindowTest::TearDown();
    }
    QQuickItem* item(const char* name) const { return testing::findItem(app_->window(), name); }
    bool visible(const char* name) const
    {
        auto* found = item(name);
        return found && found->opacity() > 0;
    }
    bool enabled(const char* name) const { return item(name) && item(name)->isEnabled(); }
    void click(const char* name)
    {
        auto* found = item(name);
        ASSERT_NE(found, nullptr) << name;
        // Where the item is once laid out: rows just shown are placed at the next polish.
        QQuickTest::qWaitForPolish(app_->window());
        QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    QString text(const char* name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    void waitForPhase(FixPhase phase)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_->fixFlow().phase() == phase; }, 5000));
    }
    // Runners hold at their end until the gate opens (or they are stopped).
    void holdRunners()
    {
        script_.hold = [this](const std::atomic<bool>& stopped) {
            while (!gate_.load() && !stopped.load()) std::this_thread::sleep_for(5ms);
        };
    }
    void planTwoCommands()
    {
        script_.plan = {proposal("touch ~/varnel-one", "Create the first marker"),
                        proposal("xcode-select --switch /Applications/Xcode.app/Contents/Developer && sudo xcodebuild "
                                 "-license accept && xcodebuild -runFirstLaunch && defaults write com.apple.dt.Xcode "
                                 "IDESkipMacroFingerprintValidation -bool YES",
                                 "Point the tools at Xcode and accept its licence")};
    }

    SetupStatus status_ = newUserStatus();
    HeldSetupChecker* held_ = nullptr;
    testing::FixScript script_;
    std::atomic<bool> gate_{false};
    int boots_ = 0;
    int installs_ = 0;
};

TEST_F(SetupWindowTest, ChecksFirstThenShowsTheRowsWithTheirActions)
{
    startDrawer(true);
    EXPECT_TRUE(visible("setupChecking"));
    EXPECT_FALSE(visible("fixWithClaude"));
    EXPECT_FALSE(visible("refreshSetup"));
    expectShot("setup-checking");

    held_->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("setupChecklist"); }, 5000));
    EXPECT_FALSE(visible("setupChecking"));
    EXPECT_TRUE(visible("boot"));
    EXPECT_TRUE(visible("installCLT"));
    EXPECT_TRUE(visible("fix-Xcode"));
    EXPECT_FALSE(visible("fix-Claude CLI"));
    EXPECT_TRUE(visible("fixWithClaude"));
    click("instructions-Xcode");
    QTest::qWait(300);
    expectShot("setup-rows");

    click("boot");
    ASSERT_TRUE(QTest::qWaitFor([&] { return boots_ == 1; }, 5000));
    click("installCLT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return installs_ == 1; }, 5000));
}

TEST_F(SetupWindowTest, ReviewedCommandsAreShownInFullSwitchedEditedAndRun)
{
    startDrawer();
    planTwoCommands();
    holdRunners();
    click("fixWithClaude");
    waitForPhase(FixPhase::planning);
    EXPECT_FALSE(enabled("fixWithClaude"));
    EXPECT_FALSE(enabled("refreshSetup"));
    EXPECT_FALSE(visible("fix-Xcode"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("fixConsole"); }, 5000));
    EXPECT_EQ(text("consoleTitle"), "Claude is analyzing...");
    EXPECT_TRUE(visible("stopFix"));
    expectShot("setup-console-planning");

    gate_.store(true);
    waitForPhase(FixPhase::approving);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("approvalPanel"); }, 5000));
    // The first command off; the long one wraps whole.
    auto* first = item("proposedCommand0");
    ASSERT_NE(first, nullptr);
    auto* toggle = testing::findItem(first, QStringLiteral("approveToggle"));
    ASSERT_NE(toggle, nullptr);
    QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->fixFlow().proposedCommands()[0].approved; }, 2000));
    auto* longText = testing::findItem(item("proposedCommand1"), QStringLiteral("commandText"));
    EXPECT_GT(longText->property("lineCount").toInt(), 2) << "the whole command shows";
    EXPECT_FALSE(longText->property("truncated").toBool());
    expectShot("setup-approval");

    // The edit dialog: one field holding the command; Save stores what was typed.
    auto* second = testing::findItem(item("proposedCommand1"), QStringLiteral("editCommand"));
    centre = second->mapToScene(QPointF(second->width() / 2, second->height() / 2));
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->alerts().visible(); }, 2000));
    EXPECT_EQ(app_->alerts().title(), "Edit Command");
    EXPECT_TRUE(app_->alerts().hasField());
    expectShot("setup-edit-dialog");
    auto* field = item("alertField");
    ASSERT_NE(field, nullptr);
    // Typed over the whole command, as a user edits it (the field has the focus).
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000));
    QTest::keySequence(app_->window(), QKeySequence::SelectAll);
    for (char c : std::string("touch ~/varnel-edited")) QTest::keyClick(app_->window(), c);
    QCoreApplication::processEvents();
    click("alertButton0");
    EXPECT_EQ(app_->fixFlow().proposedCommands()[1].command, "touch ~/varnel-edited");

    // Every switch off: nothing to run. (The first is off already.)
    auto* secondToggle = testing::findItem(item("proposedCommand1"), QStringLiteral("approveToggle"));
    ASSERT_NE(secondToggle, nullptr);
    auto flip = [&] {
        QPointF middle = secondToggle->mapToScene(QPointF(secondToggle->width() / 2, secondToggle->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, middle.toPoint());
        QCoreApplication::processEvents();
    };
    flip();
    EXPECT_FALSE(app_->fixFlow().proposedCommands()[1].approved);
    EXPECT_FALSE(enabled("runApproved"));
    flip();
    EXPECT_TRUE(enabled("runApproved"));

    gate_.store(false);
    click("runApproved");
    waitForPhase(FixPhase::executing);
    QTest::qWait(200);
    EXPECT_EQ(text("consoleTitle"), "Running commands...");
    expectShot("setup-console-executing");
    gate_.store(true);
    waitForPhase(FixPhase::idle);
    EXPECT_EQ(script_.started, std::vector<std::string>{"touch ~/varnel-edited"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("consoleTitle") == "Done"; }, 2000));
    EXPECT_TRUE(visible("closeConsole"));
    expectShot("setup-console-done");
}

// How many pixel rows a button's fill covers, down a column inside its left edge (past the
// rounded corner, clear of its label), from its middle until the colour changes.
int filledRows(const QImage& shot, const QQuickItem* button)
{
    qreal const ratio = shot.devicePixelRatio();
    QPointF const inside = button->mapToScene(QPointF(10, button->height() / 2)) * ratio;
    int const x = static_cast<int>(inside.x());
    int const middle = static_cast<int>(inside.y());
    QRgb const fill = shot.pixel(x, middle);
    auto same = [&](int y) {
        QRgb const p = shot.pixel(x, y);
        return std::abs(qRed(p) - qRed(fill)) <= 3 && std::abs(qGreen(p) - qGreen(fill)) <= 3 &&
               std::abs(qBlue(p) - qBlue(fill)) <= 3;
    };
    int top = middle;
    while (top > 0 && same(top - 1)) --top;
    int bottom = middle;
    while (bottom + 1 < shot.height() && same(bottom + 1)) ++bottom;
    return bottom - top + 1;
}

// Mended: "Run Approved" stood taller than "Cancel" beside it.
TEST_F(SetupWindowTest, RunApprovedAndCancelAreDrawnEquallyTall)
{
    startDrawer();
    planTwoCommands();
    click("fixWithClaude");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("approvalPanel"); }, 5000));
    QImage shot = settledShot();
    auto* run = item("runApproved");
    auto* cancel = item("cancelReview");
    ASSERT_TRUE(run && cancel);
    QRectF const runArea = run->mapRectToScene(QRectF(0, 0, run->width(), run->height()));
    QRectF const cancelArea = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
    EXPECT_DOUBLE_EQ(runArea.top(), cancelArea.top());
    EXPECT_DOUBLE_EQ(runArea.height(), cancelArea.height());
    // Drawn so: the green fill and the dark one cover the same rows, give or take the
    // outlined button's hairline border.
    int const green = filledRows(shot, run);
    int const dark = filledRows(shot, cancel);
    EXPECT_GE(green, static_cast<int>(runArea.height() * shot.devicePixelRatio()) - 2);
    EXPECT_NEAR(green, dark, 2);
}

// Mended: the TessikMCP row's description was cut to "Simulator con..." beside the path the
// check found it at. Every integration's description shows whole, clear of its row's message.
TEST_F(SetupWindowTest, IntegrationDescriptionsShowWhole)
{
    status_.tessikMCP = {State::ready, "Available (build/mcp-server/TessikMCP)", {}};
    startDrawer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("setupChecklist"); }, 5000));
    QQuickTest::qWaitForPolish(app_->window());
    QList<QQuickItem*> descriptions;
    collectItems(app_->window()->contentItem(), QStringLiteral("integrationDescription"), descriptions);
    QStringList shown;
    for (auto* description : descriptions) {
        QString const words = description->property("text").toString();
        SCOPED_TRACE(words.toStdString());
        shown << words;
        EXPECT_FALSE(description->property("truncated").toBool());
        EXPECT_LE(description->property("lineCount").toInt(), 2) << "not squeezed to a word a line";
        auto* message = testing::findItem(description->parentItem()->parentItem(), QStringLiteral("integrationMessage"));
        ASSERT_NE(message, nullptr);
        qreal const wordsEnd = description->mapToScene(QPointF(description->property("contentWidth").toReal(), 0)).x();
        EXPECT_LE(wordsEnd, message->mapToScene(QPointF(0, 0)).x());
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Simulator control + App inspection (unified)"))) << shown.join(", ").toStdString();
}

TEST_F(SetupWindowTest, AFailedRunReadsFailedAndTheConsoleCloses)
{
    startDrawer();
    app_->settings().setAutoApproveFixes(true);
    script_.autoResult = false;
    script_.autoLines = {"Installing the command line tools.", "[tool] Bash", "[error] xcode-select: not found",
                         "[fail] exit status 1"};
    click("fix-Xcode");
    waitForPhase(FixPhase::idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("consoleTitle") == "Failed"; }, 2000));
    EXPECT_FALSE(visible("approvalPanel"));
    expectShot("setup-console-failed");
    click("closeConsole");
    EXPECT_FALSE(visible("fixConsole"));
}

TEST_F(SetupWindowTest, StopEndsARunAndClosingTheDrawerKeepsIt)
{
    startDrawer();
    holdRunners();
    app_->settings().setAutoApproveFixes(true);
    click("fixWithClaude");
    waitForPhase(FixPhase::executing);
    // The drawer closes and opens again: the run goes on and shows again.
    app_->canvas().setShowSetup(false);
    QTest::qWait(600);
    EXPECT_EQ(app_->fixFlow().phase(), FixPhase::executing);
    app_->canvas().setShowSetup(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("stopFix"); }, 3000));
    waitUntilOpen();
    click("stopFix");
    waitForPhase(FixPhase::idle);
    EXPECT_EQ(app_->fixFlow().consoleLines().back(), FixRunner::kStoppedLine);
}

}  // namespace
}  // namespace varnel
