/*
 * Collects windows by walking the connected scenes; a scene that is not a WindowScene fails the
 * cast and is skipped, so the result can be empty.
 */
#include "views/AppWindows.h"

#include "simkit/Scene.h"

namespace tessik::probe {

std::vector<std::shared_ptr<simkit::Window>> applicationWindows(const simkit::Application& application) {
    std::vector<std::shared_ptr<simkit::Window>> windows;
    for (const auto& scene : application.connectedScenes())
        if (auto windowScene = std::dynamic_pointer_cast<simkit::WindowScene>(scene))
            for (auto& window : windowScene->windows()) windows.push_back(std::move(window));
    return windows;
}

}  // namespace tessik::probe
