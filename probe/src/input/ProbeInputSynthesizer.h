#pragma once

// Acting on the app from inside its process, without synthesizing touches: a tap goes to
// the hit view's accessibility activation, else the nearest control's touch-up-inside
// actions, else the nearest tap recognizer; a swipe moves the nearest scroll view; typing
// inserts into the first responder. Main thread only. Success means a mechanism was
// applied, not that the app reacted.

#include "companion/models/ProbeResponses.h"
#include "simkit/Application.h"
#include "simkit/Window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessik::probe {

class ProbeInputSynthesizer {
public:
    using InputResult = companion::InputResult;

    static constexpr char kNoKeyWindow[] = "No key window found";
    static constexpr char kNoFocusedField[] = "No text field is focused";
    static constexpr char kNoTextInput[] = "First responder doesn't accept text input";

    // The first window of the app's window scenes that is the key window; none when no
    // window is (a window that is not key is never used).
    static std::shared_ptr<simkit::Window> appWindow(const simkit::Application& application);

    // A tap at (x, y) in window points. A disabled control or a view whose tap recognizers
    // are all disabled is not fired: that answers failure, "Control is disabled: <name>".
    static InputResult tap(const simkit::Application& application, std::int64_t x, std::int64_t y);

    // Moves the innermost scroll view under (x1, y1) by the vector from the end point to the
    // start point, kept within the scrollable range (content insets included); the message
    // names the delta actually applied. `duration` has no effect.
    static InputResult swipe(const simkit::Application& application, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                             std::int64_t y2, double duration);

    // Inserts `text` into the window's first responder: at once through full text input,
    // one user-perceived character at a time through simple key input.
    static InputResult typeText(const simkit::Application& application, const std::string& text);
};

}  // namespace tessik::probe
