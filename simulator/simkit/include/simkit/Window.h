#pragma once

#include "simkit/View.h"

#include <memory>

namespace simkit {

class ViewController;
class WindowScene;

// The root of a view tree, shown in a window scene at a level; the key window of its scene
// receives typed text. Coordinates in a window are its own bounds.
class Window : public View {
public:
    static constexpr double kLevelNormal = 0;
    static constexpr double kLevelStatusBar = 1000;
    static constexpr double kLevelAlert = 2000;

    // A window filling the scene's screen, attached to the scene.
    static std::shared_ptr<Window> create(const std::shared_ptr<WindowScene>& scene);
    // A window in no scene (for tests and off-screen drawing).
    static std::shared_ptr<Window> create(Rect frame);
    explicit Window(Rect frame);
    ~Window() override;
    std::string className() const override { return "UIWindow"; }

    Window* window() const override { return const_cast<Window*>(this); }

    std::shared_ptr<WindowScene> windowScene() const { return scene_.lock(); }
    void setWindowScene(const std::shared_ptr<WindowScene>& scene);

    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    bool isKeyWindow() const;
    void makeKeyWindow();
    void makeKeyAndVisible();

    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    // Puts the controller's view in the window, filling it; the controller appears at once
    // when the window is visible.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    // Resigns the previous first responder; null leaves none.
    void setFirstResponder(std::shared_ptr<View> responder);

    Insets windowSafeAreaInsets() const;

private:
    std::weak_ptr<WindowScene> scene_;
    double level_ = kLevelNormal;
    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<View> firstResponder_;
};

// Windows of all scenes, concatenated scene by scene in the application's order.
std::vector<std::shared_ptr<Window>> allWindows();

// The first window of the application that is its scene's key window, or none.
std::shared_ptr<Window> keyWindow();

}  // namespace simkit
