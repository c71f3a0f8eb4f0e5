// The live and debrief phases in the application's window on the core's fakes, on a virtual
// display with OpenGL: the hero's counters and thinking dots, the verdict cards with samples
// of their tint, the tabs with their badge and empty states, and a long feed that builds
// only the rows in view. Shots are cropped to the phases' own parts and compared with their
// references; TESSIK_UPDATE_REFERENCES=1 writes them over the references.
#include "AppWindowFixture.h"
#include "ShownItems.h"

#include "core/feed/CompactLog.h"
#include "varnel/testing/FeedFixtures.h"

#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

namespace FeedFixtures = testing::FeedFixtures;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr char kCases[] = "Test Cases Parsed\nTC1: Sign in\nTC2: Add to cart\nTC3: Check out";

const char kThreeBugs[] = R"({"status":"fail","summary":"Checkout breaks after the cart","steps":[],"bugs":[
{"title":"Cart empties on back","severity":"critical","description":"Going back from checkout drops every item.","file":"Cart.swift","line":42},
{"title":"Price rounding","severity":"Medium","description":"","file":"Price.swift"},
{"title":"Typo on the profile","severity":"low","description":"Profle."}]})";

FeedItem text(const std::string& detail) { return FeedItem(FeedItemType::agentText, "Agent", detail); }

