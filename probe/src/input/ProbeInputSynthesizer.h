#pragma once

// Acting on the app from inside its process. For now only the window the actions and the
// screenshot go to.

#include "simkit/Application.h"
#include "simkit/Window.h"

#include <memory>

namespace tessik::probe {

class ProbeInputSynthesizer {
public:
    // The first window of the app's window scenes that is the key window; none when no
    // window is (a window that is not key is never used).
    static std::shared_ptr<simkit::Window> appWindow(const simkit::Application& application);
};

}  // namespace tessik::probe
