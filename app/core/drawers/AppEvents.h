#pragma once

// Requests any part of the application may post for the settings drawer (main thread):
// open a section by its id, or the AI configuration. A section request carries whatever
// its sender had; only text names a section.

#include "core/platform/Signal.h"

#include <string>
#include <variant>

namespace varnel {

using EventObject = std::variant<std::monostate, std::string, double>;

struct AppEvents {
    Signal<EventObject> expandSettingsSection;
    Signal<> expandAISettings;
};

}  // namespace varnel
