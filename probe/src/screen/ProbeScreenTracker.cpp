#include "screen/ProbeScreenTracker.h"

#include "ProbeLog.h"
#include "screen/ScreenNaming.h"

#include "simkit/ClassRegistry.h"
#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/ViewController.h"

namespace tessik::probe {

using DidAppear = void(simkit::ViewController&, bool);

ProbeScreenTracker& ProbeScreenTracker::shared() {
    static auto* tracker =
        new ProbeScreenTracker(ProbeState::shared(), simkit::MethodTable::shared(), simkit::ClassRegistry::shared());
    return *tracker;
}

ProbeScreenTracker::ProbeScreenTracker(ProbeState& state, simkit::MethodTable& methods, const simkit::ClassRegistry& classes)
    : state_(state), methods_(methods), classes_(classes) {}

void ProbeScreenTracker::install() {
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
}

std::string ProbeScreenTracker::currentScreenName() const {
    std::lock_guard lock(mutex_);
    return currentScreenName_;
}

void ProbeScreenTracker::controllerDidAppear(const simkit::ViewController& controller) {
    auto className = controller.className();
    if (isIgnoredController(className)) return;
    if (!className.starts_with("UIHostingController") && isSystemBundlePath(classes_.bundlePath(className))) return;
    auto name = humanReadableScreenName(className, controller.title());
    {
        std::lock_guard lock(mutex_);
        currentScreenName_ = name;
    }
    state_.setScreen(std::move(name));
}

}  // namespace tessik::probe
