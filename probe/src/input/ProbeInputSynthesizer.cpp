#include "input/ProbeInputSynthesizer.h"

#include "views/AppWindows.h"
#include "views/WholePoints.h"

#include "common/Characters.h"
#include "simkit/Controls.h"
#include "simkit/GestureRecognizer.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <algorithm>
#include <limits>

namespace tessik::probe {

namespace {

using InputResult = ProbeInputSynthesizer::InputResult;

InputResult failure(std::string message) { return {false, std::move(message)}; }
InputResult success(std::string message) { return {true, std::move(message)}; }

std::string at(std::int64_t x, std::int64_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

// The element's label when it has one, also an empty one; else its class name.
std::string nameOf(const simkit::View& view) { return view.accessibilityLabel().value_or(view.className()); }

simkit::Point windowPoint(std::int64_t x, std::int64_t y) { return {static_cast<double>(x), static_cast<double>(y)}; }

// a - b, held at the ends of the 64-bit range instead of overflowing.
std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return a < b ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The offsets a scroll view can rest at on one axis: from minus the leading inset to the
// content's far edge plus the trailing inset, never below the start.
double clampedOffset(double wanted, double leadingInset, double content, double trailingInset, double visible) {
    double lowest = -leadingInset;
    double highest = std::max(lowest, content + trailingInset - visible);
    return std::clamp(wanted, lowest, highest);
}

enum class TapOutcome { Fired, Disabled, NotHandled };

// The first enabled tap recognizer of `view` fires; Disabled when it has tap recognizers
// but all of them are disabled.
TapOutcome fireTapRecognizer(simkit::View& view) {
    bool sawDisabled = false;
    for (const auto& recognizer : view.gestureRecognizers()) {
        if (!dynamic_cast<simkit::TapGestureRecognizer*>(recognizer.get())) continue;
        if (!recognizer->isEnabled()) {
            sawDisabled = true;
            continue;
        }
        // Held here: the app's action may take the recognizer off its view.
        auto fired = recognizer;
        fired->setState(simkit::GestureState::Ended);
        return TapOutcome::Fired;
    }
    return sawDisabled ? TapOutcome::Disabled : TapOutcome::NotHandled;
}

}  // namespace

std::shared_ptr<simkit::Window> ProbeInputSynthesizer::appWindow(const simkit::Application& application) {
    for (auto& window : applicationWindows(application))
        if (window->isKeyWindow()) return window;
    return nullptr;
}

InputResult ProbeInputSynthesizer::tap(const simkit::Application& application, std::int64_t x, std::int64_t y) {
    auto window = appWindow(application);
    if (!window) return failure(kNoKeyWindow);
    auto hit = window->hitTest(windowPoint(x, y));
    if (!hit) return failure("No view at " + at(x, y));
    if (hit->accessibilityActivate()) return success("Tapped via accessibility: " + nameOf(*hit));
    for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
        // Named before acting: the app's action may take the view off the screen.
        auto name = nameOf(*view);
        if (auto* control = dynamic_cast<simkit::Control*>(view.get())) {
            // NOTE: a disabled control ignores touches, so the probe does not fire it either.
            if (!control->isEnabled()) return failure("Control is disabled: " + name);
            control->sendActions(simkit::events::kTouchUpInside);
            return success("Tapped control: " + name);
        }
        switch (fireTapRecognizer(*view)) {
        case TapOutcome::Fired: return success("Triggered tap gesture on: " + name);
        case TapOutcome::Disabled: return failure("Control is disabled: " + name);
        case TapOutcome::NotHandled: break;
        }
    }
    return failure("No tappable element at " + at(x, y));
}

InputResult ProbeInputSynthesizer::swipe(const simkit::Application& application, std::int64_t x1, std::int64_t y1,
                                         std::int64_t x2, std::int64_t y2, double) {
    auto window = appWindow(application);
    if (!window) return failure(kNoKeyWindow);
    simkit::ScrollView* scroller = nullptr;
    for (simkit::View* view = window->hitTest(windowPoint(x1, y1)).get(); view && !scroller; view = view->superview())
        scroller = dynamic_cast<simkit::ScrollView*>(view);
    if (!scroller) return failure("No scrollable view found at " + at(x1, y1));

    // NOTE: the offset stays within the content, so the reply tells what really moved.
    auto start = scroller->contentOffset();
    auto insets = scroller->contentInset();
    auto content = scroller->contentSize();
    auto visible = scroller->bounds().size;
    simkit::Point target{
        clampedOffset(start.x + static_cast<double>(saturatingDifference(x1, x2)), insets.left, content.width, insets.right,
                      visible.width),
        clampedOffset(start.y + static_cast<double>(saturatingDifference(y1, y2)), insets.top, content.height, insets.bottom,
                      visible.height),
    };
    scroller->setContentOffset(target, true);
    return success("Scrolled by " + at(wholePoints(target.x - start.x), wholePoints(target.y - start.y)));
}

InputResult ProbeInputSynthesizer::typeText(const simkit::Application& application, const std::string& text) {
    auto window = appWindow(application);
    if (!window) return failure(kNoKeyWindow);
    auto responder = window->findFirstResponder();
    if (!responder) return failure(kNoFocusedField);
    auto characters = splitCharacters(text);
    auto count = std::to_string(characters.size());
    if (auto* input = dynamic_cast<simkit::TextInput*>(responder.get())) {
        input->insertText(text);
        return success("Typed " + count + " characters");
    }
    if (auto* keys = dynamic_cast<simkit::KeyInput*>(responder.get())) {
        for (const auto& character : characters) keys->insertText(character);
        return success("Typed " + count + " characters via UIKeyInput");
    }
    return failure(kNoTextInput);
}

}  // namespace tessik::probe