class PhaseWindowTest : public testing::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // The run's clock stands still, so the durations the shots show do not depend on how
        // fast a loaded machine gets from the start to the stop.
        adjustEnvironment_ = [](VarnelApp::Environment& environment) {
            environment.adjustAppState = [](AppState::Services& services) {
                services.clockInterval = std::chrono::hours(24);
            };
        };
        start(true);
    }

    // A run that plays `items` and then waits (live) or ends (debrief).
    void run(std::vector<FeedItem> items, bool finishes)
    {
        auto& state = app_->appState();
        runners_->runScript.holdUntilReleased = !finishes;
        runners_->runScript.steps.clear();
        for (auto& item : items) runners_->runScript.steps.push_back({milliseconds(0), std::move(item)});
        auto count = items.size();
        state.setTestPlan("Shop");
        ASSERT_TRUE(state.runTest(app_->settings()));
        if (finishes)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 60000));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return state.feedItems().size() >= count; }, 5000));
        QTest::qWait(50);
    }

    // The phases are made by a repeater's loaders, outside the window's object tree: they
    // are searched in the item tree.
    QList<QQuickItem*> items(const char* name) const
    {
        return testing::shownItems(app_->window()->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem* item(const char* name) const { return items(name).value(0); }
    QObject* find(const char* name) const { return item(name); }
    bool visible(const char* name) const
    {
        auto* found = item(name);
        return found && found->isVisible();
    }
    QString textOf(const char* name) const { return find(name) ? find(name)->property("text").toString() : QString(); }
    void click(const char* name)
    {
        auto* found = item(name);
        ASSERT_NE(found, nullptr) << name;
        QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        QTest::qWait(50);
    }
    // The window's shot cut to one item.
    QImage shotOf(const char* name)
    {
        auto* found = item(name);
        if (!found) return {};
        QImage window = settledShot();
        QRectF rect = found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
        qreal ratio = window.devicePixelRatio();
        return window.copy(QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect()
                               .intersected(window.rect()));
    }
    void expectShotOf(const char* name, const std::string& reference)
    {
        testing::expectMatchesReference(shotOf(name), std::filesystem::path(SHELL_REFERENCE_DIR) / ("phase-" + reference + ".png"),
            "phase-" + reference);
    }
    // The mean of an item's strongly coloured pixels, as drawn (its glyph's cut-outs and
    // edges left out).
    QColor tintOf(const char* name)
    {
        QImage shot = shotOf(name).convertToFormat(QImage::Format_RGB32);
        long red = 0, green = 0, blue = 0, count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                QColor pixel = shot.pixelColor(x, y);
                int high = std::max({pixel.red(), pixel.green(), pixel.blue()});
                int low = std::min({pixel.red(), pixel.green(), pixel.blue()});
                if (high - low < 120) continue;
                red += pixel.red();
                green += pixel.green();
                blue += pixel.blue();
                ++count;
            }
        }
        if (count == 0) return {};
        return QColor(int(red / count), int(green / count), int(blue / count));
    }
    // The list scrolled so `name` shows near its top, as far as the list goes.
    void bringIntoView(const char* name)
    {
        auto* list = item("debriefList");
        auto* target = item(name);
        if (!list || !target) return;
        auto* content = list->property("contentItem").value<QQuickItem*>();
        qreal y = target->mapToItem(content, QPointF(0, 0)).y() - 40;
        qreal last = list->property("originY").toReal() + list->property("contentHeight").toReal()
                   + list->property("bottomMargin").toReal() - list->height();
        list->setProperty("contentY", std::max(list->property("originY").toReal() - list->property("topMargin").toReal(),
                                               std::min(y, last)));
        QTest::qWait(100);
    }
    // Whether the item's top shows in the debrief list.
    bool inList(const char* name)
    {
        auto* list = item("debriefList");
        auto* shown = item(name);
        if (!list || !shown) return false;
        qreal top = shown->mapToItem(list, QPointF(0, 0)).y();
        return top >= 0 && top < list->height() - 20;
    }
    // The mouse wheel turned over the list, as a user scrolls, until `name` shows.
    void wheelTo(const char* name)
    {
        auto* list = item("debriefList");
        for (int turn = 0; turn < 40 && !inList(name); ++turn)
            turnWheel(list, item(name)->mapToItem(list, QPointF(0, 0)).y() >= 0);
    }
    // A click on `tab`, scrolled to as a user does: the tab bar stays in view and `content`
    // shows below it (the list used to jump back to its top, the content out of sight).
    void switchTab(const char* tab, const char* content)
    {
        wheelTo("debriefTabBar");
        ASSERT_TRUE(inList("debriefTabBar"));
        click(tab);
        QTest::qWait(600);  // the new rows laid out
        // On a loaded machine they may still be laying out: a jump to the top never comes
        // back by itself, so waiting a little more hides no fault.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inList("debriefTabBar"); }, 3000)) << tab;
        if (content) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return inList(content); }, 3000)) << content << " out of sight";
        }
    }
    // The agent texts the debrief list shows within its view, top to bottom.
    std::vector<QString> feedTextsInView() const
    {
        std::vector<std::pair<qreal, QString>> shown;
        auto* list = item("debriefList");
        if (!list) return {};
        for (auto* detail : items("agentTextDetail") + items("agentRowTitle") + items("agentRowDetail")) {
            if (!detail->isVisible() || !list->isAncestorOf(detail)) continue;
            qreal const top = detail->mapToItem(list, QPointF(0, 0)).y();
            if (top >= 0 && top + detail->height() <= list->height())
                shown.emplace_back(top, detail->property("text").toString());
        }
        std::sort(shown.begin(), shown.end());
        std::vector<QString> found;
        for (auto& [top, text] : shown) found.push_back(text);
        return found;
    }
    bool feedShows(const QString& text) const
    {
        auto const shown = feedTextsInView();
        return std::any_of(shown.begin(), shown.end(), [&](const QString& each) { return each.contains(text); });
    }
    // The debrief list scrolled down from its top, half a view at a time, until it shows
    // `text` (the rows are built only as they come into view).
    bool scrollToFeedText(const QString& text)
    {
        auto* list = item("debriefList");
        auto const bound = [&](const char* name) { return list->property(name).toReal(); };
        qreal y = bound("originY") - bound("topMargin");
        for (int step = 0; step < 40 && !feedShows(text); ++step, y += list->height() / 2) {
            qreal const last = bound("originY") + bound("contentHeight") + bound("bottomMargin") - list->height();
            list->setProperty("contentY", std::min(y, last));
            QTest::qWait(50);
        }
        return feedShows(text);
    }
    std::vector<QString> texts(const char* name) const
    {
        std::vector<QString> found;
        for (auto* quick : items(name))
            if (quick->isVisible()) found.push_back(quick->property("text").toString());
        return found;
    }
};

