// The test library drawer and the test-case editor on a virtual display with OpenGL, over
// the real core (library in a temporary folder, session with fake runners, a manual
// executor): tabs, counts and empty states, the play buttons and the row menu during a run,
// "Run All", the sync button, the add and edit sheets, and their looks against references.
// The list models are checked with QAbstractItemModelTester. TESSIK_UPDATE_REFERENCES=1
// writes the screenshots over the references.
#include "ScreenshotCompare.h"
#include "adapters/LibraryController.h"
#include "core/drawers/LibraryDrawerModel.h"
#include "varnel/testing/RunSession.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickView>
#include <QStyleHints>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Drives the library's QML page the way a user would and checks both what is drawn and what
// reaches the core. The fixture builds store, state, queue, drawer and controller, and show()
// hands the controller to the page. Items are looked up by object name, clicks and keys go to the
// window, and the tests then read properties or the core objects. Fetched work waits until a test
// runs worker and executor by hand, so in-between states hold still for a shot. Tests fill the
// store before show() when they need rows. The last test exercises the list models without a
// window.
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

using namespace std::chrono_literals;

// Creates the one application of the process on the first call and returns the same object after
// that. Qt allows only one at a time, so the tests share it.
QGuiApplication& application() {
    // QGuiApplication keeps a reference to argc and the argv pointer, so these must live as long
    // as it does; static storage gives them that.
    static int argc = 1;
    static char name[] = "library_ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        // The graphics API has to be chosen before the first Quick window sets up its scene graph;
        // a later call has no effect on it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        auto* created = new QGuiApplication(argc, argv);
        // A caret that stays lit: a shot does not depend on the blink's phase.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        return created;
    }();
    return *instance;
}

// The step count of 4 is fixed and independent of the two-line step text: the model test reads the
// 4, while the play test finds the text at the end of the run's plan.
TessikFlowRef flow(std::string name, std::string description) {
    return {tessik::Uuid::random(), std::move(name), std::move(description), 4, "1. tap Email\n2. tap Go"};
}

// Priority and status are passed on exactly as written, letter case included, because the tests
// depend on how "HIGH" and "high" differ.
TessikQAItem qaItem(std::string title, std::string priority, std::string status) {
    return {tessik::Uuid::random(), std::move(title), "", std::move(priority), {}, std::move(status)};
}

// The prompt is derived from the name, so a test can tell which case was started: "Cart total"
// gives the plan "Check Cart total".
SavedTestCase savedCase(std::string name) {
    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.name = name;
    testCase.prompt = "Check " + name;
    return testCase;
}

class LibraryViewTest : public ::testing::Test, protected testing::RunSession {
protected:
    LibraryViewTest() { application(); }
    // The view goes first, while the controller its QML is bound to still exists. The runners are
    // released next, with state and queue still alive, since members are destroyed only after this
    // body.
    ~LibraryViewTest() override {
        view_.reset();
        for (auto& runner : runners.runners) runner->release();
    }

    // Called from the initializer of state, so it may use only what exists by then: worker from
    // the base class and store, which is declared before state.
    AppState::Services stateServices() { return services(worker, store); }

