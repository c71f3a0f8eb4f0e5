// The activity log and the feed over a real Claude Code run (ClaudeRun.h: the fake agent as
// `claude`, the real TessikMCP, the sample app with its probe), on a virtual display: both
// fill while the agent is still working, tool groups are named by the tools it called, the
// session id has no row, and the report card colours its verdict lines and keeps a link as
// text that nothing opens when clicked.
#include "ClaudeRun.h"
#include "FeedRowModel.h"
#include "OpenedURLs.h"
#include "ShownItems.h"

#include "adapters/QtExecutor.h"
#include "core/model/FeedItem.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <fstream>

// Both imports pull the statically linked QML modules into the binary; without them the host view
// could not resolve types from those modules.
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_FeedPlugin)

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Creates the process's one QGuiApplication on the first call and hands the same instance back
// afterwards, so each test may call it. QGuiApplication keeps references to argc and argv, which
// is why both are static. The instance is not deleted.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "feed_e2e_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        // The graphics API has to be chosen before the first Quick window sets up its scene graph;
        // a later call would have no effect.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

// Builds one assistant message of the agent's output stream. The extra pair of braces around the
// text block makes `content` an array holding one object, not an object itself.
json assistantText(const std::string& text) {
    return {{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", text}}}}}}};
}

class FeedEndToEndTest : public testing::ClaudeRun {
protected:
    // Order matters: QtExecutor is created once the application exists, and before the base's
    // SetUp, because executor() dereferences executor_.
    void SetUp() override {
        application();
        executor_ = std::make_unique<QtExecutor>();
        ClaudeRun::SetUp();
        // A skip or a failed ASSERT in the base only returns from the base's own function, so it
        // has to be checked here. TearDown still runs after this early return and then meets a
        // null view_.
        if (IsSkipped() || HasFatalFailure()) return;
        rows_.setAppState(state_.get());
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties are applied while the root object is being created, so they must be
        // set before setSource.
        view_->setInitialProperties({{QStringLiteral("rows"), QVariant::fromValue<QObject*>(&rows_)}});
        view_->setSource(QUrl::fromLocalFile(QStringLiteral(FEED_E2E_HOST)));
        ASSERT_EQ(view_->status(), QQuickView::Ready) << view_->errors().value(0).toString().toStdString();
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get(), 20000));
        // Routes these schemes to opened_ instead of the desktop, so a link that does get opened
        // is recorded in opened_.urls. The list covers both schemes used in the report's links,
        // varnel and https.
        for (const char* scheme : {"http", "https", "file", "varnel"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened_, "open");
    }

    // Undoes SetUp from the outside in. URL handlers are process-wide and would outlive opened_;
    // the view goes before its rows are emptied; and the rows let go of the state before the base
    // tears down.
    void TearDown() override {
        for (const char* scheme : {"http", "https", "file", "varnel"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        view_.reset();
        rows_.setAppState(nullptr);
        ClaudeRun::TearDown();
    }

    Executor& executor() override { return *executor_; }
    // qWaitFor keeps processing events while it polls, so queued work and QML updates proceed
    // during the wait. It returns false if the condition still does not hold at the limit.
    bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        return QTest::qWaitFor(done, static_cast<int>(limit.count()));
    }

    // The first match, or null when nothing matches, since value(0) on an empty list yields a
    // default-constructed pointer.
    QQuickItem* find(const char* name) const { return all(name).value(0); }
    QList<QQuickItem*> all(const char* name) const {
        return testing::shownItems(view_->rootObject(), QString::fromLatin1(name));
    }

    // Reads the model directly, so it also answers for rows the list has not built an item for.
    QVariant role(int row, FeedRowModel::Role which) const { return rows_.data(rows_.index(row), which); }
    // Model rows in ascending order. The indices are a snapshot: fetch them again after the feed
    // has grown.
    std::vector<int> rowsOfKind(const QString& kind) const {
        std::vector<int> found;
        for (int row = 0; row < rows_.rowCount(); ++row)
            if (role(row, FeedRowModel::KindRole).toString() == kind) found.push_back(row);
        return found;
    }
    QStringList summaries() const {
        QStringList texts;
        for (int row : rowsOfKind(QStringLiteral("toolGroup"))) texts << role(row, FeedRowModel::SummaryRole).toString();
        return texts;
    }
    QStringList chipTexts() const {
        QStringList texts;
        for (auto* chip : all("activityChip")) texts << chip->property("chipText").toString();
        return texts;
    }

    // The row of the hosted feed showing model row `row`, brought into view.
    QQuickItem* shownRow(int row) {
        // A ListView only builds items near its visible area, and itemAtIndex gives null for the
        // rest. The row is therefore scrolled to first, and the short wait lets the list lay it
        // out.
        auto* feed = find("hostedFeed");
        QMetaObject::invokeMethod(feed, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));  // ListView.Beginning
        QTest::qWait(50);
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(feed, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item;
    }

    // Where `text` begins in a text edit, in the window.
    static std::optional<QPoint> pointAt(QQuickItem* edit, const QString& text) {
        // The search runs on the plain text, because positions in the edit count characters
        // without markup. One is added so that the point lies between the label's first and second
        // characters: a label found at 10 gives the cursor box at 11, inside the label and not on
        // its left edge.
        int length = edit->property("length").toInt();
        QString plain;
        QMetaObject::invokeMethod(edit, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0), Q_ARG(int, length));
        auto at = plain.indexOf(text);
        if (at < 0) return std::nullopt;
        QRectF box;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, at + 1));
        return edit->mapToScene(box.center()).toPoint();
    }

    // Members are destroyed in reverse order, so the view goes before the rows and the executor it
    // may still depend on.
    std::unique_ptr<QtExecutor> executor_;
    FeedRowModel rows_;
    OpenedURLs opened_;
    std::unique_ptr<QQuickView> view_;
};

