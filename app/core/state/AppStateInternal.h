#pragma once

// What AppState.cpp (the run) and AppStateFollowUp.cpp (the follow-up) share; not for other
// code.

#include "core/state/AppState.h"

#include <exception>
#include <optional>
#include <string>

namespace varnel {

template <typename T>
void AppState::assign(T& field, T value, StateField which) {
    if (field == value) return;
    field = std::move(value);
    changed.emit(which);
}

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
