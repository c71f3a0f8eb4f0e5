// The application's window on the core's fakes, on a virtual display with OpenGL: the menu
// follows the run, the start-up runs once after "Start Testing", and the onboarding, the canvas,
// the confirmation and both update alerts look as their references.
// TESSIK_UPDATE_REFERENCES=1 writes the screenshots over the references instead.
#include "AppWindowFixture.h"

#include "adapters/QtExecutor.h"
#include "core/shell/WindowConsent.h"

#include <QtQml/qqmlextensionplugin.h>

#include <future>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using ShellWindowTest = testing::AppWindowTest;

TEST_F(ShellWindowTest, TheTestMenuFollowsTheRunAndItsShortcutsCheckAgain)
{
    start(true);
    auto& state = app_->appState();
    state.setTestPlan("TC1: Sign in");
    ASSERT_NE(find("runTest"), nullptr);
    EXPECT_TRUE(enabled("newTest"));
    EXPECT_TRUE(enabled("runTest"));
    EXPECT_FALSE(enabled("stopTest"));
    // The canvas takes its items over; "Export as HTML" and "History" wait for their views.
    for (const char* action : {"saveTestCase", "testLibrary", "lessons", "recordFlow", "systemStatus"}) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(enabled(action));
    }
    EXPECT_FALSE(enabled("exportHTML"));
    EXPECT_FALSE(enabled("history"));
    EXPECT_TRUE(enabled("checkForUpdates"));
    // "System Status" (Ctrl+Shift+S) opens and closes its drawer.
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app_->canvas().fields().showSetup; }, 2000));
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app_->canvas().fields().showSetup; }, 2000));

    press(Qt::Key_Period);
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(state.feedItems().empty());

    press(Qt::Key_R);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isRunning(); }, 5000));
    EXPECT_FALSE(enabled("runTest"));
    EXPECT_TRUE(enabled("stopTest"));
    EXPECT_FALSE(enabled("newTest"));

    // During the run: Ctrl+R starts nothing more, Ctrl+T leaves the plan and the feed.
    auto feed = state.feedItems().size();
    press(Qt::Key_R);
    press(Qt::Key_T);
    EXPECT_EQ(runners_->made.size(), 1u);
    EXPECT_EQ(state.testPlan(), "TC1: Sign in");
    EXPECT_EQ(state.feedItems().size(), feed);

    press(Qt::Key_Period);
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(enabled("runTest"));
    EXPECT_FALSE(enabled("stopTest"));
    EXPECT_TRUE(enabled("newTest"));

    press(Qt::Key_T);
    EXPECT_EQ(state.testPlan(), "");
    EXPECT_TRUE(state.feedItems().empty());

    // A view that takes a named action over enables its item, and its shortcut reaches it.
    int opened = 0;
    app_->shell().commands().connectAction(NamedAction::testLibrary, [&] { ++opened; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(enabled("testLibrary"));
    press(Qt::Key_K);
    EXPECT_EQ(opened, 1);
}

// Mended: the application menu kept 200 pixels whatever its entries needed, and "Check for
// Updates..." ran into its keys. Each entry's keys are drawn clear of its text.
TEST_F(ShellWindowTest, TheApplicationMenuIsWideEnoughForEachEntrysTextAndKeys)
{
    start(true);
    auto const shownEntry = [&](const char* name) -> QQuickItem* {
        QList<QQuickItem*> found;
        collectItems(app_->window()->contentItem(), QString::fromLatin1(name), found);
        for (auto* each : found)
            if (each->inherits("QQuickMenuItem") && each->isVisible()) return each;
        return nullptr;
    };
    ASSERT_TRUE(click("menuBar-Varnel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownEntry("quit") != nullptr; }, 3000));
    QImage const shot = settledShot();
    // Light ink on the menu's dark ground.
    auto const inkIn = [&](QRect const& area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                QRgb const pixel = shot.pixel(x, y);
                ink += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 90;
            }
        return ink;
    };
    for (const char* name : {"checkForUpdates", "systemStatus", "quit"}) {
        SCOPED_TRACE(name);
        auto* entry = shownEntry(name);
        ASSERT_NE(entry, nullptr);
        auto* text = findItem(entry, QStringLiteral("menuItemText"));
        auto* keys = findItem(entry, QStringLiteral("shortcutLabel"));
        ASSERT_TRUE(text && keys && keys->isVisible());
        QRect const textArea = pixelsOf(text, shot);
        QRect const keysArea = pixelsOf(keys, shot);
        EXPECT_GT(inkIn(textArea), 0);
        EXPECT_GT(inkIn(keysArea), 0);
        ASSERT_GE(keysArea.left() - textArea.right(), 12) << "the keys are drawn over the text";
        EXPECT_LE(keysArea.right(), pixelsOf(entry, shot).right()) << "the keys run past the menu";
        QRect const between(textArea.right() + 2, entry->mapToScene(QPointF(0, 0)).y() * shot.devicePixelRatio(),
                            keysArea.left() - textArea.right() - 4, entry->height() * shot.devicePixelRatio());
        EXPECT_EQ(inkIn(between), 0) << "ink between the text and its keys";
    }
    press(Qt::Key_Escape, Qt::NoModifier);
}

TEST_F(ShellWindowTest, TheStartUpRunsOnceWhenStartTestingShowsTheCanvas)
{
    onboarding_.claude = "/usr/local/bin/claude";
    start(false);
    QTest::qWait(300);
    EXPECT_FALSE(app_->shell().hasStarted());
    EXPECT_EQ(preChecks_, 0);
    EXPECT_EQ(heals_, 0);
    EXPECT_FALSE(app_->shell().inbox().isWatching());
    // Links while the onboarding is shown wait for the canvas.
    app_->handleURL("varnel://run?prompt=From%20a%20link");
    EXPECT_EQ(app_->appState().testPlan(), "");

    finishOnboarding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->settings().hasCompletedOnboarding(); }, 5000));
    // The fetch follows the copy of TessikMCP refreshed in the background, so it may come last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preChecks_ == 1 && heals_ == 1 && flowFetches_ == 1; }, 5000));
    EXPECT_TRUE(app_->shell().hasStarted());
    EXPECT_TRUE(app_->shell().inbox().isWatching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->shell().handover().confirmation().has_value(); }, 5000));
    EXPECT_EQ(app_->shell().handover().confirmation()->plan, "From a link");
    EXPECT_EQ(app_->appState().testPlan(), "");
    EXPECT_GE(app_->window()->minimumWidth(), 900);

    // The canvas shown again: nothing runs a second time.
    app_->settings().setHasCompletedOnboarding(false);
    QTest::qWait(100);
    app_->settings().setHasCompletedOnboarding(true);
    QTest::qWait(300);
    EXPECT_EQ(preChecks_, 1);
    EXPECT_EQ(heals_, 1);
    EXPECT_EQ(flowFetches_, 1);
}

