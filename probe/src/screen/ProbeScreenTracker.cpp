#include "screen/ProbeScreenTracker.h"

#include "ProbeLog.h"
#include "input/ProbeInputSynthesizer.h"
#include "screen/ScreenNaming.h"

#include "simkit/ClassRegistry.h"
#include "simkit/Containers.h"
#include "simkit/HookPoints.h"
#include "simkit/InputJournal.h"
#include "simkit/MethodTable.h"
#include "simkit/ViewController.h"

#include <vector>

namespace tessik::probe {

using DidAppear = void(simkit::ViewController&, bool);

namespace {

// The controllers on screen, bottom to top: a container, then what it shows (the top of a
// navigation stack, the selected tab), then what it presents over all of that.
void addShowingControllers(const simkit::ViewController* controller, std::vector<const simkit::ViewController*>& chain) {
    if (controller == nullptr) return;
    chain.push_back(controller);
    if (const auto* navigation = dynamic_cast<const simkit::NavigationController*>(controller))
        addShowingControllers(navigation->topViewController().get(), chain);
    else if (const auto* tabs = dynamic_cast<const simkit::TabBarController*>(controller))
        addShowingControllers(tabs->selectedViewController().get(), chain);
    addShowingControllers(controller->presentedViewController().get(), chain);
}

}  // namespace

ProbeScreenTracker& ProbeScreenTracker::shared() {
    static auto* tracker =
        new ProbeScreenTracker(ProbeState::shared(), simkit::MethodTable::shared(), simkit::ClassRegistry::shared());
    return *tracker;
}

ProbeScreenTracker::ProbeScreenTracker(ProbeState& state, simkit::MethodTable& methods, const simkit::ClassRegistry& classes)
    : state_(state), methods_(methods), classes_(classes) {}

void ProbeScreenTracker::install(const simkit::Application& application) {
    if (installed_) return;
    installed_ = true;
    auto saved = methods_.implementation<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear);
    if (!saved) {
        probelog(kMissingMethodLine);
        return;
    }
    // The saved body is the one current at lookup; setting ours right after, on the main
    // thread where every hook is installed, leaves no gap in which another could slip in.
    methods_.setImplementation<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear,
                                          [this, saved = std::move(*saved)](simkit::ViewController& controller, bool animated) {
                                              saved(controller, animated);
                                              controllerDidAppear(controller);
                                          });
    probelog(kInstalledLine);
    recordShowingScreen(application);
}

void ProbeScreenTracker::recordShowingScreen(const simkit::Application& application) {
    auto window = ProbeInputSynthesizer::appWindow(application);
    if (!window) return;
    // The topmost controller that names a screen: an alert over a form leaves the form's name.
    std::vector<const simkit::ViewController*> chain;
    addShowingControllers(window->rootViewController().get(), chain);
    for (auto controller = chain.rbegin(); controller != chain.rend(); ++controller)
        if (record(**controller)) return;
}

std::string ProbeScreenTracker::currentScreenName() const {
    std::lock_guard lock(mutex_);
    return currentScreenName_;
}

void ProbeScreenTracker::controllerDidAppear(const simkit::ViewController& controller) { record(controller); }

bool ProbeScreenTracker::record(const simkit::ViewController& controller) {
    auto className = controller.className();
    if (isIgnoredController(className)) return false;
    if (!className.starts_with("UIHostingController") && isSystemBundlePath(classes_.bundlePath(className))) return false;
    auto name = humanReadableScreenName(className, controller.title());
    {
        std::lock_guard lock(mutex_);
        currentScreenName_ = name;
    }
    // The device's input journal names each step's screen the same way.
    simkit::reportScreenName(name);
    state_.setScreen(std::move(name));
    return true;
}

}  // namespace tessik::probe
