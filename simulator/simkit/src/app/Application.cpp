/*
 * Starts the app on the main run loop and tracks its connected scenes. The launch is posted as
 * work before the loop starts, so the delegate runs inside the loop, and run() returns only after
 * stop() ends it.
 */
#include "simkit/Application.h"

#include "simkit/InputChannel.h"
#include "simkit/NotificationCenter.h"
#include "simkit/RunLoop.h"
#include "simkit/Scene.h"

#include <algorithm>
#include <cstdio>

namespace simkit {

Application& Application::shared()
{
    static Application* application = new Application;
    return *application;
}

void Application::connectScene(std::shared_ptr<Scene> scene)
{
    if (scene && std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end())
        scenes_.push_back(std::move(scene));
}

void Application::disconnectScene(const std::shared_ptr<Scene>& scene)
{
    scenes_.erase(std::remove(scenes_.begin(), scenes_.end(), scene), scenes_.end());
    if (scene)
        scene->setActivationState(SceneActivationState::Unattached);
}

void Application::launch(ApplicationDelegate& delegate)
{
    auto scene = WindowScene::create();
    scene->setActivationState(SceneActivationState::ForegroundActive);
    // The scene is active and connected before the delegate sees it. launched_ is set before the
    // notification goes out, so observers called directly already find it true.
    connectScene(scene);
    delegate.didFinishLaunching(*this, scene);
    launched_ = true;
    NotificationCenter::shared().post(kDidFinishLaunchingNotification);
}

int Application::run(ApplicationDelegate& delegate)
{
    auto& loop = RunLoop::main();
    auto channel = InputChannel::listenFromEnvironment(loop);
    // A failed input channel is only reported; the app still launches and runs without it.
    if (!channel)
        std::fprintf(stderr, "simkit: %s\n", channel.error().message.c_str());
    // Launching is the loop's first work, after anything posted while the process loaded.
    loop.post([this, &delegate] { launch(delegate); });
    loop.run();
    return 0;
}

void Application::stop()
{
    RunLoop::main().stop();
}

}  // namespace simkit
