// A client's command as the probe handles it, of any kind: the first byte picks the kind,
// the rest is the payload. The app shows a window with a label and a text field, so the
// screen, find, tap, swipe and typing commands reach real views; at most one reply goes out.

#include "overlay/RecordingOverlay.h"
#include "server/ProbeCommandHandler.h"
#include "state/ProbeChecklist.h"

#include "simkit/Application.h"
#include "simkit/ClassRegistry.h"
#include "simkit/Label.h"
#include "simkit/MethodTable.h"
#include "simkit/Scene.h"
#include "simkit/TextInput.h"
#include "simkit/Window.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace tessik;

namespace {

constexpr auto kKinds = static_cast<std::size_t>(companion::CompanionMessageType::eventBusy) + 1;

struct Probe {
    probe::ProbeState state;
    probe::ProbeChecklist checklist{[] {
        companion::TransferableQAResult item;
        item.id = Uuid::random();
        item.title = "Cart total is right";
        return std::vector<companion::TransferableQAResult>{item};
    }};
    probe::ProbePerfMonitor monitor{[] { return std::optional<std::uint64_t>(2 * 1'048'576); }};
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    probe::ProbeScreenTracker screens{state, methods, classes};
    simkit::Application application;
    std::shared_ptr<simkit::WindowScene> scene = simkit::WindowScene::create(simkit::Screen{{0, 0, 390, 844}, 2, {}});
    probe::RecordingOverlay overlay;
    std::size_t replies = 0;
    probe::ProbeCommandHandler handler{state, checklist, monitor, screens, application, overlay,
                                       [this](const companion::CompanionMessage&) { ++replies; }};

    Probe() {
        application.connectScene(scene);
        auto window = std::make_shared<simkit::Window>(scene->screen().bounds);
        window->setWindowScene(scene);
        window->setHidden(false);
        window->makeKeyWindow();
        auto label = std::make_shared<simkit::Label>(simkit::Rect{20, 100, 200, 40});
        label->setText("Add to cart");
        window->addSubview(label);
        window->addSubview(std::make_shared<simkit::TextField>(simkit::Rect{20, 200, 300, 44}));
        windows.push_back(window);
    }
    std::vector<std::shared_ptr<simkit::Window>> windows;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* probe = new Probe;
    if (size == 0) return 0;
    auto message = companion::CompanionMessage::empty(static_cast<companion::CompanionMessageType>(data[0] % kKinds));
    message.payload.assign(data + 1, data + size);
    probe->replies = 0;
    probe->handler.handle(message);
    if (probe->replies > 1) std::abort();
    return 0;
}