TEST_F(PhaseWindowTest, TheLiveHeroCountsOnlyPassesAndFailuresAndThinksUntilTheNextItem)
{
    run({text(kCases), text("TC1 PASS"), text("TC2 WARN slow"), text("TC3 SKIP")}, false);
    ASSERT_EQ(app_->canvas().phase(), AppPhase::live);
    EXPECT_TRUE(visible("passedChip"));
    EXPECT_EQ(find("passedChip")->property("text").toString(), "1 passed");
    EXPECT_FALSE(visible("failedChip"));
    EXPECT_EQ(find("stepsChip")->property("text").toString(), "0 steps");
    EXPECT_TRUE(visible("testCaseDots"));
    EXPECT_FALSE(visible("thinkingDots"));

    auto& state = app_->appState();
    // The views hear of a feed change within an event-loop pass or two: wait for it.
    state.appendFeedItem(FeedItem(FeedItemType::thinking, "Thinking..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible("thinkingDots"); }, 5000));
    QTest::qWait(800);  // the dots' and the activity's fades end before the shot
    // Five items: the dot at 5 mod 3 is lit.
    EXPECT_TRUE(find("thinkingDot2")->property("lit").toBool());
    EXPECT_FALSE(find("thinkingDot0")->property("lit").toBool());
    expectShotOf("liveHeroAction", "live-hero");

    state.appendFeedItem(FeedItem(FeedItemType::toolCall, "Tapping Sign In"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visible("thinkingDots"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("stepsChip")->property("text").toString() == "1 steps"; }, 5000));
    EXPECT_EQ(find("stepsChip")->property("text").toString(), "1 steps");
}

TEST_F(PhaseWindowTest, ThePassedFailedAndIncompleteCardsCarryTheirColour)
{
    struct Case {
        const char* name;
        std::vector<FeedItem> items;
        bool stop;
        const char* title;
        QColor tint;
    };
    std::vector<Case> cases = {
        {"pass", {text(kCases), text("TC1 PASS\nTC2 PASS\nTC3 PASS"), FeedFixtures::finalReport("# All good")}, false,
         "All Tests Passed", QColor(34, 197, 94)},
        {"fail", {text(kCases), text("TC1 PASS\nTC2 FAIL cart is empty\nTC3 PASS")}, false, "1 Test Failed",
         QColor(239, 68, 68)},
        {"incomplete", {text(kCases), text("TC1 PASS")}, true, "Run Incomplete", QColor(245, 158, 11)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_->canvas().newTest();
        run(c.items, !c.stop);
        if (c.stop) app_->appState().stopTest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().phase() == AppPhase::debrief; }, 5000));
        QTest::qWait(600);  // the phase fade
        EXPECT_EQ(textOf("resultTitle"), c.title);
        QColor symbol = tintOf("resultSymbol");
        EXPECT_NEAR(symbol.red(), c.tint.red(), 40);
        EXPECT_NEAR(symbol.green(), c.tint.green(), 40);
        EXPECT_NEAR(symbol.blue(), c.tint.blue(), 40);
        expectShotOf("debriefHeroResult", std::string("card-") + c.name);
    }
    // A stopped run with nothing failed has no issues to list.
    EXPECT_FALSE(visible("debriefErrorsSection"));
}

TEST_F(PhaseWindowTest, TheFirstDebriefOpensOnTheFeedAndTheBugsTabListsTheReportsBugsInOrder)
{
    run({text(kCases), text("TC1 PASS\nTC2 FAIL"),
         FeedFixtures::finalReport("# Report\nTC2 failed: the cart empties.", kThreeBugs)},
        true);
    QTest::qWait(600);
    ASSERT_NE(find("tab_feed"), nullptr);
    EXPECT_TRUE(find("tab_feed")->property("selected").toBool());
    EXPECT_FALSE(find("tab_bugs")->property("selected").toBool());
    EXPECT_TRUE(visible("debriefErrorsSection"));
    EXPECT_EQ(find("bugsBadge")->property("count").toInt(), 3);
    EXPECT_TRUE(visible("bugsBadge"));
    EXPECT_EQ(textOf("resultTitle"), "1 Test Failed");

    bringIntoView("testCaseCardsRow");
    click("testCaseCard_TC2");
    EXPECT_EQ(app_->canvas().fields().selectedTestCase, "TC2");
    click("testCaseCard_TC2");
    EXPECT_EQ(app_->canvas().fields().selectedTestCase, "TC2");

    switchTab("tab_bugs", "bugsList");
    ASSERT_EQ(app_->canvas().fields().debriefTab, DebriefTab::bugs);
    EXPECT_EQ(texts("bugTitle"), (std::vector<QString>{"Cart empties on back", "Price rounding", "Typo on the profile"}));
    EXPECT_EQ(texts("bugLocation"), (std::vector<QString>{"Cart.swift:42", "Price.swift"}));
    EXPECT_FALSE(visible("bugsEmpty"));
    bringIntoView("debriefTabBar");
    expectShotOf("debriefList", "bugs-tab");
    // The badge's count in red beside "Bugs".
    QImage shot = settledShot();
    EXPECT_GE(testing::pixelsNear(shot, pixelsOf(item("bugsBadge"), shot), QColor(239, 68, 68), 60), 6);

    switchTab("tab_report", "reportCard");
    EXPECT_TRUE(visible("reportCard"));
    EXPECT_EQ(textOf("reportText"), "# Report\nTC2 failed: the cart empties.");
    bringIntoView("debriefTabBar");
    expectShotOf("debriefList", "report-tab");
    switchTab("tab_feed", nullptr);
    switchTab("tab_report", "reportCard");

    // A later run's debrief opens on the tab chosen last.
    app_->canvas().newTest();
    run({text(kCases), text("TC1 PASS")}, true);
    QTest::qWait(600);
    EXPECT_EQ(app_->canvas().fields().debriefTab, DebriefTab::report);
    EXPECT_TRUE(visible("reportEmpty"));
    bringIntoView("debriefTabBar");
    expectShotOf("debriefList", "report-empty");
    switchTab("tab_bugs", "bugsEmpty");
    EXPECT_TRUE(visible("bugsEmpty"));
    EXPECT_FALSE(visible("bugsBadge"));
    bringIntoView("debriefTabBar");
    expectShotOf("debriefList", "bugs-empty");
}

