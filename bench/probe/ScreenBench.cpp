// What reading the screen costs the app's main thread: the screen-text, screen-HTML and
// snapshot commands, from the scan through the encoded reply, on a screen of 500 views (a
// long list of 100 rows, each a row view with two labels, an image and a button).

#include "overlay/RecordingOverlay.h"
#include "server/ProbeCommandHandler.h"

#include "simkit/Application.h"
#include "simkit/ClassRegistry.h"
#include "simkit/Controls.h"
#include "simkit/ImageView.h"
#include "simkit/Label.h"
#include "simkit/MethodTable.h"
#include "simkit/Scene.h"
#include "simkit/ScrollView.h"
#include "simkit/Window.h"

#include <benchmark/benchmark.h>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;

constexpr int kRows = 100;
constexpr double kRowHeight = 60;

// The order of the members matters: screens and handler are constructed from members declared
// above them, and destruction runs in reverse, so handler goes first. The reply callback holds
// this, so a ListScreen has to stay where it was built; a copy's handler would still add to the
// first one's bytesSent.
struct ListScreen {
    simkit::Application application;
    std::shared_ptr<simkit::WindowScene> scene = simkit::WindowScene::create(simkit::Screen{{0, 0, 390, 844}, 2, {}});
    std::shared_ptr<simkit::Window> window = std::make_shared<simkit::Window>(simkit::Rect{0, 0, 390, 844});
    ProbeState state;
    ProbePerfMonitor monitor;
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker screens{state, methods, classes};
    RecordingOverlay overlay;
    // Payload bytes of every reply since construction, never reset, so a reader has to divide by
    // the number of commands handled.
    std::size_t bytesSent = 0;
    ProbeChecklist checklist{[] { return std::vector<companion::TransferableQAResult>{}; }};
    ProbeCommandHandler handler{state, checklist, monitor, screens, application, overlay,
                                [this](const CompanionMessage& message) { bytesSent += message.payload.size(); }};

    ListScreen() {
        application.connectScene(scene);
        window->setWindowScene(scene);
        window->setHidden(false);
        window->makeKeyWindow();
        // The window itself is the 500th view.
        auto list = simkit::ScrollView::create({0, 0, 390, 844});
        // 100 rows of 60 make the content 6000 high in a frame of 844. Row 14 starts at 840, so
        // rows 0 to 14 reach into the frame and the other 85 lie below it.
        list->setContentSize({390, kRows * kRowHeight});
        for (int row = 0; row < kRows; ++row) {
            auto name = std::to_string(row);
            auto cell = simkit::View::create({0, row * kRowHeight, 390, kRowHeight});
            cell->addSubview(simkit::ImageView::create(simkit::Image{"thumb"}, {12, 8, 44, 44}));
            cell->addSubview(simkit::Label::create("Product " + name, {64, 8, 220, 22}));
            cell->addSubview(simkit::Label::create("$" + name + ".99", {64, 32, 220, 18}));
            auto add = simkit::Button::create("Add", {300, 8, 78, 44});
            // Every button has the title "Add", so the row number in the identifier, such as
            // "add.7", is what tells them apart.
            add->setAccessibilityIdentifier("add." + name);
            cell->addSubview(add);
            list->addSubview(cell);
        }
        window->addSubview(list);
    }
};

// The screen is built before the loop, so its construction is not timed, and each call starts with
// bytesSent at zero. All iterations share that screen and its handler. The counter is the mean
// payload per command: 30000 bytes over 3 iterations gives 10000.
void run(benchmark::State& run, CompanionMessageType kind) {
    ListScreen screen;
    auto command = CompanionMessage::empty(kind);
    for (auto _ : run) screen.handler.handle(command);
    run.counters["replyBytes"] = static_cast<double>(screen.bytesSent) / static_cast<double>(run.iterations());
}

void BM_ScreenText500Views(benchmark::State& state) { run(state, CompanionMessageType::commandScreenText); }
void BM_ScreenHtml500Views(benchmark::State& state) { run(state, CompanionMessageType::commandScreenHTML); }
void BM_Snapshot500Views(benchmark::State& state) { run(state, CompanionMessageType::commandRequestSnapshot); }

BENCHMARK(BM_ScreenText500Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenHtml500Views)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snapshot500Views)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessik::probe
