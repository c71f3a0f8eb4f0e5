// The fix console under a steady stream: 5,000 runner lines arriving at 500 a second, each
// posted to the GUI thread, as in a long auto-approved repair. Prints the median and 90th
// percentile of an append (the posted task: the flow, the list model and the list's new
// delegate), the median and 90th percentile of a frame's render, and how many line
// delegates exist at the end. Goals: median append under 50 µs, median frame under 16 ms,
// delegates only for the visible lines.
#include "adapters/QtExecutor.h"
#include "adapters/QtAlertPresenter.h"
#include "adapters/SetupController.h"
#include "core/drawers/SetupChecklistModel.h"
#include "varnel/testing/RunSession.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// Runs a real setup view in a window while a scripted engine feeds it lines at a fixed pace. The
// lines reach the GUI thread through an executor that times each posted task, and the window's
// signals time each frame. A timer starts the fix once the event loop is running, and the flow's
// finished signal ends the loop shortly after. The figures are then printed, and the exit code
// tells whether every line arrived.
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace {

using namespace varnel;
using Clock = std::chrono::steady_clock;
constexpr int kLines = 5000;
constexpr auto kInterval = std::chrono::microseconds(2000);  // 500 lines a second

// The GUI thread's executor, timing every posted task.
class TimedExecutor final : public Executor {
public:
    explicit TimedExecutor(QtExecutor& inner) : inner_(inner) {}
    // The clock starts when the task runs, so time spent waiting in the queue is not part of the
    // sample. The wrapper holds this object's address, so the object must outlive the tasks still
    // queued.
    void post(Task task) override {
        inner_.post([this, task = std::move(task)] {
            auto start = Clock::now();
            task();
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        });
    }
    // Delayed and repeating tasks pass straight through, which keeps timers out of the append
    // figures.
    TimerId postDelayed(Duration delay, Task task) override { return inner_.postDelayed(delay, std::move(task)); }
    TimerId startRepeating(Duration interval, Task task) override { return inner_.startRepeating(interval, std::move(task)); }
    void cancel(TimerId id) override { inner_.cancel(id); }
    Clock::time_point now() const override { return inner_.now(); }
    std::vector<double> samples;  // GUI thread only

private:
    QtExecutor& inner_;
};

// An auto-approved run that says `kLines` lines at a steady pace.
class StreamingEngine final : public FixEngine {
public:
    std::vector<ProposedCommand> planFix(const std::string&, const std::string&, const FixOutput&) override { return {}; }
    bool executeCommands(const std::vector<ProposedCommand>&, const FixOutput&) override { return true; }
    // Blocks its caller for about ten seconds, 5,000 lines at 2 ms each, and returns only when the
    // last line is out.
    bool runAutoApprove(const std::string&, const std::string&, const FixOutput& onOutput) override {
        const char* tags[] = {"[claude] Looking at the toolchain", "[tool] Bash", "[result] /usr/bin/xcrun",
                              "[run 3/9] brew install node", "[output] ==> Pouring node", "[ok] Installed"};
        auto next = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            onOutput(std::string(tags[i % 6]) + " #" + std::to_string(i));
            // The deadline moves by a fixed step from the start, not from the time the last call
            // ended. If a line takes 0.5 ms the sleep is 1.5 ms, and after a late one the sleep
            // returns at once until the pace is caught up.
            next += kInterval;
            std::this_thread::sleep_until(next);
        }
        return true;
    }
    void cancel() override {}
};

// Works on a copy, so the caller's samples keep their order. The rank is rounded down: for five
// values a share of 0.9 gives 3.6 and picks index 3. The share must lie between 0 and 1, and no
// values give 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the first window is made, since the graphics API cannot be changed once a
    // scene graph exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QtExecutor qtExecutor;
    TimedExecutor executor(qtExecutor);
    ThreadWorker worker(2);
    testing::RunSession session;
    session.settle();
    AppState state(session.services());
    QtAlertPresenter alerts{nullptr};
    // Only the engine's auto-approved run produces lines; its plan is empty, so without this
    // setting the console would have nothing to show.
    session.settings.setAutoApproveFixes(true);
    session.settle();
    FixFlow flow({executor, worker, session.settings, alerts, [] { return std::make_unique<StreamingEngine>(); }, "u"});
    SetupChecklistModel checklist({executor, worker, state, session.settings, flow, [] {}, [] {}, [] { return false; }});
    SetupController controller(checklist, flow);
    SetupStatus status;
    status.xcode = {StepStatus::State::error, "CLI tools not configured", {}};
    // The failed Xcode step is put in place before the check is started, so that the check can
    // find something to fix.
    session.checker.status = status;
    state.checkSetup(session.settings);
    session.settle();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Varnel.Shell\nWindow { id: window; width: 380; height: 700; visible: true;"
                      " color: \"#06080c\"\n  required property var setup\n"
                      "  SetupView { anchors.fill: parent; setup: window.setup } }",
                      QUrl());
    // The setup property is required by the QML above, so it must be supplied at creation; setting
    // it afterwards would be too late, and creation would yield no window.
    auto* window = qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("setup"), QVariant::fromValue<QObject*>(&controller)}}));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    std::mutex frameMutex;
    std::vector<double> frames;
    Clock::time_point frameStart;
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { frameStart = Clock::now(); }, Qt::DirectConnection);
    // Sampled when rendering ends, so the wait for the swap is not counted in a frame's time.
    QObject::connect(window, &QQuickWindow::afterRendering, window, [&] {
        std::lock_guard lock(frameMutex);
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
    }, Qt::DirectConnection);

    // Half a second lets the window open and settle; the samples collected by then belong to
    // start-up and are dropped before the first line.
    QTimer::singleShot(500, [&] {
        executor.samples.clear();
        flow.startFix({"Xcode or CLI tools are not configured"});
    });
    // Quitting waits another 300 ms so that the last lines can still be appended and drawn before
    // the delegates are counted.
    flow.finished.connect([&] { QTimer::singleShot(300, &app, &QCoreApplication::quit); });
    app.exec();

    // Counted while the window still exists. If the list is not found the count stays 0 and the
    // other figures are printed all the same.
    auto* list = window->findChild<QQuickItem*>(QStringLiteral("consoleLines"));
    int delegates = 0;
    if (list) {
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (auto* child : content->childItems()) delegates += child->isVisible() ? 1 : 0;
    }
    std::lock_guard lock(frameMutex);
    std::printf("console lines: %zu\n", flow.consoleLines().size());
    std::printf("append: median %.1f us, p90 %.1f us (%zu posted tasks)\n", percentile(executor.samples, 0.5),
                percentile(executor.samples, 0.9), executor.samples.size());
    std::printf("frame: median %.2f ms, p90 %.2f ms (%zu frames)\n", percentile(frames, 0.5), percentile(frames, 0.9),
                frames.size());
    std::printf("line delegates at the end: %d\n", delegates);
    // Deleted by hand while the engine and controller that its bindings use are still alive; both
    // are locals that go when main returns.
    delete window;
    // Succeeds only if the flow kept exactly 5,000 lines, so a dropped or an extra line fails the
    // run; the time goals do not affect the exit code.
    return flow.consoleLines().size() == static_cast<std::size_t>(kLines) ? 0 : 1;
}
