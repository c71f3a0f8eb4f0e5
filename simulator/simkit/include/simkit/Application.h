#pragma once

#include "simkit/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simkit {

class Application;
class Scene;
class WindowScene;

// What the app implements to set up its user interface when launching.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Called on the main thread with the connected window scene; the app creates its windows here.
    virtual void didFinishLaunching(Application& application, const std::shared_ptr<WindowScene>& scene) = 0;
};

// The running app: its scenes and its launch. One per process (Application::shared()), but
// a test may build its own.
class Application : public Object {
public:
    static constexpr char kDidFinishLaunchingNotification[] = "UIApplicationDidFinishLaunchingNotification";

    static Application& shared();
    std::string className() const override { return "UIApplication"; }

    // In the order they were connected.
    std::vector<std::shared_ptr<Scene>> connectedScenes() const { return scenes_; }
    void connectScene(std::shared_ptr<Scene> scene);
    void disconnectScene(const std::shared_ptr<Scene>& scene);
    void disconnectAllScenes() { scenes_.clear(); }

    // Connects a foreground window scene, lets the delegate build the interface and posts
    // the did-finish-launching notification. Runs on the main thread.
    void launch(ApplicationDelegate& delegate);
    bool hasFinishedLaunching() const { return launched_; }

    // Launches (once the main loop runs) and runs the main loop until stop(); the process
    // exit code.
    int run(ApplicationDelegate& delegate);
    void stop();

private:
    std::vector<std::shared_ptr<Scene>> scenes_;
    bool launched_ = false;
};

}  // namespace simkit
