#pragma once

// The windows of an app as the inspectors see them.

#include "simkit/Application.h"
#include "simkit/Window.h"

#include <memory>
#include <vector>

namespace tessik::probe {

// The windows of the app's window scenes, scene by scene, each scene's in its own order.
std::vector<std::shared_ptr<simkit::Window>> applicationWindows(const simkit::Application& application);

}  // namespace tessik::probe
