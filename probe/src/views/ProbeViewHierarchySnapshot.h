#pragma once

// A flat list of the key window's views that carry a label or an identifier or that are
// large interactive targets. Main thread only; reads the interface and changes nothing.

#include "simkit/Application.h"
#include "simkit/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace simkit {
class Window;
}

namespace tessik::probe {

class ProbeViewHierarchySnapshot {
public:
    struct Element {
        std::optional<std::string> label;      // an empty text counts as present
        std::optional<std::string> identifier; // likewise
        std::string type;                      // "Button", "Label", ... or the class name
        simkit::Rect frame;                    // in the window's points, fractions kept
        bool isInteractive = false;
    };

    // The views of the first key window, ordered by top edge (equal tops in visiting order:
    // parents before their subviews, subviews back to front); none without a key window.
    static std::vector<Element> capture(const simkit::Application& application);

    // The same for one window.
    static std::vector<Element> capture(const simkit::Window& window);
};

}  // namespace tessik::probe
