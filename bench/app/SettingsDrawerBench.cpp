// The settings drawer in the application's window (run it through
// app/ui/tests/with-display.sh): with tool detection and the health check taking 2 s each,
// the time from opening the drawer to its first frame (the first opening apart from the
// later ones), and the frames' render times while the drawer slides in and the answers arrive.

#include "VarnelApp.h"

#include "core/agent/FakeRunner.h"
#include "core/state/SetupChecker.h"

#include "varnel/testing/RecordingAnalyticsClient.h"
#include "varnel/testing/RecordingSoundPlayer.h"

#include "testing/TemporaryDirectory.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace {

using namespace std::chrono_literals;
using varnel::VarnelApp;

std::unique_ptr<VarnelApp> slowDetectionApp(const tessik::testing::TemporaryDirectory& home) {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("TESSIK_TMP_DIR", home.path().c_str(), 1);
    auto defaults = std::make_unique<varnel::MemoryDefaultsStore>();
    defaults->set("hasCompletedOnboarding", true);
    defaults->set("claudeCLIPath", std::string("/bin/true"));
    VarnelApp::Environment environment;
    environment.defaults = std::move(defaults);
    environment.secrets = std::make_unique<varnel::MemorySecretStore>();
    environment.runners = std::make_unique<varnel::FakeRunnerFactory>();
    environment.setupChecker = std::make_unique<varnel::FixedSetupChecker>();
    environment.soundPlayer = std::make_unique<varnel::RecordingSoundPlayer>();
    environment.analyticsClient = std::make_unique<varnel::RecordingAnalyticsClient>();
    environment.preCheck = [] { return std::optional<varnel::ServerService::PreCheckResponse>(); };
    environment.healRegistration = [] { return varnel::MCPService::HealOutcome{}; };
    environment.installSkill = [] { return false; };
    environment.fetchFlows = [] {};
    environment.startServer = false;
    environment.registerScheme = false;
    environment.instanceSocket = home.path() / "varnel.sock";
    environment.executablePath = "/opt/varnel/Varnel";
    environment.adjustCanvas = [](varnel::CanvasModel::Services& services) {
        services.launchAppWithProbe = [](const std::string&, bool, const std::string&) {};
        services.detectTools = [] { return std::vector<varnel::AIToolDetector::DetectedTool>{}; };
    };
    environment.adjustSettingsDrawer = [](varnel::SettingsDrawerModel::Services& services) {
        services.detectTools = [] {
            std::this_thread::sleep_for(2s);
            return std::vector<varnel::AIToolDetector::DetectedTool>{
                {"claude_code", "Claude Code", "terminal", "~/.claude.json", true, true, true},
                {"cursor", "Cursor", "cursorarrow.rays", "~/.cursor/mcp.json", true, false, false}};
        };
        services.checkHealth = [](const varnel::SettingsSnapshot&) {
            std::this_thread::sleep_for(2s);
            return varnel::HealthResults{};
        };
        services.stableTessikPath = [] { return std::optional<std::string>("/home/u/.varnel/bin/TessikMCP"); };
        services.findClaude = [] { return std::optional<std::string>(); };
    };
    auto app = std::make_unique<VarnelApp>(std::move(environment));
    if (!app->showWindow() || !QTest::qWaitForWindowExposed(app->window(), 20000)) return nullptr;
    QTest::qWait(500);
    return app;
}

// A frame's time is what it takes to make it (synchronising, rendering and swapping), not
// the gap between two frames, which the animation timer holds near 16.7 ms whatever they
// cost. The window is asked for a new frame after each one, so the longest gap between
// frames shows whether the 2-second answers ever block the GUI thread.
void BM_OpenSettingsDrawer(benchmark::State& state) {
    tessik::testing::TemporaryDirectory home("settings-bench");
    auto app = slowDetectionApp(home);
    if (!app) {
        state.SkipWithError("no window");
        return;
    }
    QQuickWindow* window = app->window();
    std::vector<double> firstFrames;
    std::vector<double> renderMs;
    qint64 longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        QMutex mutex;
        qint64 frameStart = 0;
        std::vector<qint64> swaps;
        auto synchronizing = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                                              [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
        auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                        [&] {
                                            QMutexLocker lock(&mutex);
                                            qint64 now = clock.nsecsElapsed();
                                            swaps.push_back(now);
                                            renderMs.push_back(static_cast<double>(now - frameStart) / 1e6);
                                        },
                                        Qt::DirectConnection);
        // Keep drawing, so a blocked GUI thread shows as a pause between frames.
        auto redraw = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window] { window->update(); },
                                       Qt::QueuedConnection);
        clock.start();
        app->canvas().openSettings("ai_provider");
        // The slide in and both 2-second answers.
        QTest::qWait(2500);
        QObject::disconnect(synchronizing);
        QObject::disconnect(swapped);
        QObject::disconnect(redraw);
        app->canvas().setShowSettings(false);
        QTest::qWait(400);
        QMutexLocker lock(&mutex);
        if (swaps.empty()) continue;
        firstFrames.push_back(static_cast<double>(swaps.front()) / 1e6);
        for (std::size_t i = 1; i < swaps.size(); ++i) longestGap = std::max(longestGap, swaps[i] - swaps[i - 1]);
    }
    if (firstFrames.empty() || renderMs.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::sort(renderMs.begin(), renderMs.end());
    // The first opening also compiles the drawer's views and its shaders; later ones reuse them.
    state.counters["first_frame_ms_first_open"] = firstFrames.front();
    state.counters["first_frame_ms_later_max"] =
        firstFrames.size() > 1 ? *std::max_element(firstFrames.begin() + 1, firstFrames.end()) : 0.0;
    state.counters["median_frame_ms"] = renderMs[renderMs.size() / 2];
    state.counters["p90_frame_ms"] = renderMs[renderMs.size() * 9 / 10];
    state.counters["frames"] = static_cast<double>(renderMs.size());
    // A GUI thread blocked by the slow answers would show here as a long pause.
    state.counters["longest_gap_ms"] = static_cast<double>(longestGap) / 1e6;
    window->hide();
}
BENCHMARK(BM_OpenSettingsDrawer)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
