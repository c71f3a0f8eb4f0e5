// The test library drawer with 1,000 saved cases, 200 flows and 200 checklist items, with
// OpenGL (Mesa under Xvfb). Goals: shown (its content made in the window and the first frame
// with it swapped) within 150 ms;
// while each list scrolls the median frame (synchronisation to swap) under 16 ms; only the
// rows in view have delegates (counted as "delegates" against the list's size).
#include "adapters/LibraryController.h"
#include "core/drawers/LibraryDrawerModel.h"
#include "varnel/testing/RunSession.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>

// Two benchmarks drive the real library drawer over one generated data set. The first creates the
// drawer's content in a window that is already on screen, times it by hand up to the next swap,
// and deletes it again. The second moves one list from top to bottom, waiting for a frame after
// each step, and collects frame times and the largest number of visible rows. Both run on the GUI
// thread and let the window draw by pumping events while they wait.
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace {

using namespace varnel;

// The members are built in the order declared, each from references to earlier ones: the state
// needs the store, the queue needs both, and the drawer and controller need those in turn. Moving
// one up would hand out a reference to something not yet constructed.
struct Library : testing::RunSession {
    Library() {
        std::vector<TessikFlowRef> flows;
        std::vector<TessikQAItem> items;
        for (int i = 0; i < 200; ++i) {
            flows.push_back({tessik::Uuid::random(), "Flow " + std::to_string(i), i % 2 ? "A description" : "", 12,
                             "1. tap"});
            items.push_back({tessik::Uuid::random(), "Checklist item " + std::to_string(i), "", i % 5 ? "NORMAL" : "HIGH",
                             {}, i % 3 ? "PENDING" : "PASSED"});
        }
        store.setFetched({flows, items});
        // The remainders mix the kinds of row: of the 1,000 cases 334 carry a last result (every
        // third) and 250 a recorded flow (every fourth), so every twelfth has both.
        for (int i = 0; i < 1000; ++i) {
            SavedTestCase testCase;
            testCase.id = tessik::Uuid::random();
            testCase.name = "Saved case " + std::to_string(i);
            testCase.prompt = "Check " + testCase.name;
            if (i % 3 == 0) testCase.lastResult = SavedTestCase::TestResult{i % 4, 3, 10, {}};
            if (i % 4 == 0) testCase.recordedFlow = RecordedFlow{};
            store.save(testCase);
        }
    }
    // Lists the services by position so that the state works on the store declared here, the same
    // one the queue, drawer and controller get. Only the two directories and the follow-up log
    // come from the session's own list.
    AppState::Services stateServices() {
        auto base = services();
        return {executor,  worker,         defaults,         store,           history, sounds, runners, checker, logger,
                analytics, base.varnelDir, base.navPathsDir, base.followUpLog};
    }
    std::ostringstream console;
    TestLibraryStore store{dir.path() / "library", console};
    AppState state{stateServices()};
    RunQueue queue{{executor, state, settings, store}};
    LibraryDrawerModel drawer{{executor, state, settings, store, queue, [] {}}};
    LibraryController controller{drawer, store, state};
};

std::unique_ptr<QQuickView> makeView(Library& library) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(380, 700);
    view->setInitialProperties({{QStringLiteral("library"), QVariant::fromValue<QObject*>(&library.controller)}});
    return view;
}

// Pumps events until the condition holds. The condition is tested first, so one that is already
// true returns at once; at the limit the function returns just the same, without telling the
// caller which of the two happened.
void waitUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer deadline;
    deadline.start();
    while (!done() && deadline.elapsed() < limitMs) QGuiApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Opening the drawer in the running application: its content is made from the already
// compiled component in the window's engine and drawn; closing unloads it again.
void drawerShown(benchmark::State& state) {
    Library library;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(380, 700);
    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; }, Qt::DirectConnection);
    window.show();
    // The window's first frame is over before the component is loaded, which keeps window and
    // graphics start-up out of the timed part.
    waitUntil([&] { return swapped; });
    QQmlComponent drawer(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/TestLibraryView.qml")));
    if (!drawer.isReady()) {
        state.SkipWithError(drawer.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        // Cleared before the content is made, so the wait below needs a swap that comes after this
        // point.
        swapped = false;
        QElapsedTimer clock;
        clock.start();
        auto* content = qobject_cast<QQuickItem*>(drawer.createWithInitialProperties(
            {{QStringLiteral("library"), QVariant::fromValue<QObject*>(&library.controller)}}));
        // The visual parent puts the content into the window's scene but does not own it, which is
        // why the loop deletes it itself.
        content->setParentItem(window.contentItem());
        content->setSize(window.size());
        waitUntil([&] { return swapped; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // The time is already recorded, so unloading is not counted. The extra update and wait
        // draw the window without the content, and the next iteration starts from an empty window
        // again.
        delete content;
        swapped = false;
        window.update();
        waitUntil([&] { return swapped; });
    }
}
BENCHMARK(drawerShown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void scrolling(benchmark::State& state) {
    Library library;
    auto view = makeView(library);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/TestLibraryView.qml")));
    view->show();
    // The benchmark's argument is both the tab number and the index into these names, so their
    // order must follow the controller's tabs.
    const char* lists[] = {"flowsList", "savedList", "checklistList"};
    int tab = static_cast<int>(state.range(0));
    library.controller.setSelectedTab(tab);
    auto* list = view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(lists[tab]));
    if (!list) {
        state.SkipWithError("no list");
        return;
    }
    QMutex mutex;
    std::vector<double> frameMs;
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = 0;
    QObject::connect(view.get(), &QQuickWindow::beforeSynchronizing, view.get(),
                     [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(view.get(), &QQuickWindow::frameSwapped, view.get(), [&] {
        QMutexLocker lock(&mutex);
        frameMs.push_back(static_cast<double>(clock.nsecsElapsed() - frameStart) / 1e6);
    }, Qt::DirectConnection);
    int maxDelegates = 0;
    for (auto _ : state) {
        // Scroll through the whole list, a step per frame.
        double end = list->property("contentHeight").toDouble() - list->height();
        for (double y = 0; y < end; y += 40) {
            list->setProperty("contentY", y);
            std::size_t before = 0;
            {
                QMutexLocker lock(&mutex);
                before = frameMs.size();
            }
            // Waits for one more sample than before, for at most a second, so a step that causes
            // no new frame delays the run but cannot hang it.
            waitUntil([&] {
                QMutexLocker lock(&mutex);
                return frameMs.size() > before;
            }, 1000);
            auto* content = list->property("contentItem").value<QQuickItem*>();
            // Hidden children are left out, and the highest count over all steps is kept, not the
            // last one.
            int built = 0;
            for (auto* child : content->childItems())
                if (child->isVisible()) ++built;
            maxDelegates = std::max(maxDelegates, built);
        }
    }
    QMutexLocker lock(&mutex);
    if (frameMs.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::sort(frameMs.begin(), frameMs.end());
    state.counters["frames"] = static_cast<double>(frameMs.size());
    state.counters["median_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p90_ms"] = frameMs[frameMs.size() * 9 / 10];
    state.counters["delegates"] = maxDelegates;
    state.counters["rows"] = list->property("count").toDouble();
}
BENCHMARK(scrolling)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