    // The drawer's width; the editor's shots need room for its 450 points.
    void show(QSize size = {380, 560}) {
        view_ = std::make_unique<QQuickView>();
        view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties must be set before setSource(), which creates the root object; the
        // page then has its library from its first binding on.
        view_->setInitialProperties({{QStringLiteral("library"), QVariant::fromValue<QObject*>(&controller)}});
        view_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/TestLibraryView.qml")));
        ASSERT_EQ(view_->status(), QQuickView::Ready);
        view_->resize(size);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get(), 20000));
    }
    // Two entries of each kind, six in all. Within each pair one carries the mark and the other
    // does not: "HIGH" against "high", a recorded flow against none. The tests count on this
    // order.
    void fillAll() {
        store.setFetched({std::vector<TessikFlowRef>{flow("Sign in", "Email and password"), flow("Checkout", "")},
                          std::vector<TessikQAItem>{qaItem("Cart keeps items", "HIGH", "PASSED"),
                                                    qaItem("Profile photo uploads", "high", "failed")}});
        auto withResult = savedCase("Sign in works");
        withResult.lastResult = SavedTestCase::TestResult{3, 5, 40, {}};
        withResult.recordedFlow = RecordedFlow{};
        store.save(withResult);
        store.save(savedCase("Cart total"));
    }

    // Visual children: list delegates and pop-ups have no QObject parent to find them by.
    static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
        for (auto* child : under->childItems()) {
            if (child->objectName() == name) found.append(child);
            collect(child, name, found);
        }
    }
    // Returns hidden items too, which lets a test check that something exists but is not shown.
    QList<QQuickItem*> items(const char* name) const {
        QList<QQuickItem*> found;
        collect(view_->contentItem(), QString::fromLatin1(name), found);
        return found;
    }
    // The first visible match, or null. Because a hidden item also gives null,
    // EXPECT_FALSE(item(...)) means "not on screen", not "not created".
    QQuickItem* item(const char* name) const {
        for (auto* found : items(name))
            if (found->isVisible()) return found;
        return nullptr;
    }
    // Does not look at visibility, so a hidden mark inside a row is still returned and its
    // isVisible() can be checked. Null if the parent has no such item.
    QQuickItem* inside(QQuickItem* parent, const char* name) const {
        QList<QQuickItem*> found;
        collect(parent, QString::fromLatin1(name), found);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The visible rows of a kind, top to bottom.
    QList<QQuickItem*> rows(const char* name) const {
        QList<QQuickItem*> visible;
        for (auto* row : items(name))
            if (row->isVisible() && row->parentItem()) visible.append(row);
        // Delegates need not be stored in row order, so they are sorted by position. y() is
        // relative to the parent, which works because the rows of one list share one.
        std::sort(visible.begin(), visible.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return visible;
    }
    // Sends a real press and release at the item's centre in window coordinates, so whatever lies
    // on top there receives it. A null target fails the test here before it is dereferenced.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    // Goes through the controller, not a click: 0 is flows, 1 saved cases, 2 the checklist. The
    // short wait lets the page build the new tab's rows before they are looked up.
    void selectTab(int tab) {
        controller.setSelectedTab(tab);
        QTest::qWait(50);
    }
    // Keys go to the window and from there to the item with active focus, so the field must be
    // given focus first.
    void type(const char* typed) {
        for (const char* c = typed; *c; ++c) QTest::keyClick(view_.get(), *c);
    }
    // A missing item reads as an empty string, so a comparison with real text fails cleanly
    // without a null access.
    QString text(QQuickItem* target) const { return target ? target->property("text").toString() : QString(); }
    void expectShot(const std::string& name) {
        // Gives transitions time to finish, so the picture shows the settled state.
        QTest::qWait(400);
        QImage shot = view_->grabWindow();
        testing::expectMatchesReference(shot, std::filesystem::path(LIBRARY_REFERENCE_DIR) / (name + ".png"),
                                        "library-" + name);
    }

    std::ostringstream storeConsole;
    // From here on the declaration order matters: each object is built from those above it and
    // destroyed before them.
    TestLibraryStore store{dir.path() / "library", storeConsole};
    AppState state{stateServices()};
    RunQueue queue{{executor, state, settings, store}};
    int fetches = 0;
    // The last argument is the sync action. It only queues the fetch; the inner function counts
    // its calls and returns two empty lists, which replace the fetched entries once the pending
    // work has run.
    LibraryDrawerModel drawer{{executor, state, settings, store, queue, [this] {
                                   store.fetchTessikData(worker, executor, [this] {
                                       ++fetches;
                                       return TessikData{std::vector<TessikFlowRef>{}, std::vector<TessikQAItem>{}};
                                   });
                               }}};
    LibraryController controller{drawer, store, state};
    std::unique_ptr<QQuickView> view_;
};

TEST_F(LibraryViewTest, AnEmptyLibraryShowsEachTabsEmptyStateAndNoCounts) {
    show();
    EXPECT_FALSE(item("totalBadge"));
    // The three pills, one per tab, exist even without entries, so they are found with items() and
    // checked as hidden.
    EXPECT_TRUE(items("countPill").size() == 3);
    for (auto* pill : items("countPill")) EXPECT_FALSE(pill->isVisible());
    // Indexed by tab number, so the order must match the tabs.
    const char* shots[] = {"flows-empty", "saved-empty", "checklist-empty"};
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        selectTab(tab);
        EXPECT_TRUE(item("tabEmptyState"));
        expectShot(shots[tab]);
    }
    EXPECT_FALSE(item("runAllButton"));
}

