#pragma once

// Keeps the name of the screen the app shows. Its hook on the base body of a controller's
// did-appear callback runs the replaced body first, then names the screen from the
// controller's class and hands the name to the state store as well. The screen already
// showing when the hook goes in is named at once, since it will not appear again.

#include "state/ProbeState.h"

#include <mutex>
#include <string>

namespace simkit {
class Application;
class ClassRegistry;
class MethodTable;
class ViewController;
}  // namespace simkit

namespace tessik::probe {

class ProbeScreenTracker {
public:
    static constexpr char kInstalledLine[] = "[TessikProbe] ScreenTracker installed\n";
    static constexpr char kMissingMethodLine[] = "[TessikProbe] ScreenTracker: failed to find viewDidAppear\n";

    // The process's tracker over the shared store, method table and class registry.
    static ProbeScreenTracker& shared();

    ProbeScreenTracker(ProbeState& state, simkit::MethodTable& methods, const simkit::ClassRegistry& classes);
    ProbeScreenTracker(const ProbeScreenTracker&) = delete;
    ProbeScreenTracker& operator=(const ProbeScreenTracker&) = delete;

    // Installs the hook on the first call and names the screen the app's key window shows
    // (its top controller); later calls do nothing, also after a failed lookup.
    void install(const simkit::Application& application);

    // The last recorded screen, "Unknown" until one has appeared; never cleared.
    std::string currentScreenName() const;

    // Records the screen of a controller that appeared, unless it names no screen
    // (ignored classes, system frameworks). What the hook does after the replaced body.
    void controllerDidAppear(const simkit::ViewController& controller);

private:
    // Whether the controller named a screen (and so was recorded).
    bool record(const simkit::ViewController& controller);
    void recordShowingScreen(const simkit::Application& application);

    ProbeState& state_;
    simkit::MethodTable& methods_;
    const simkit::ClassRegistry& classes_;
    bool installed_ = false;
    mutable std::mutex mutex_;
    std::string currentScreenName_ = ProbeState::kUnknownScreen;
};

}  // namespace tessik::probe
