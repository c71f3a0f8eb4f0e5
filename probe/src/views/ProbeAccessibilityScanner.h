#pragma once

// Reads the labelled accessibility elements of the app's key window, each once, top to
// bottom. Main thread only; reads the interface and changes nothing.

#include "simkit/Application.h"
#include "simkit/Geometry.h"
#include "simkit/Object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::probe {

class ProbeAccessibilityScanner {
public:
    struct Element {
        std::string label;  // never empty
        std::string type;   // kind name from the traits: "Button", "Link", ... or "Other"
        simkit::Rect frame; // screen points, fractions kept
        std::optional<std::string> value;
        simkit::AccessibilityTraits traits = simkit::traits::kNone;
        bool isButton = false;
        bool isTextField = false;
    };

    // The elements of the first key window that is not the probe's own; none without one.
    static std::vector<Element> scanAll(const simkit::Application& application);

    // The elements of scanAll() whose label equals (exact) or contains `text`, ignoring case.
    static std::vector<Element> find(const simkit::Application& application, std::string_view text, bool exact);

    // One line per element of scanAll(): the label, or "label: value" when the value is
    // present, not empty and not the label itself.
    static std::vector<std::string> allVisibleText(const simkit::Application& application);

    // The scan below one root: every element once (by label and whole-point origin), ordered
    // by top edge, equal tops in visiting order.
    static std::vector<Element> scan(const simkit::Object& root);
};

}  // namespace tessik::probe