TEST_F(LibraryViewTest, TwoRowsInEachTabWithTheirMarks) {
    fillAll();
    show();
    ASSERT_TRUE(item("totalBadge"));
    // Two flows, two saved cases and two checklist entries.
    EXPECT_EQ(item("totalBadge")->property("count").toInt(), 6);
    // No tab was selected yet: the drawer opens on the flows.
    EXPECT_EQ(rows("flowRow").size(), 2);
    EXPECT_FALSE(item("tabEmptyState"));
    expectShot("flows-two");

    selectTab(2);
    auto checklist = rows("qaRow");
    ASSERT_EQ(checklist.size(), 2);
    // Exact comparisons: only "HIGH" shows the pill.
    EXPECT_TRUE(inside(checklist[0], "highPill")->isVisible());
    EXPECT_FALSE(inside(checklist[1], "highPill")->isVisible());
    expectShot("checklist-two");

    selectTab(1);
    auto saved = rows("savedTestRow");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(inside(saved[0], "flowMark")->isVisible());
    EXPECT_FALSE(inside(saved[1], "flowMark")->isVisible());
    EXPECT_TRUE(item("runAllButton"));
    expectShot("saved-two");
}

TEST_F(LibraryViewTest, TheSyncButtonWhileTheLibraryFetches) {
    fillAll();
    show();
    EXPECT_EQ(text(item("syncButton")), "Sync");
    click(item("syncButton"));
    // The click has only queued the fetch, so the button stays in its busy state until the pending
    // work is run below.
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(text(item("syncButton")), "Syncing...");
    EXPECT_FALSE(item("syncButton")->isEnabled());
    expectShot("header-syncing");
    // The order matters: the worker does the fetch first, then the executor delivers its result to
    // the store.
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(text(item("syncButton")), "Sync");
    // The fetch brought empty lists: the badge counts the saved cases only.
    EXPECT_EQ(item("totalBadge")->property("count").toInt(), 2);
}