// The canvas is built before its window (the graphics driver loads meanwhile): its start-up
// waits until it is in the window and (chosen) the window's first frame is on the screen, as
// the start-up's processes competed with that frame; then it runs once.
TEST_F(ShellWindowTest, PastTheOnboardingTheStartUpRunsOnceTheCanvasBuiltBeforeItsWindowIsInIt)
{
    start(true);
    auto* topBar = qobject_cast<QQuickItem*>(find("topBar"));
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(topBar->window(), app_->window());
    EXPECT_TRUE(app_->window()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->shell().hasStarted(); }, 5000));
    // The fetch follows the copy of TessikMCP refreshed in the background, so it may come last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preChecks_ == 1 && heals_ == 1 && flowFetches_ == 1; }, 5000));
    EXPECT_TRUE(app_->shell().inbox().isWatching());
    QTest::qWait(300);
    EXPECT_EQ(preChecks_, 1);
    EXPECT_EQ(heals_, 1);
}

TEST_F(ShellWindowTest, TheOnboardingAndTheCanvasLookAsTheirReferences)
{
    start(false);
    expectShot("onboarding");
    app_->settings().setHasCompletedOnboarding(true);
    app_->appState().setTestPlan("Sign in with the test account\nAdd two items to the cart\nCheck the total");
    expectShot("canvas");
}

