// Which views are told of a knowledge-base keystroke and of the run clock's tick: the
// adapters over one session (canvas, top bar, device column, settings drawer, onboarding and
// the session's own), each change signal counted by the properties it notifies, and the
// delegates a Repeater would make again (every row of a list property told, every row a
// keyed model inserts, removes or resets). Counters are per change; times are the core's
// and the adapters' work for it, without QML.
#include "adapters/AppStateAdapter.h"
#include "adapters/CanvasController.h"
#include "adapters/FrameImages.h"
#include "adapters/LiveCaseListModel.h"
#include "adapters/OnboardingController.h"
#include "adapters/PhoneController.h"
#include "adapters/SettingsController.h"
#include "adapters/TopBarController.h"
#include "core/canvas/AiToolMenu.h"
#include "core/canvas/CanvasModel.h"
#include "core/canvas/ScreenMirror.h"
#include "core/drawers/SettingsDrawerModel.h"
#include "core/library/TestLibraryStore.h"
#include "varnel/testing/RunSession.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace varnel {
namespace {

std::vector<AIToolDetector::DetectedTool> someTools() {
    return {{"claude_code", "Claude Code", "terminal", "/home/u/.claude.json", true, true, false},
            {"cursor", "Cursor", "cursorarrow", "/home/u/.cursor/mcp.json", true, false, false},
            {"codex", "Codex", "chevron.left.forwardslash.chevron.right", "/home/u/.codex/config.toml", true, false, true}};
}

// Counts what the adapters tell: per change signal the properties it notifies, and the
// delegates a view over each list would make again.
class NoticeCounter : public QObject {
    Q_OBJECT
public:
    void watch(QObject& adapter) {
        const QMetaObject* meta = adapter.metaObject();
        int slot = metaObject()->indexOfSlot("told()");
        std::map<int, bool> connected;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            QMetaProperty property = meta->property(i);
            QVariant value = property.read(&adapter);
            if (auto* model = qobject_cast<QAbstractItemModel*>(value.value<QObject*>())) watchModel(*model);
            if (!property.hasNotifySignal() || connected[property.notifySignalIndex()]) continue;
            connected[property.notifySignalIndex()] = true;
            QMetaObject::connect(&adapter, property.notifySignalIndex(), this, slot);
        }
    }
    void reset() { properties = delegates = signals = 0; }

    double properties = 0;
    double delegates = 0;
    double signals = 0;

public Q_SLOTS:
    void told() {
        QObject* adapter = sender();
        int signal = senderSignalIndex();
        ++signals;
        const QMetaObject* meta = adapter->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            QMetaProperty property = meta->property(i);
            if (property.notifySignalIndex() != signal) continue;
            ++properties;
            QVariant value = property.read(adapter);
            if (value.typeId() == QMetaType::QVariantList) delegates += static_cast<double>(value.toList().size());
        }
    }

private:
    void watchModel(QAbstractItemModel& model) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { delegates += last - first + 1; });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { delegates += last - first + 1; });
        connect(&model, &QAbstractItemModel::modelReset, this, [this, &model] { delegates += model.rowCount(); });
    }
};

// One session with every adapter the canvas's views read, the settings drawer's tools
// detected, a run going (its clock at the manual executor's hand) and some knowledge typed.
struct Adapters {
    Adapters() {
        session.runners.runScript.holdUntilReleased = true;
        drawer.appear(std::string("knowledge"));
        session.settle();
        for (QObject* adapter : std::initializer_list<QObject*>{&stateAdapter, &canvasController, &topBar, &phone,
                                                                 &settingsController, &onboarding})
            counter.watch(*adapter);
        settingsController.setProperty("knowledgeBase", QStringLiteral("Sign in as qa@example.com"));
        appState.setTestPlan("Sign in and open the cart");
        appState.runTest(session.settings);
        settle();
    }
    ~Adapters() {
        for (auto& runner : session.runners.runners) runner->release();
    }
    void settle() {
        session.settle();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    testing::RunSession session;
    // The run's agent holds a thread of its own until released.
    ThreadWorker runWorker{1};
    AppState appState{session.services(runWorker)};
    AppEvents events;
    ManualWorker worker;
    CanvasModel canvas{{.executor = session.executor, .worker = worker, .state = appState, .settings = session.settings}};
    SettingsDrawerModel drawer{{.executor = session.executor,
                                .worker = worker,
                                .settings = session.settings,
                                .events = events,
                                .detectTools = [] { return someTools(); },
                                .checkHealth = [](const SettingsSnapshot&) { return HealthResults{}; },
                                .home = "/home/u"}};
    TestLibraryStore library;
    AiToolMenu toolMenu{{session.settings, session.executor, worker, {}, {}}};
    ScreenMirror mirror{session.executor, worker, {}};
    FrameImageProvider mirrorImages;
    FrameImageProvider thumbImages;
    AppStateAdapter stateAdapter{appState};
    CanvasController canvasController{canvas};
    LiveCaseListModel liveCases{appState};
    TopBarController topBar{canvas, appState, liveCases, session.settings, library, toolMenu};
    PhoneController phone{canvas, liveCases, mirror, mirrorImages, thumbImages};
    SettingsController settingsController{drawer};
    OnboardingController onboarding{session.settings, [] { return std::unique_ptr<OnboardingModel>(); }};
    NoticeCounter counter;
};

void report(benchmark::State& state, const NoticeCounter& counter) {
    auto perChange = benchmark::Counter::kAvgIterations;
    state.counters["signals"] = benchmark::Counter(counter.signals, perChange);
    state.counters["properties"] = benchmark::Counter(counter.properties, perChange);
    state.counters["delegates"] = benchmark::Counter(counter.delegates, perChange);
}

// A letter typed in the settings drawer's knowledge base, as its editor writes it.
void BM_KnowledgeBaseKeystroke(benchmark::State& state) {
    Adapters adapters;
    QString text = adapters.settingsController.property("knowledgeBase").toString();
    adapters.counter.reset();
    for (auto _ : state) {
        text += QLatin1Char(text.size() % 2 ? 'a' : 'b');
        adapters.settingsController.setProperty("knowledgeBase", text);
        adapters.settle();
    }
    report(state, adapters.counter);
}
BENCHMARK(BM_KnowledgeBaseKeystroke)->Unit(benchmark::kMicrosecond);

// One second of a run: the clock's tick.
void BM_RunClockTick(benchmark::State& state) {
    Adapters adapters;
    adapters.counter.reset();
    for (auto _ : state) {
        adapters.session.executor.advance(std::chrono::seconds(1));
        adapters.settle();
    }
    report(state, adapters.counter);
}
BENCHMARK(BM_RunClockTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel

int main(int argc, char** argv) {
    // No window: the adapters alone, on a platform that needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "AdapterNoticeBench.moc"
