// The settings drawer in the application's window (run it through
// app/ui/tests/with-display.sh): with tool detection and the health check taking 2 s each,
// the time from opening the drawer to its first frame with the sections, and the frame
// times while the drawer slides in and the answers arrive.

#include "VarnelApp.h"

#include "core/agent/FakeRunner.h"
#include "core/state/SetupChecker.h"

#include "testing/TemporaryDirectory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

void BM_OpenSettingsDrawer(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "settings_drawer_bench";
    static char* argv[] = {name, nullptr};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    static QGuiApplication application(argc, argv);
    tessik::testing::TemporaryDirectory home("settings-bench");
    auto app = slowDetectionApp(home);
    if (!app) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<double> firstFrames;
    std::vector<double> frameTimes;
    for (auto _ : state) {
        QElapsedTimer clock;
        std::vector<qint64> swaps;
        auto connection = QObject::connect(app->window(), &QQuickWindow::frameSwapped, [&] { swaps.push_back(clock.nsecsElapsed()); });
        clock.start();
        app->canvas().openSettings("ai_provider");
        // The slide in and both 2-second answers.
        QTest::qWait(2500);
        QObject::disconnect(connection);
        app->canvas().setShowSettings(false);
        QTest::qWait(400);
        if (swaps.empty()) continue;
        firstFrames.push_back(swaps.front() / 1e6);
        for (std::size_t i = 1; i < swaps.size(); ++i) frameTimes.push_back((swaps[i] - swaps[i - 1]) / 1e6);
    }
    std::sort(frameTimes.begin(), frameTimes.end());
    double firstFrame = firstFrames.empty() ? 0 : *std::max_element(firstFrames.begin(), firstFrames.end());
    state.counters["first_frame_ms_max"] = firstFrame;
    state.counters["median_frame_ms"] = frameTimes.empty() ? 0 : frameTimes[frameTimes.size() / 2];
    state.counters["frames"] = static_cast<double>(frameTimes.size());
}
BENCHMARK(BM_OpenSettingsDrawer)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