TEST_F(LibraryViewTest, PlayRunsTheEntryAndEveryPlayIsOffDuringTheRunButTheMenu) {
    fillAll();
    show();
    click(inside(rows("flowRow")[0], "playButton"));
    EXPECT_TRUE(state.isRunning());
    // The plan is put together from the flow's name, description and step text.
    EXPECT_EQ(state.testPlan(), "Replay: Sign in\nEmail and password\n\nRECORDED FLOW:\n1. tap Email\n2. tap Go");
    QTest::qWait(50);
    // Covers hidden play buttons as well, since items() does not filter.
    for (auto* play : items("playButton")) EXPECT_FALSE(play->isEnabled());
    selectTab(1);
    EXPECT_FALSE(item("runAllButton")->isEnabled());
    auto menuButton = inside(rows("savedTestRow")[0], "rowMenuButton");
    EXPECT_TRUE(menuButton->isEnabled());

    // The menu's Edit opens the edit sheet on that case; Delete removes it at once.
    click(menuButton);
    // The menu and the sheets open over several event loop passes, so the test waits for the item
    // to show up, for at most two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("editItem") != nullptr; }, 2000));
    click(item("editItem"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("editorTitle") != nullptr; }, 2000));
    EXPECT_EQ(text(item("editorTitle")), "Edit Test Case");
    EXPECT_EQ(text(item("nameField")), "Sign in works");
    click(item("cancelButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.editor() == nullptr; }, 2000));

    // Row 1 is "Cart total", so "Sign in works" must be the one left. The run started above is
    // still going on.
    click(inside(rows("savedTestRow")[1], "rowMenuButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("deleteItem") != nullptr; }, 2000));
    click(item("deleteItem"));
    ASSERT_EQ(store.testCases().size(), 1u);
    EXPECT_EQ(store.testCases()[0].name, "Sign in works");
}

TEST_F(LibraryViewTest, RunAllStartsTheQueue) {
    fillAll();
    show();
    selectTab(1);
    click(item("runAllButton"));
    EXPECT_TRUE(queue.isActive());
    // The plan is the prompt of the first saved case, so the queue starts at the top of the list.
    EXPECT_EQ(state.testPlan(), "Check Sign in works");
}

TEST_F(LibraryViewTest, TheAddSheetSavesANewCaseWithItsTags) {
    // Set before the sheet opens: the new case takes its prompt from the current plan, as the
    // check after saving shows.
    state.setTestPlan("Check the cart total");
    show({520, 600});
    click(item("addButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("editorTitle") != nullptr; }, 2000));
    EXPECT_EQ(text(item("editorTitle")), "Save Test Case");
    // The prompt is already filled in but the name is still empty, which keeps Save off.
    EXPECT_FALSE(item("saveButton")->isEnabled());
    EXPECT_FALSE(item("recordedFlowLine"));
    expectShot("editor-new");

    item("nameField")->forceActiveFocus();
    type("Cart total");
    item("tagField")->forceActiveFocus();
    // Tags are trimmed and lowercased on Return, so "  Smoke " becomes "smoke". "SMOKE" then turns
    // into the same tag and adds no second chip, yet the field is cleared all the same.
    type("  Smoke ");
    QTest::keyClick(view_.get(), Qt::Key_Return);
    type("SMOKE");
    QTest::keyClick(view_.get(), Qt::Key_Return);
    EXPECT_EQ(items("tagChip").size(), 1);
    EXPECT_EQ(text(item("tagField")), "");
    EXPECT_TRUE(item("saveButton")->isEnabled());
    click(item("saveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.editor() == nullptr; }, 2000));
    ASSERT_EQ(store.testCases().size(), 1u);
    EXPECT_EQ(store.testCases()[0].name, "Cart total");
    EXPECT_EQ(store.testCases()[0].prompt, "Check the cart total");
    EXPECT_EQ(store.testCases()[0].tags, (std::vector<std::string>{"smoke"}));
}

TEST_F(LibraryViewTest, TheEditSheetWithTagsAndTheFlowLine) {
    auto testCase = savedCase("Sign in works");
    // The capital in "Login" is deliberate test data: the stored case must come back unchanged at
    // the end.
    testCase.tags = {"smoke", "Login"};
    testCase.figmaUrl = "https://figma.test/frame";
    testCase.playbook = "Use the demo account";
    testCase.recordedFlow = RecordedFlow{};
    // Three default steps are enough for the sheet to show its flow line.
    testCase.recordedFlow->steps.resize(3);
    store.save(testCase);
    show({520, 600});
    controller.openEdit(QString::fromStdString(testCase.id.toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("recordedFlowLine") != nullptr; }, 2000));
    EXPECT_EQ(items("tagChip").size(), 2);
    expectShot("editor-editing");

    // Removing a chip, then an emptied name turns Save off.
    click(inside(items("tagChip")[0], "removeTagButton"));
    EXPECT_EQ(items("tagChip").size(), 1);
    item("nameField")->forceActiveFocus();
    // Select all and delete, which empties the name whatever its length.
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_Backspace);
    EXPECT_FALSE(item("saveButton")->isEnabled());
    expectShot("editor-save-disabled");
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.editor() == nullptr; }, 2000));
    // Compares the whole case: the removed chip and the emptied name touched only the editor's
    // copy, never the store.
    EXPECT_EQ(store.testCases()[0], testCase) << "Escape drops the copy";
}

TEST(LibraryListModels, FollowTheListsByIdUnderTheModelTester) {
    SavedCaseListModel model;
    // Watches every signal of the model and aborts the process on the first inconsistency, such as
    // a row count that does not match the announced inserts and removes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<SavedTestCase> cases{savedCase("a"), savedCase("b"), savedCase("c")};
    model.update(cases);
    EXPECT_EQ(model.rowCount(), 3);
    int resets = 0;
    int changes = 0;
    // Connected after the first update, so the counters cover only the later ones.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // Turns a, b, c into b, c, d with a new result on b: one row removed, one added, one changed.
    // Hence exactly one dataChanged, for b, as c is the same as before, and no reset, which would
    // cost a view its delegates and scroll position.
    cases[1].lastResult = SavedTestCase::TestResult{1, 1, 0, {}};
    cases.erase(cases.begin());
    cases.push_back(savedCase("d"));
    model.update(cases);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0).data(SavedCaseListModel::NameRole).toString(), "b");
    EXPECT_EQ(model.index(0).data(SavedCaseListModel::ResultTextRole).toString(), "1/1 passed");
    EXPECT_EQ(model.index(2).data(SavedCaseListModel::NameRole).toString(), "d");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    // The same ids in another order, b, c, d to c, b, d: the model must follow the move under the
    // tester's eye.
    std::swap(cases[0], cases[1]);
    model.update(cases);
    EXPECT_EQ(model.index(0).data(SavedCaseListModel::NameRole).toString(), "c");

    FlowListModel flows;
    QAbstractItemModelTester flowTester(&flows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    flows.update({flow("x", "")});
    EXPECT_EQ(flows.index(0).data(FlowListModel::StepCountRole).toInt(), 4);
    QAItemListModel items;
    QAbstractItemModelTester itemTester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    items.update({qaItem("y", "HIGH", "FAILED")});
    EXPECT_TRUE(items.index(0).data(QAItemListModel::IsHighRole).toBool());
    // The role carries the colour as a number, so the enum value is cast for the comparison.
    EXPECT_EQ(items.index(0).data(QAItemListModel::StatusColorRole).toInt(), static_cast<int>(DsColor::neonRed));
}

}  // namespace
}  // namespace varnel
