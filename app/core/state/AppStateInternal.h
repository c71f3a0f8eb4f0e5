#pragma once

// What AppState.cpp (the run) and AppStateFollowUp.cpp (the follow-up) share; not for other
// code.

#include "core/platform/Assign.h"
#include "core/state/AppState.h"

#include <exception>
#include <optional>
#include <string>

namespace varnel {

namespace appstate {

inline std::optional<std::string> presentIfNotEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// What a runner's exception tells the user.
inline std::string errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The agent stopped with an unknown error.";
    }
}

}  // namespace appstate
}  // namespace varnel
