#include "input/ProbeInputSynthesizer.h"

#include "views/AppWindows.h"

namespace tessik::probe {

std::shared_ptr<simkit::Window> ProbeInputSynthesizer::appWindow(const simkit::Application& application) {
    for (auto& window : applicationWindows(application))
        if (window->isKeyWindow()) return window;
    return nullptr;
}

}  // namespace tessik::probe
