// The onboarding's first page while the machine is slow: every detection (AI tools, Claude
// Code, Xcode) and every preparation step takes 2 seconds. Measures the application's start
// to the first frame of page 1, and the frames drawn while the background setup runs (the
// window asks for a new frame after each one): the median and 90th percentile render time,
// and the longest gap between two frames (a blocked GUI thread shows there). Run it through
// app/ui/tests/with-display.sh.
#include "VarnelApp.h"

#include "core/agent/FakeRunner.h"
#include "core/state/SetupChecker.h"

#include "varnel/testing/RecordingAnalyticsClient.h"
#include "varnel/testing/RecordingSeams.h"
#include "varnel/testing/RecordingSoundPlayer.h"

#include "testing/TemporaryDirectory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace {

using namespace std::chrono_literals;
using namespace varnel;

constexpr auto kSlowTool = 2s;

// The value is ready before the sleep; only its return is delayed. The sleep blocks whichever
// thread calls the service, so a detection run on the GUI thread would show up as a gap of about
// two seconds between frames.
template <typename T>
T slowly(T value) {
    std::this_thread::sleep_for(kSlowTool);
    return value;
}

// Stores live in memory, and runners, sounds, analytics and links go to fakes or recorders. With
// the server and the scheme registration switched off too, the sleeps are the deliberate slow part
// of the start.
VarnelApp::Environment slowMachine(const std::filesystem::path& home) {
    VarnelApp::Environment environment;
    environment.defaults = std::make_unique<MemoryDefaultsStore>();
    environment.secrets = std::make_unique<MemorySecretStore>();
    environment.runners = std::make_unique<FakeRunnerFactory>();
    environment.setupChecker = std::make_unique<FixedSetupChecker>();
    environment.soundPlayer = std::make_unique<RecordingSoundPlayer>();
    environment.analyticsClient = std::make_unique<RecordingAnalyticsClient>();
    environment.urlOpener = std::make_shared<RecordingUrlOpener>();
    environment.preCheck = [] { return std::optional<ServerService::PreCheckResponse>(); };
    environment.healRegistration = [] { return MCPService::HealOutcome{}; };
    environment.installSkill = [] { return false; };
    environment.fetchFlows = [] {};
    environment.startServer = false;
    environment.registerScheme = false;
    environment.instanceSocket = home / "varnel.sock";
    environment.executablePath = "/opt/varnel/Varnel";
    // These services are called after this function has returned, so the tool is captured by copy
    // and not by reference.
    environment.adjustOnboarding = [](OnboardingModel::Services& services) {
        AIToolDetector::DetectedTool cursor{"cursor", "Cursor", "cursorarrow.rays", "~/.cursor/mcp.json", true};
        services.detectTools = [cursor] { return slowly(std::vector<AIToolDetector::DetectedTool>{cursor}); };
        services.findClaude = [] { return slowly(std::optional<std::string>("/usr/local/bin/claude")); };
        services.checkXcode = [] { return slowly(StepStatus{StepStatus::State::ready, "Xcode", {}}); };
        services.installMCP = [](const std::string&) { return slowly(AIToolDetector::Outcome{true, ""}); };
        services.installSkill = [](const std::string&) { return slowly(AIToolDetector::Outcome{true, ""}); };
        services.tessikMCPPath = [] { return std::string(); };
        services.signer = nullptr;
    };
    return environment;
}

void onboardingFirstPage(benchmark::State& state) {
    // Made once, outside the loop, so that the directory outlives each app whose socket lies in
    // it.
    tessik::testing::TemporaryDirectory home("onboarding-bench");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("TESSIK_TMP_DIR", home.path().c_str(), 1);
    // The process's first window is a cold start; later ones find Qt and the driver warm.
    std::vector<double> firstFrames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QMutex mutex;
        // Minus one means that no frame has been swapped yet; the handler sets it once, and the
        // check after the loop relies on it.
        qint64 firstFrame = -1;
        qint64 frameStart = 0;
        std::vector<double> renderMs;
        std::vector<qint64> swaps;

        auto app = std::make_unique<VarnelApp>(slowMachine(home.path()));
        qint64 constructed = clock.nsecsElapsed();
        if (!app->showWindow()) {
            state.SkipWithError("no window");
            return;
        }
        qint64 loaded = clock.nsecsElapsed();
        QQuickWindow* window = app->window();
        // A direct connection stamps the time on the thread that emits the signal. A queued one
        // would add the GUI thread's own delay to the render time.
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                         [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window,
                         [&] {
                             QMutexLocker lock(&mutex);
                             qint64 now = clock.nsecsElapsed();
                             if (firstFrame < 0) firstFrame = now;
                             swaps.push_back(now);
                             renderMs.push_back(static_cast<double>(now - frameStart) / 1e6);
                         },
                         Qt::DirectConnection);
        // Keep drawing while the setup runs.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [window] { window->update(); },
                         Qt::QueuedConnection);
        // 4,500 ms leaves room for two slow steps of 2 seconds one after the other, and half a
        // second more.
        QElapsedTimer during;
        during.start();
        while (during.elapsed() < 2 * 2000 + 500) QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
        // Set only when the slow result has been delivered to the model, which proves that the
        // frames were measured while the detections really ran.
        bool detected = app->onboarding() && app->onboarding()->fields().detectedClaude.has_value();

        QMutexLocker lock(&mutex);
        if (firstFrame < 0 || renderMs.size() < 10 || !detected) {
            state.SkipWithError("too few frames, or the detections never arrived");
            return;
        }
        std::vector<double> sorted = renderMs;
        std::sort(sorted.begin(), sorted.end());
        qint64 longestGap = 0;
        // Swaps at 10, 26 and 500 ms give gaps of 16 and 474, and 474 is reported. The time before
        // the first swap is not a gap.
        for (std::size_t i = 1; i < swaps.size(); ++i) longestGap = std::max(longestGap, swaps[i] - swaps[i - 1]);
        firstFrames.push_back(static_cast<double>(firstFrame) / 1e6);
        // The first-frame values cover all iterations so far: 900, 300 and 350 ms give 900 cold
        // and 350 as the warm maximum. The counters after them are overwritten each time and end
        // up describing the last iteration.
        state.counters["first_frame_ms_cold"] = firstFrames.front();
        state.counters["first_frame_ms_warm_max"] =
            firstFrames.size() > 1 ? *std::max_element(firstFrames.begin() + 1, firstFrames.end()) : 0.0;
        state.counters["construct_ms"] = static_cast<double>(constructed) / 1e6;
        state.counters["load_ms"] = static_cast<double>(loaded - constructed) / 1e6;
        state.counters["frames"] = static_cast<double>(sorted.size());
        state.counters["median_ms"] = sorted[sorted.size() / 2];
        state.counters["p90_ms"] = sorted[sorted.size() * 9 / 10];
        state.counters["longest_gap_ms"] = static_cast<double>(longestGap) / 1e6;
        // Released before the window is hidden, because the swap handler takes the same mutex: a
        // last frame on the render thread would otherwise block while the GUI thread may be
        // waiting for it.
        lock.unlock();
        window->hide();
        app.reset();  // waits for the slow preparation to end
    }
}
// The time per iteration includes the fixed 4.5 seconds and the teardown, so the counters are the
// figures to read.
BENCHMARK(onboardingFirstPage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
