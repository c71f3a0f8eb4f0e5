/*
 * Describes the screen and keeps a scene's list of windows. The scene holds windows weakly, so
 * their owners decide how long they live, and expired entries are skipped or pruned as the list is
 * used.
 */
#include "simkit/Scene.h"

#include "simkit/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace simkit {

Screen Screen::main()
{
    Screen screen;
    if (const char* value = std::getenv("SIMKIT_SCREEN")) {
        double w = 0, h = 0, scale = 0;
        // "390x844@3" gives 390 by 844 at scale 3; "390x844" fills only two of three fields, so
        // the default screen stays.
        if (std::sscanf(value, "%lfx%lf@%lf", &w, &h, &scale) == 3 && w > 0 && h > 0 && scale > 0 && scale <= 4) {
            screen.bounds = {0, 0, w, h};
            screen.scale = scale;
        }
    }
    return screen;
}

std::shared_ptr<WindowScene> WindowScene::create(Screen screen)
{
    return std::make_shared<WindowScene>(screen);
}

std::vector<std::shared_ptr<Window>> WindowScene::windows() const
{
    std::vector<std::shared_ptr<Window>> live;
    for (auto& weak : windows_)
        if (auto window = weak.lock())
            live.push_back(std::move(window));
    return live;
}

void WindowScene::attach(const std::shared_ptr<Window>& window)
{
    std::erase_if(windows_, [](auto& weak) { return weak.expired(); });
    windows_.push_back(window);
}

void WindowScene::detach(const Window* window)
{
    std::erase_if(windows_, [window](auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == window;
    });
    if (keyWindow_.lock().get() == window)
        keyWindow_.reset();
}

}  // namespace simkit
