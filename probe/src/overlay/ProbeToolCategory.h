/*
 * Maps each kind of tool activity to a fixed label, icon and colour, so whatever shows or records
 * a category takes its look from one place.
 */
#pragma once

// The status orb's categories: what kind of tool is acting on the app.

#include "simkit/Geometry.h"

#include <string_view>

namespace tessik::probe {

enum class ProbeToolCategory { input, scanning, capture, reading, verifying, env };

struct ToolCategoryLook {
    std::string_view label;
    std::string_view icon;
    simkit::Color color;
};

inline ToolCategoryLook lookOf(ProbeToolCategory category) {
    switch (category) {
    case ProbeToolCategory::input: return {"INPUT", "\u25C9", simkit::Color::systemBlue()};
    case ProbeToolCategory::scanning: return {"SCANNING", "\u29D6", simkit::Color::systemCyan()};
    case ProbeToolCategory::capture: return {"CAPTURE", "\u25CE", simkit::Color::white()};
    case ProbeToolCategory::reading: return {"READING", "\u2261", simkit::Color{0.6, 0.4, 1.0, 1.0}};
    case ProbeToolCategory::verifying: return {"VERIFYING", "\u2713", simkit::Color::systemGreen()};
    case ProbeToolCategory::env: return {"ENV", "\u21C4", simkit::Color::systemOrange()};
    }
    // Reached only by a value outside the enumerators, which then gets the same look as reading
    // instead of an empty label.
    return {"READING", "\u2261", simkit::Color{0.6, 0.4, 1.0, 1.0}};
}

}  // namespace tessik::probe