// Mended: once Bugs or Report had been shown, the Feed tab had no rows for the rest of the
// debrief, a later follow-up's question and answer included.
TEST_F(PhaseWindowTest, TheFeedTabShowsItsRowsAfterTheOtherTabsAndAFollowUpsRowsToo)
{
    runners_->followUpScript.steps.push_back({milliseconds(0), text("The cart drops its items on back.")});
    run({FeedFixtures::session("session-1"), text(kCases), text("The cart opens."), text("TC1 PASS\nTC2 FAIL"),
         FeedFixtures::finalReport("# Report\nTC2 failed.", kThreeBugs)},
        true);
    QTest::qWait(600);
    ASSERT_TRUE(app_->appState().canFollowUp());
    ASSERT_TRUE(scrollToFeedText("The cart opens."));

    for (const char* other : {"tab_bugs", "tab_report"}) {
        SCOPED_TRACE(other);
        switchTab(other, nullptr);
        EXPECT_TRUE(feedTextsInView().empty());
        switchTab("tab_feed", nullptr);
        EXPECT_TRUE(scrollToFeedText("The cart opens.")) << "the Feed tab shows no rows";
    }

    // A follow-up asked through the bar: its question and answer are rows of the feed.
    click("followUpField");
    for (char key : std::string_view("Why did TC2 fail?")) QTest::keyClick(app_->window(), key);
    press(Qt::Key_Return, Qt::NoModifier);
    auto& state = app_->appState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.feedItems().back().detail() == "The cart drops its items on back."; },
                                5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isFollowUpRunning(); }, 5000));
    EXPECT_TRUE(scrollToFeedText("Why did TC2 fail?"));
    EXPECT_TRUE(scrollToFeedText("The cart drops its items on back."));
}

