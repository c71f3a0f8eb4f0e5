#pragma once

// The overlay's window: it answers no hit test, so every touch goes to the app's windows
// below it, and it is never made key. Its class name marks it as the probe's own, so the
// inspectors leave it out.

#include "simkit/Window.h"

namespace tessik::probe {

class PassthroughWindow : public simkit::Window {
public:
    using Window::Window;
    std::string className() const override { return "TessikProbe.PassthroughWindow"; }
    std::shared_ptr<simkit::View> hitTest(simkit::Point) override { return nullptr; }
};

}  // namespace tessik::probe
