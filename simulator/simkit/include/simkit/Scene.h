#pragma once

#include "simkit/Object.h"

#include <memory>
#include <vector>

namespace simkit {

class Window;

// The simulated device's display: its size in points, pixels per point and the insets
// that system bars cover.
struct Screen {
    Rect bounds {0, 0, 390, 844};
    double scale = 2;
    Insets safeAreaInsets {47, 0, 34, 0};

    // The device screen; SIMKIT_SCREEN ("WIDTHxHEIGHT@SCALE") overrides the default.
    static Screen main();
};

enum class SceneActivationState { Unattached = -1, ForegroundActive = 0, ForegroundInactive = 1, Background = 2 };

class Scene : public Object {
public:
    std::string className() const override { return "UIScene"; }
    SceneActivationState activationState() const { return activationState_; }
    void setActivationState(SceneActivationState state) { activationState_ = state; }

private:
    SceneActivationState activationState_ = SceneActivationState::Unattached;
};

// A scene that shows windows. It does not keep its windows alive: whoever shows a window
// holds it, and a window that is gone is no longer listed.
class WindowScene : public Scene {
public:
    static std::shared_ptr<WindowScene> create(Screen screen = Screen::main());
    explicit WindowScene(Screen screen) : screen_(screen) {}
    std::string className() const override { return "UIWindowScene"; }

    const Screen& screen() const { return screen_; }
    // The live windows of the scene, in the order they were attached.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

private:
    friend class Window;
    void attach(const std::shared_ptr<Window>& window);
    void detach(const Window* window);
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    Screen screen_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
};

}  // namespace simkit
