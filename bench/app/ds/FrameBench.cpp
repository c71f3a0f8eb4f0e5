// Render time of each frame (from the render thread's synchronisation to the swap) of a
// busy screen: the grid, 20 breathing orbs and 10 glowing buttons, with OpenGL (Mesa
// under Xvfb). Reports the median and 90th percentile over the measured frames.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Shows one QML scene in a real window and turns the window's own signals into frame times: a
// stamp when synchronisation begins, a sample when the frame is swapped. The GUI thread only pumps
// events and counts samples until enough have arrived or 30 seconds have passed, then sorts what
// follows the warm-up and reports it as counters. A mutex guards the samples, since with a
// threaded render loop both signals fire on the render thread.
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)

namespace {

constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 240;

void busyScreenFrame(benchmark::State& state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Bench/BusyScreen.qml")));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("BusyScreen.qml did not load");
        return;
    }

    QMutex mutex;
    std::vector<double> frameMs;
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = 0;
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { frameStart = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view,
        [&] {
            QMutexLocker lock(&mutex);
            frameMs.push_back(static_cast<double>(clock.nsecsElapsed() - frameStart) / 1e6);
        },
        Qt::DirectConnection);
    view.show();

    auto frames = [&] {
        QMutexLocker lock(&mutex);
        return frameMs.size();
    };
    for (auto _ : state) {
        QElapsedTimer deadline;
        deadline.start();
        while (frames() < static_cast<std::size_t>(kWarmUpFrames + kMeasuredFrames) && deadline.elapsed() < 30000)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    view.hide();

    QMutexLocker lock(&mutex);
    if (frameMs.size() <= static_cast<std::size_t>(kWarmUpFrames)) {
        state.SkipWithError("too few frames rendered");
        return;
    }
    // The check above leaves at least one frame after the 30 of warm-up, so the indexes below stay
    // in range. With exactly 240 left, the median is element 120 and the 90th percentile element
    // 216.
    std::vector<double> measured(frameMs.begin() + kWarmUpFrames, frameMs.end());
    std::sort(measured.begin(), measured.end());
    state.counters["frames"] = static_cast<double>(measured.size());
    state.counters["median_ms"] = measured[measured.size() / 2];
    state.counters["p90_ms"] = measured[measured.size() * 9 / 10];
}
BENCHMARK(busyScreenFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
