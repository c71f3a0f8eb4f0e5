/*
 * Ties a top-level view to a scene, to the root view controller whose view fills it, and to the
 * view that receives keys. The scene is held weakly, so methods lock it first and do nothing, or
 * return an empty result, once it is gone. Appearance calls to the root controller follow the
 * hidden flag, which starts out set.
 */
#include "simkit/Window.h"

#include "simkit/Application.h"
#include "simkit/Scene.h"
#include "simkit/ViewController.h"

namespace simkit {

std::shared_ptr<Window> Window::create(const std::shared_ptr<WindowScene>& scene)
{
    auto window = std::make_shared<Window>(scene ? scene->screen().bounds : Screen::main().bounds);
    // Attaching needs shared_from_this(), which works only once a shared_ptr owns the window, so
    // it happens here and not in the constructor.
    window->setWindowScene(scene);
    return window;
}

std::shared_ptr<Window> Window::create(Rect frame)
{
    return std::make_shared<Window>(frame);
}

Window::Window(Rect frame)
    : View(frame)
{
    // Windows start hidden, as nothing shows until the app makes one visible.
    setHidden(true);
}

Window::~Window()
{
    // The scene gets a raw pointer because shared_from_this() no longer works during destruction.
    if (auto scene = scene_.lock())
        scene->detach(this);
}

void Window::setWindowScene(const std::shared_ptr<WindowScene>& scene)
{
    if (auto old = scene_.lock())
        old->detach(this);
    scene_ = scene;
    if (scene)
        scene->attach(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const
{
    auto scene = scene_.lock();
    return scene && scene->keyWindow().get() == this;
}

void Window::makeKeyWindow()
{
    if (auto scene = scene_.lock())
        scene->setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

void Window::makeKeyAndVisible()
{
    // Read before unhiding, so a second call on a visible window does not begin the controller's
    // appearance again.
    bool wasHidden = isHidden();
    setHidden(false);
    makeKeyWindow();
    if (wasHidden && rootViewController_)
        rootViewController_->beginAppearance(false);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (rootViewController_ == controller)
        return;
    if (rootViewController_) {
        // While the window is hidden the old controller is not told to disappear. The new one then
        // waits for makeKeyAndVisible() to begin its appearance.
        if (!isHidden())
            rootViewController_->endDisappearance(false);
        rootViewController_->view()->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_)
        return;
    auto& view = rootViewController_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    addSubview(view);
    if (!isHidden())
        rootViewController_->beginAppearance(false);
}

void Window::setFirstResponder(std::shared_ptr<View> responder)
{
    auto previous = firstResponder_.lock();
    if (previous == responder)
        return;
    firstResponder_ = responder;
}

Insets Window::windowSafeAreaInsets() const
{
    auto scene = scene_.lock();
    return scene ? scene->screen().safeAreaInsets : Insets {};
}

std::vector<std::shared_ptr<Window>> allWindows()
{
    std::vector<std::shared_ptr<Window>> windows;
    for (auto& scene : Application::shared().connectedScenes())
        if (auto windowScene = std::dynamic_pointer_cast<WindowScene>(scene))
            for (auto& window : windowScene->windows())
                windows.push_back(window);
    return windows;
}

std::shared_ptr<Window> keyWindow()
{
    // With key windows in several scenes, the first connected scene wins.
    for (auto& window : allWindows())
        if (window->isKeyWindow())
            return window;
    return nullptr;
}

}  // namespace simkit