// Any web page can open a link and ask the user to press Return. The sheet shows the whole
// plan, scrollable, with its size; keys in its first half second do nothing, Return cancels
// (it used to choose "Run Test"), and only a click takes the plan.
TEST_F(ShellWindowTest, TheConfirmationShowsTheWholePlanAndReturnCancelsIt)
{
    start(true);
    QTest::qWait(200);
    auto& state = app_->appState();
    auto& handover = app_->shell().handover();
    state.setTestPlan("The plan I am writing");
    std::string plan, encoded;
    for (int step = 1; step <= 40; ++step) {
        std::string line = "Step " + std::to_string(step) + ": open the shop and buy the red shoes";
        plan += (step > 1 ? "\n" : "") + line;
        encoded += (step > 1 ? "%0A" : "") + QString::fromStdString(line).toUtf8().toPercentEncoding().toStdString();
    }
    app_->handleURL("varnel://run?prompt=" + encoded +
                    "&figma=https://www.figma.com/design/AbC123/Shop?node-id=1%3A2&autorun=1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handover.confirmation().has_value(); }, 5000));
    // The sheet is built when first asked for.
    QObject* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = find("confirmationSheet")) && sheet->property("opened").toBool(); }, 5000));

    // At once: Return and Escape do nothing, and "Run Test" cannot be clicked.
    ASSERT_FALSE(handover.isAnswerable()) << "the machine took half a second to show the sheet";
    press(Qt::Key_Return, Qt::NoModifier);
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(enabled("acceptConfirmation"));
    ASSERT_TRUE(click("acceptConfirmation"));
    EXPECT_TRUE(handover.confirmation().has_value());
    EXPECT_FALSE(state.isRunning());

    ASSERT_TRUE(QTest::qWaitFor([&] { return handover.isAnswerable(); }, 5000));
    EXPECT_EQ(find("confirmationPlan")->property("text").toString().toStdString(), plan);
    EXPECT_EQ(find("confirmationSize")->property("text").toString(), QStringLiteral("40 lines, 1,790 characters"));
    expectShot("confirmation");

    // The rest of the plan is there to read.
    auto* planView = find("confirmationPlanView");
    qreal bottom = planView->property("contentHeight").toReal() - planView->property("height").toReal();
    ASSERT_GT(bottom, 0);
    EXPECT_TRUE(find("confirmationScrollIndicator")->property("visible").toBool());
    for (int page = 0; page < 20 && planView->property("contentY").toReal() < bottom; ++page)
        press(Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_EQ(planView->property("contentY").toReal(), bottom);

    // A link that comes now waits: the open question stays as it is.
    app_->handleURL("varnel://run?prompt=Check%20the%20cart");
    QTest::qWait(100);
    EXPECT_EQ(find("confirmationPlan")->property("text").toString().toStdString(), plan);

    press(Qt::Key_Return, Qt::NoModifier);
    QTest::qWait(700);
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(runners_->made.empty());
    EXPECT_EQ(state.testPlan(), "The plan I am writing");
    EXPECT_EQ(state.figmaUrl(), "");

    // Then it is asked about: a link that does not ask to run still asks before its plan
    // enters the editor.
    ASSERT_TRUE(handover.confirmation().has_value());
    EXPECT_EQ(handover.confirmation()->plan, "Check the cart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 5000));
    EXPECT_EQ(find("acceptConfirmation")->property("text").toString(), QStringLiteral("Use Plan"));
    EXPECT_EQ(state.testPlan(), "The plan I am writing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled("acceptConfirmation"); }, 5000));
    ASSERT_TRUE(click("acceptConfirmation"));
    EXPECT_EQ(state.testPlan(), "Check the cart");
    QTest::qWait(700);
    EXPECT_FALSE(state.isRunning());
}

// Mended: Return and Escape did nothing on the alert sheet, whose keys sat on a part that
// never had the focus. Return picks the first button; Escape the alert's cancel, where it
// has one ("Later", "Don't Allow", an edit's "Cancel"), and nothing where it has none.
TEST_F(ShellWindowTest, ReturnPicksTheDefaultAndEscapeTheCancelOnEveryAlert)
{
    std::optional<ServerService::PreCheckResponse> backend;
    adjustEnvironment_ = [&](VarnelApp::Environment& environment) {
        environment.preCheck = [&] { return backend; };
    };
    start(true);
    QTest::qWait(200);
    auto& alerts = app_->alerts();
    auto const shows = [&](const char* title) {
        return QTest::qWaitFor([&] { return alerts.property("title").toString() == title; }, 5000);
    };
    auto const closes = [&] { return QTest::qWaitFor([&] { return !alerts.property("visible").toBool(); }, 2000); };
    auto const stays = [&] {
        QTest::qWait(300);
        return alerts.property("visible").toBool();
    };
    auto const checkForUpdates = [&] { press(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier); };

    // An offered update: Escape is "Later", Return "Download".
    backend = ServerService::PreCheckResponse{"0.0.0", "999.0", ""};
    checkForUpdates();
    ASSERT_TRUE(shows("Update Available"));
    press(Qt::Key_Escape, Qt::NoModifier);
    ASSERT_TRUE(closes());
    EXPECT_TRUE(browser_->urls.empty());
    checkForUpdates();
    ASSERT_TRUE(shows("Update Available"));
    press(Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(closes());
    EXPECT_EQ(browser_->urls.size(), 1u);

    // No answer: the alert has only "OK", which Return chooses and Escape does not.
    backend.reset();
    checkForUpdates();
    ASSERT_TRUE(shows("Update Check Failed"));
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(stays());
    press(Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(closes());

    // A required update cannot be put off.
    backend = ServerService::PreCheckResponse{"999.0", "999.1", ""};
    checkForUpdates();
    ASSERT_TRUE(shows("Update Required"));
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(stays());
    alerts.respond(0);
    ASSERT_TRUE(closes());

    // A consent: "Don't Allow" is both the default and the cancel.
    QtExecutor gui;
    WindowConsent consent(gui, alerts);
    for (auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        auto allowed = std::async(std::launch::async, [ask = consent.consent()] {
            return ask({"Download the Android CLI?", "From the maker's site"});
        });
        EXPECT_TRUE(shows("Download the Android CLI?"));
        press(key, Qt::NoModifier);
        EXPECT_TRUE(closes());
        if (alerts.property("visible").toBool()) alerts.respond(WindowConsent::kAllow);
        ASSERT_EQ(allowed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(allowed.get());
    }

    // An edit: Return saves the field's text from inside the field, Escape cancels.
    for (auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        std::optional<std::pair<std::size_t, std::string>> answer;
        alerts.presentWithField(
            Alert{Alert::Style::informational, "Edit Command", "List the files", {"Save", "Cancel"}, "ls -la", 1},
            [&](std::size_t button, std::string text) { answer.emplace(button, std::move(text)); });
        ASSERT_TRUE(shows("Edit Command"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("alertField")->property("activeFocus").toBool(); }, 2000));
        press(key, Qt::NoModifier);
        ASSERT_TRUE(closes());
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->first, key == Qt::Key_Return ? 0u : 1u);
        if (key == Qt::Key_Return) {
            EXPECT_EQ(answer->second, "ls -la");
        }
    }
}

TEST_F(ShellWindowTest, BothUpdateAlertsLookAsTheirReferences)
{
    start(true);
    QTest::qWait(200);
    ServerService::VersionCheck required{"1.6", "1.5", "", true, true};
    app_->alerts().present(*UpdateCheck::alertFor(required, "1.4.2"), [](std::size_t) {});
    expectShot("update-required");
    app_->alerts().respond(0);

    ServerService::VersionCheck offered{"1.10", "1.0", "Faster runs and a new report.", false, true};
    app_->alerts().present(*UpdateCheck::alertFor(offered, "1.2.9"), [](std::size_t) {});
    expectShot("update-available");
}

}  // namespace
}  // namespace varnel