// The strip shows the newest eight items, oldest on the left; the whole log every row.
TEST_F(PhaseWindowTest, TheActivityLogShowsTheNewestItemsAsChipsAndTheWholeFeedOnRequest)
{
    // The items arrive one by one while the log shows, as in a run.
    run({text(kCases)}, false);
    for (auto& each : {FeedFixtures::thinking(), FeedFixtures::toolCall("mcp__TessikMCP__tap", {{"x", "1"}, {"y", "2"}}),
                       FeedFixtures::toolResult("mcp__TessikMCP__tap", "ok", "Tapped"), FeedFixtures::error("Tap failed", "No element"),
                       text("TC1 PASS"), FeedFixtures::toolCall("mcp__TessikMCP__screen_text", {}), text("TC2 PASS"),
                       FeedFixtures::thinking(), text("The cart opens.")}) {
        app_->appState().appendFeedItem(each);
        QTest::qWait(100);
    }
    auto const& feed = app_->appState().feedItems();
    std::vector<QString> expected;
    for (auto it = feed.end() - std::min<std::ptrdiff_t>(CompactLog::kChipCount, std::ssize(feed)); it != feed.end(); ++it)
        expected.push_back(QString::fromStdString(CompactLog::compactLogText(*it)));
    // The chips' texts as drawn, left to right.
    auto chipTexts = [&] {
        std::vector<std::pair<qreal, QString>> chips;
        auto* strip = item("activityChips");
        if (!strip) return std::vector<QString>();
        for (auto* chip : items("activityChipText"))
            if (chip->isVisible() && strip->isAncestorOf(chip) && chip->width() > 0)
                chips.emplace_back(chip->mapToScene(QPointF(0, 0)).x(), chip->property("text").toString());
        std::sort(chips.begin(), chips.end());
        std::vector<QString> found;
        for (auto& [x, chip] : chips) found.push_back(chip);
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipTexts() == expected; }, 5000)) << chipTexts().size() << " chips";
    EXPECT_EQ(textOf("activityLogCount").toInt(), static_cast<int>(feed.size()));


    click("activityLogHeader");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("fullActivityLog"); }, 3000));
    auto* log = item("fullActivityLog");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (auto* row : items("agentTextDetail"))
            if (row->isVisible() && log->isAncestorOf(row) && row->property("text").toString() == kCases) return true;
        return false;
    }, 3000)) << "the whole log shows no rows";
}

// A report whose text before the marker is empty is an empty card, not "No report".
TEST_F(PhaseWindowTest, AnEmptyReportBeforeTheMarkerIsAnEmptyCard)
{
    run({text(kCases), text("TC1 PASS"),
         FeedItem(FeedItemType::complete, kFinalReportTitle,
                  std::string("REPORT_JSON:") + FeedFixtures::kSampleReportJson)},
        true);
    QTest::qWait(600);
    app_->canvas().setDebriefTab(DebriefTab::report);
    QTest::qWait(100);
    EXPECT_TRUE(visible("reportCard"));
    EXPECT_FALSE(visible("reportEmpty"));
    EXPECT_EQ(textOf("reportText"), "");
}

// Text bug lines alone: listed, counted, and never "No bugs found".
TEST_F(PhaseWindowTest, BugLinesOfTheReportTextAreListedWithoutADecodedList)
{
    run({text(kCases), text("TC1 PASS"),
         FeedItem(FeedItemType::complete, kFinalReportTitle,
                  std::string("# Report\n\xF0\x9F\x90\x9B BUG-1: Cart empties\nBUG-2: Price wrong"))},
        true);
    QTest::qWait(600);
    EXPECT_EQ(find("bugsBadge")->property("count").toInt(), 2);
    EXPECT_TRUE(visible("debriefErrorsSection"));
    app_->canvas().setDebriefTab(DebriefTab::bugs);
    QTest::qWait(100);
    EXPECT_FALSE(visible("bugsEmpty"));
    EXPECT_EQ(texts("bugTitle"), (std::vector<QString>{"Cart empties", "Price wrong"}));
}

TEST_F(PhaseWindowTest, TheFeedTabOfAFiveThousandItemRunBuildsOnlyTheRowsInView)
{
    std::vector<FeedItem> items;
    for (int i = 0; i < 5000; ++i)
        items.push_back(text("Looking at screen " + std::to_string(i)));
    // The whole log while live: the strip's chips are made again for each item, which a
    // burst of 5,000 at once would make the test about.
    app_->canvas().setShowFullLog(true);
    run(std::move(items), true);
    QTest::qWait(600);
    auto* list = item("debriefList");
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->property("count").toInt(), 5000);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    int built = 0;
    for (auto* child : content->childItems())
        if (child->objectName() == "agentTextRow") ++built;
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 60);
}

