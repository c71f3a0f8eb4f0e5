// What the overlay and the web console cost the app's main thread: one effect call of the
// real overlay (views built, animations handed over; the clock then moves on so the effect
// cleans up outside the timing), and the web-console command over a full buffer of 200
// entries, through the encoded reply.

#include "overlay/ProbeTouchOverlay.h"
#include "overlay/RecordingOverlay.h"
#include "server/ProbeCommandHandler.h"
#include "web/ProbeWebViewConsoleCapture.h"

#include "simkit/ClassRegistry.h"
#include "simkit/MethodTable.h"
#include "simkit/RunLoop.h"
#include "simkit/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;

// Puts the main run loop on a virtual clock for as long as it lives. `saved` is initialized before
// the constructor body replaces the clock, and `overlay` is declared after the application it is
// built on, so it is destroyed first.
struct OverlayOnVirtualClock {
    std::shared_ptr<simkit::VirtualClock> clock = simkit::VirtualClock::create();
    std::shared_ptr<simkit::Clock> saved = simkit::RunLoop::main().sharedClock();
    simkit::Application application;
    std::shared_ptr<simkit::WindowScene> scene = simkit::WindowScene::create(simkit::Screen{{0, 0, 390, 844}, 2, {}});
    ProbeTouchOverlay overlay{application};

    OverlayOnVirtualClock() {
        simkit::RunLoop::main().setClock(clock);
        scene->setActivationState(simkit::SceneActivationState::ForegroundActive);
        application.connectScene(scene);
    }
    // The run loop is shared by the whole process, so the former clock must come back or later
    // benchmarks would run on this virtual one.
    ~OverlayOnVirtualClock() { simkit::RunLoop::main().setClock(saved); }
    // Has to outlast the longest effect measured here; otherwise leftovers would pile up from one
    // iteration to the next.
    void letEffectsEnd() { simkit::RunLoop::main().advance(*clock, std::chrono::milliseconds(1200)); }
};

// One screen serves all iterations. Only the effect call is timed: the clock is moved while timing
// is paused, so cleaning up does not count.
template <typename Effect>
void runEffect(benchmark::State& state, Effect effect) {
    OverlayOnVirtualClock screen;
    for (auto _ : state) {
        effect(screen.overlay);
        state.PauseTiming();
        screen.letEffectsEnd();
        state.ResumeTiming();
    }
}

void BM_OverlayTap(benchmark::State& state) {
    runEffect(state, [](ProbeTouchOverlay& overlay) { overlay.showTap({100, 200}); });
}
BENCHMARK(BM_OverlayTap);

// The swipe covers 300 points straight up, within the 390 by 844 screen.
void BM_OverlaySwipe(benchmark::State& state) {
    runEffect(state, [](ProbeTouchOverlay& overlay) { overlay.showSwipe({200, 600}, {200, 300}); });
}
BENCHMARK(BM_OverlaySwipe);

void BM_OverlayVerify(benchmark::State& state) {
    runEffect(state, [](ProbeTouchOverlay& overlay) { overlay.showVerifyResult(false, "cart total"); });
}
BENCHMARK(BM_OverlayVerify);

// The web-console command with limit state.range(0) over 200 entries of about 200 bytes.
void BM_WebConsoleReply(benchmark::State& state) {
    // The capture buffer is static and outlives a run, so it is emptied before filling and again
    // at the end.
    ProbeWebViewConsoleCapture::removeAllEntries();
    // Every fourth entry is an error, the rest are logs; 180 characters of message plus the page
    // address make up the 200 or so bytes.
    for (std::size_t i = 0; i < ProbeWebViewConsoleCapture::kCapacity; ++i)
        ProbeWebViewConsoleCapture::addEntry({1.7e9 + double(i), i % 4 == 0 ? "error" : "log", std::string(180, 'm'),
                                              "https://sampleshop.test/help"});
    simkit::Application application;
    ProbeState store;
    ProbePerfMonitor monitor;
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker screens{store, methods, classes};
    RecordingOverlay overlay;
    // The handler's callback holds a reference to this, so it is declared before the handler and
    // outlives it.
    std::size_t bytesSent = 0;
    ProbeChecklist checklist{[] { return std::vector<companion::TransferableQAResult>{}; }};
    ProbeCommandHandler handler{store, checklist, monitor, screens, application, overlay,
                                [&bytesSent](const CompanionMessage& message) { bytesSent += message.payload.size(); }};
    auto command = CompanionMessage::empty(CompanionMessageType::commandGetWebViewConsole);
    // Built once, outside the timed loop; an argument of 50 gives {"limit":50}.
    std::string payload = R"({"limit":)" + std::to_string(state.range(0)) + "}";
    command.payload.assign(payload.begin(), payload.end());
    for (auto _ : state) handler.handle(command);
    // The average payload per command, without the envelope or framing around it.
    state.counters["replyBytes"] = benchmark::Counter(double(bytesSent) / double(state.iterations()));
    ProbeWebViewConsoleCapture::removeAllEntries();
}
// A quarter of the buffer and the whole of it, to show how the cost grows with the entries
// returned.
BENCHMARK(BM_WebConsoleReply)->Arg(50)->Arg(200);

}  // namespace
}  // namespace tessik::probe
