/*
 * Controls that respond to taps, draw themselves and describe themselves to accessibility. A tap
 * enters at performTap, which calls tapped on an enabled control; sendActions then runs the
 * registered actions whose event mask matches. Switch and Slider change their value before
 * sending, so actions read the new one. Moving a slider with setValue or setRange sends nothing.
 */
#include "simkit/Controls.h"

#include "simkit/Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace simkit {

// ---- Control

ActionId Control::addAction(ControlEvents events, Action action)
{
    // Ids only count up, so the id of a removed action is not given out again.
    auto id = nextAction_++;
    actions_.emplace(id, Registered {events, std::move(action)});
    return id;
}

void Control::removeAction(ActionId id)
{
    actions_.erase(id);
}

void Control::sendActions(ControlEvents events)
{
    std::vector<Action> matching;  // an action may change the registrations
    // One shared bit is enough to match, and an action runs once per call however many of its
    // events match.
    for (auto& [id, registered] : actions_)
        if (registered.events & events)
            matching.push_back(registered.action);
    auto keepAlive = weak_from_this().lock();  // an action may drop the last owner
    for (auto& action : matching)
        action(*this);
}

bool Control::performTap()
{
    // A disabled control still takes the touch, so nothing below it reacts.
    if (enabled_)
        tapped();
    return true;
}

// ---- Button

std::shared_ptr<Button> Button::create(std::string title, Rect frame)
{
    auto button = std::make_shared<Button>(frame);
    button->setTitle(std::move(title));
    if (frame.isEmpty())
        button->sizeToFit();
    return button;
}

std::optional<std::string> Button::defaultAccessibilityLabel() const
{
    if (title_.empty())
        return std::nullopt;
    return title_;
}

AccessibilityTraits Button::defaultAccessibilityTraits() const
{
    return traits::kButton | Control::defaultAccessibilityTraits() | (isSelected() ? traits::kSelected : traits::kNone);
}

Size Button::sizeThatFits(Size) const
{
    // At 8 pixels a character, ten characters need 80 + 24 = 104. Two need 40 and are widened to
    // the minimum of 44.
    double width = static_cast<double>(characterCount(title_)) * font_.characterWidth() + 24;
    return {std::max(44.0, width), 44};
}

void Button::draw(Canvas& canvas) const
{
    Color color = isEnabled() ? titleColor_ : titleColor_.withAlpha(0.35);
    canvas.drawText(title_, bounds(), font_, color, true);
}

// ---- Switch

std::shared_ptr<Switch> Switch::create(Rect frame)
{
    return std::make_shared<Switch>(frame);
}

void Switch::tapped()
{
    on_ = !on_;
    // The events go out in one call, so an action registered for several of them runs once per
    // tap.
    sendActions(events::kValueChanged | events::kTouchUpInside | events::kPrimaryActionTriggered);
}

AccessibilityTraits Switch::defaultAccessibilityTraits() const
{
    return traits::kButton | Control::defaultAccessibilityTraits();
}

void Switch::draw(Canvas& canvas) const
{
    Rect b = bounds();
    canvas.fillRect(b, on_ ? Color::systemGreen() : Color::lightGray(), b.height() / 2);
    // The knob keeps a margin of 2 on each side: a height of 31 gives a knob of 27.
    double knob = b.height() - 4;
    double x = on_ ? b.maxX() - knob - 2 : b.minX() + 2;
    canvas.fillRect({x, b.minY() + 2, knob, knob}, Color::white(), knob / 2);
}

// ---- Slider

std::shared_ptr<Slider> Slider::create(Rect frame)
{
    return std::make_shared<Slider>(frame);
}

void Slider::setValue(double value)
{
    value_ = std::clamp(value, minimum_, maximum_);
}

void Slider::setRange(double minimum, double maximum)
{
    // Bounds given in reverse are swapped, so (10, 0) means 0 to 10. std::clamp in setValue
    // requires this order.
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    // Pulls the current value into the new range: 50 becomes 10 when the range shrinks to 0 to 10.
    setValue(value_);
}

double Slider::fraction() const
{
    // A range of zero length gives 0 instead of dividing by zero.
    return maximum_ > minimum_ ? (value_ - minimum_) / (maximum_ - minimum_) : 0;
}

void Slider::accessibilityIncrement()
{
    // One step is a tenth of the range, and setValue stops it at the end. The event is sent even
    // if the value was already there.
    setValue(value_ + (maximum_ - minimum_) / 10);
    sendActions(events::kValueChanged);
}

void Slider::accessibilityDecrement()
{
    setValue(value_ - (maximum_ - minimum_) / 10);
    sendActions(events::kValueChanged);
}

void Slider::tapped()
{
    // A tap moves the thumb one step towards the tap, as a tap on the track does.
    accessibilityIncrement();
}

std::optional<std::string> Slider::defaultAccessibilityValue() const
{
    // Reports the position within the range, not the value: 3 in a range of 2 to 6 reads "25%".
    return std::to_string(static_cast<long>(std::lround(fraction() * 100))) + "%";
}

AccessibilityTraits Slider::defaultAccessibilityTraits() const
{
    return traits::kAdjustable | Control::defaultAccessibilityTraits();
}

void Slider::draw(Canvas& canvas) const
{
    Rect b = bounds();
    double mid = b.midY();
    canvas.fillRect({b.minX(), mid - 2, b.width(), 4}, Color::lightGray(), 2);
    canvas.fillRect({b.minX(), mid - 2, b.width() * fraction(), 4}, Color::systemBlue(), 2);
    double knob = 28;
    // The thumb travels the width less its own size, so it stays inside the bounds: at width 228
    // and fraction 0.5 it starts at 100.
    double x = b.minX() + (b.width() - knob) * fraction();
    canvas.fillRect({x, mid - knob / 2, knob, knob}, Color::white(), knob / 2);
    canvas.strokeRect({x, mid - knob / 2, knob, knob}, Color::lightGray(), 1, knob / 2);
}

}  // namespace simkit