// The report export through the save panel: a cancel writes nothing, a chosen name gets
// ".md", and a folder that is gone is told through the alerts without leaving a file.
TEST_F(PhaseWindowTest, TheSavePanelExportsTheReportAndAFailedWriteIsAnAlert)
{
    run({text(kCases), text("TC1 PASS"), FeedFixtures::finalReport("# Report\nAll good.")}, true);
    auto* panel = app_->window()->findChild<QObject*>("reportSavePanel");
    ASSERT_NE(panel, nullptr);
    auto* canvas = panel->property("canvas").value<QObject*>();
    ASSERT_NE(canvas, nullptr);
    auto exportThrough = [&](const std::function<void()>& answer) {
        QMetaObject::invokeMethod(canvas, "exportReportAsMarkdown");
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->property("isOpen").toBool(); }, 5000));
        EXPECT_TRUE(panel->property("suggestedName").toString().startsWith("varnel-report-"));
        answer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->property("isOpen").toBool(); }, 5000));
    };
    auto folder = home_.path() / "reports";
    fs::create_directories(folder);

    exportThrough([&] { QMetaObject::invokeMethod(panel, "cancel"); });
    EXPECT_TRUE(fs::is_empty(folder));

    auto chosen = QString::fromStdString((folder / "sign-in").string());
    exportThrough([&] { QMetaObject::invokeMethod(panel, "accept", Q_ARG(QVariant, chosen)); });
    ASSERT_TRUE(fs::exists(folder / "sign-in.md"));
    std::ifstream written(folder / "sign-in.md");
    std::string file((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(file.rfind("# Varnel Test Report\n\n**Date:** ", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.find("---\n") + 4), "# Report\nAll good.");
    EXPECT_FALSE(app_->alerts().property("visible").toBool());

    auto gone = QString::fromStdString((home_.path() / "gone" / "report.md").string());
    exportThrough([&] { QMetaObject::invokeMethod(panel, "accept", Q_ARG(QVariant, gone)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->alerts().property("visible").toBool(); }, 5000));
    EXPECT_EQ(app_->alerts().property("title").toString(), kExportFailedTitle);
    EXPECT_FALSE(fs::exists(home_.path() / "gone"));
}

// Mended: the HTTP observer's setup line drew its "·" with no width, over the space before it
// and against the platform after it.
TEST_F(PhaseWindowTest, TheObserversSetupLineDrawsItsDotWithASpaceOnEachSide)
{
    run({FeedItem(FeedItemType::setup, "Observing TessikMCP", "Connected to http://localhost:9876 \u00B7 iOS Simulator")},
        true);
    QString const connected = QString::fromUtf8("Connected to http://localhost:9876 \u00B7 iOS Simulator");
    auto* list = item("debriefList");
    ASSERT_NE(list, nullptr);
    QQuickItem* detail = nullptr;
    auto lineInView = [&] {
        for (auto* each : items("setupEventDetail"))
            if (each->property("text").toString() == connected) detail = each;
        if (!detail) return false;
        qreal const top = detail->mapToItem(list, QPointF(0, 0)).y();
        return top >= 0 && top + detail->height() <= list->height();
    };
    for (int turn = 0; turn < 40 && !lineInView(); ++turn) turnWheel(list);
    ASSERT_TRUE(lineInView());
    ASSERT_EQ(detail->property("lineCount").toInt(), 1);
    QImage const shot = settledShot();
    QRect const line = pixelsOf(detail, shot);
    auto const runs = testing::inkRuns(shot, line, 40);
    // The dot: the one narrow run whose ink keeps to a few rows in the middle of the line
    // (a colon's two dots and the letters reach higher or lower).
    auto rowsOf = [&](std::pair<int, int> run) {
        int top = line.bottom(), bottom = line.top();
        for (int x = line.left() + run.first; x <= line.left() + run.second; ++x) {
            for (int y = line.top(); y <= line.bottom(); ++y) {
                QRgb const p = shot.pixel(x, y);
                if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 90) continue;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        return std::pair(top - line.top(), bottom - line.top());
    };
    std::vector<std::size_t> dots;
    std::string seen;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        auto const [top, bottom] = rowsOf(runs[i]);
        seen += " " + std::to_string(runs[i].first) + "-" + std::to_string(runs[i].second) + "@" + std::to_string(top) +
                "/" + std::to_string(bottom);
        if (runs[i].second - runs[i].first <= 3 && bottom - top <= 3 && top > line.height() / 4 &&
            bottom < line.height() * 3 / 4 && i > 0 && i + 1 < runs.size())
            dots.push_back(i);
    }
    ASSERT_EQ(dots.size(), 1u) << "runs (columns@rows):" << seen;
    auto const dot = dots.front();
    int const before = runs[dot].first - runs[dot - 1].second - 1;
    int const after = runs[dot + 1].first - runs[dot].second - 1;
    EXPECT_GE(before, 2) << seen;
    EXPECT_GE(after, 2) << "the dot runs into the platform:" << seen;
    EXPECT_LE(std::abs(before - after), 2) << seen;
}

}  // namespace
}  // namespace varnel