TEST_F(FeedEndToEndTest, LogAndFeedFillAsTheRunStreamsAndTheReportKeepsItsLinksAsText) {
    // The transcript's last entry waits for this file by its bare name. Until the test creates it
    // the run cannot finish, which holds the feed still for the checks on an unfinished run.
    const fs::path release = home() / "release-report";
    transcript({line({{"type", "system"}, {"session_id", "sess-feed-e2e"}}),
                tool("session_set_defaults", {{"simulatorId", udid_}, {"bundleId", "com.tessik.SampleShop"}}),
                line(assistantText("Reading the welcome screen")),
                tool("tessik_screen_text"),
                line(assistantText("Signing in without details")),
                tool("tap", {{"label", "Sign In"}, {"postDelay", 0.3}}),
                tool("tessik_screen_text"),
                line(assistantText("TC1 PASS, TC2 FAIL")),
                {{"waitForFile", release.filename().string()},
                 {"line",
                  {{"type", "result"},
                   {"result", "## Final Report\n"
                              "TC1: Sign-in asks for the missing details: PASS\n"
                              "TC2: Remembered email is filled in: FAIL\n"
                              "See [the sign-in run](varnel://run?prompt=again&autorun=1) and "
                              "[docs](https://example.com/help)"},
                   {"num_turns", 9},
                   {"duration_ms", 5200}}}}});
    state_->setTestPlan("TC1: signing in without details asks for them\nTC2: the email is remembered");
    ASSERT_TRUE(state_->runTest(*settings_));

    // While the agent waits before its report: the log and the feed show the run so far.
    ASSERT_TRUE(runUntil([&] { return items(FeedItemType::agentText).size() == 3 || !state_->isRunning(); }, 120s))
        << feedText();
    // The wait above also ends if the run stops early, so this tells the two outcomes apart. Three
    // agent texts match the three assistantText lines that precede the held report.
    ASSERT_TRUE(state_->isRunning()) << feedText();
    ASSERT_TRUE(runUntil([&] { return find("activityLogCount") &&
                                      find("activityLogCount")->property("text").toInt() ==
                                          static_cast<int>(state_->feedItems().size()); }, 5s));
    auto chips = all("activityChip");
    // The log shows at most eight chips, and this run has already produced more items than that.
    ASSERT_EQ(chips.size(), 8) << chipTexts().join(" | ").toStdString();
    EXPECT_TRUE(chips.back()->property("isNewest").toBool());
    EXPECT_EQ(std::count_if(chips.begin(), chips.end(), [](QQuickItem* c) { return c->property("isNewest").toBool(); }), 1);

    auto setup = rowsOfKind(QStringLiteral("setup"));
    ASSERT_GE(setup.size(), 4u) << feedText();
    for (int row : setup) {
        EXPECT_NE(role(row, FeedRowModel::TitleRole).toString(), QString::fromLatin1(kSessionIdTitle));
        EXPECT_FALSE(role(row, FeedRowModel::FriendlyDetailRole).toString().contains("sess-feed-e2e"));
    }
    EXPECT_EQ(role(setup[0], FeedRowModel::FriendlyTitleRole).toString(), QStringLiteral("Getting ready"));
    EXPECT_EQ(rowsOfKind(QStringLiteral("finalReport")).size(), 0u);

    // One group per run of tool activity, named by what its tools did (the runner titles each
    // call with its activity text).
    const QString tapping = QString::fromUtf8("Tapping... \xF0\x9F\x91\x86");  // a pointing hand
    // Assistant texts separate the tool calls into three runs: the defaults, the first screen
    // read, then the tap with the second read. The last group mixes two tools and is summarised by
    // the tap.
    EXPECT_EQ(summaries(), (QStringList{"Setting up simulator", "Reading visible text", tapping})) << feedText();
    auto groups = rowsOfKind(QStringLiteral("toolGroup"));
    ASSERT_EQ(groups.size(), 3u);
    // The tap and the screen read each contribute two members, so 2 + 2 = 4.
    EXPECT_EQ(role(groups[2], FeedRowModel::CountRole).toInt(), 4);
    QStringList members;
    for (const auto& member : role(groups[2], FeedRowModel::MembersRole).toList())
        members << member.toMap().value("name").toString();
    EXPECT_EQ(members, (QStringList{tapping, tapping, "Reading visible text", "Reading visible text"}));
    auto* tapGroup = shownRow(groups[2]);
    ASSERT_NE(tapGroup, nullptr);
    EXPECT_EQ(tapGroup->objectName(), "toolGroupRow");
    EXPECT_EQ(testing::shownItems(tapGroup, QStringLiteral("toolGroupSummary")).value(0)->property("text").toString(),
              tapping);

    // The report arrives: its card opens with the verdict lines coloured.
    std::ofstream(release).put('\n');
    ASSERT_TRUE(runUntil([&] { return !state_->isRunning(); }, 60s)) << feedText();
    // Looked up afresh, because the end of the run added rows since the earlier lookups.
    auto reports = rowsOfKind(QStringLiteral("finalReport"));
    ASSERT_EQ(reports.size(), 1u) << feedText();
    QTest::qWait(400);  // the card's entry
    auto* card = shownRow(reports[0]);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->objectName(), "finalReportRow");
    EXPECT_TRUE(card->property("expanded").toBool());

    // Lines are told apart by content: PASS occurs only in the TC1 line, FAIL only in the TC2 line
    // and "docs" only in the line with the links.
    QQuickItem* passLine = nullptr;
    QQuickItem* failLine = nullptr;
    QQuickItem* linkLine = nullptr;
    for (auto* line : testing::shownItems(card, QStringLiteral("reportLine"))) {
        auto html = line->property("text").toString();
        if (html.contains("PASS")) passLine = line;
        if (html.contains("FAIL")) failLine = line;
        if (html.contains("docs")) linkLine = line;
    }
    ASSERT_TRUE(passLine && failLine && linkLine);
    auto* root = view_->rootObject();
    // The expected colours come from the host's root object, so this comparison holds no colour
    // literals that would need updating with the design.
    EXPECT_EQ(passLine->property("color").value<QColor>(), root->property("passColor").value<QColor>());
    EXPECT_EQ(failLine->property("color").value<QColor>(), root->property("failColor").value<QColor>());

    // The link's label is plain text: no anchor, and a click opens nothing.
    auto html = linkLine->property("text").toString();
    EXPECT_FALSE(html.contains("<a", Qt::CaseInsensitive)) << html.toStdString();
    EXPECT_FALSE(html.contains("example.com")) << html.toStdString();
    EXPECT_FALSE(html.contains("varnel://")) << html.toStdString();
    for (const char* label : {"the sign-in run", "docs"}) {
        auto point = pointAt(linkLine, QString::fromLatin1(label));
        ASSERT_TRUE(point) << label << " in " << html.toStdString();
        QString link;
        // pointAt answers in scene coordinates, which the click uses as they are, while linkAt
        // expects the edit's own coordinates.
        auto local = linkLine->mapFromScene(QPointF(*point));
        QMetaObject::invokeMethod(linkLine, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, local.x()),
                                  Q_ARG(qreal, local.y()));
        EXPECT_TRUE(link.isEmpty()) << link.toStdString();
        QTest::mouseClick(view_.get(), Qt::LeftButton, {}, *point);
        // Gives the event loop time to deliver a call to the URL handler before the list of opened
        // URLs is checked.
        QTest::qWait(100);
    }
    EXPECT_TRUE(opened_.urls.isEmpty()) << opened_.urls.value(0).toString().toStdString();
    // The clicks on the labels must not have collapsed the card either.
    EXPECT_TRUE(card->property("expanded").toBool());
}

}  // namespace
}  // namespace varnel
