/*
 * Turns taps into calls of registered actions, for a general control and for a button, a switch
 * and a slider built on it. Control holds the actions, each with a mask of the events it answers,
 * and the enabled, selected and highlighted flags that the others inherit. A tap enters through
 * performTap(), while tapped() is the virtual step that decides what the tap means. Button keeps
 * the inherited step; Switch and Slider replace it with their own. Accessibility values and traits
 * come from virtual getters, so they are asked for when needed instead of being stored beside the
 * state.
 */
#pragma once

#include "simkit/Label.h"
#include "simkit/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace simkit {

// Control events, a bit set; the values are the ones peers exchange as numbers.
using ControlEvents = std::uint64_t;
namespace events {
// Each event is a single bit, so a mask is built with | and tested with &. Touch-up-inside with
// primary-action is 64 + 8192 = 8256, and an action registered for either bit matches it.
inline constexpr ControlEvents kTouchDown = 1ull << 0;
inline constexpr ControlEvents kTouchUpInside = 1ull << 6;
inline constexpr ControlEvents kTouchUpOutside = 1ull << 7;
inline constexpr ControlEvents kTouchCancel = 1ull << 8;
inline constexpr ControlEvents kValueChanged = 1ull << 12;
inline constexpr ControlEvents kPrimaryActionTriggered = 1ull << 13;
inline constexpr ControlEvents kEditingDidBegin = 1ull << 16;
inline constexpr ControlEvents kEditingChanged = 1ull << 17;
inline constexpr ControlEvents kEditingDidEnd = 1ull << 18;
inline constexpr ControlEvents kEditingDidEndOnExit = 1ull << 19;
}  // namespace events

using ActionId = std::uint64_t;

// A view that sends actions for events. sendActions() only calls the actions; performTap()
// is what a finger's tap does to the control (a switch toggles, a field takes focus...).
class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    using View::View;
    std::string className() const override { return "UIControl"; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Calls `action` for any of `events`; actions run in the order added.
    ActionId addAction(ControlEvents events, Action action);
    void removeAction(ActionId id);
    // Calls the actions registered for any of these events, at once.
    void sendActions(ControlEvents events);

    bool performTap() override;

protected:
    // A tap on an enabled control; the base sends touch-up-inside.
    virtual void tapped() { sendActions(events::kTouchUpInside | events::kPrimaryActionTriggered); }
    // Worked out from enabled_ on each call, so setEnabled() has nothing to refresh. An override
    // replaces this result entirely and has to call it to keep the not-enabled trait.
    AccessibilityTraits defaultAccessibilityTraits() const override { return enabled_ ? traits::kNone : traits::kNotEnabled; }

private:
    // The mask belongs to the entry, so one action can answer several events under a single id.
    struct Registered {
        ControlEvents events;
        Action action;
    };
    // A std::map walks its keys in ascending order. With ids handed out in rising order, that is
    // also the order of adding which addAction() promises; an unordered container would lose it.
    std::map<ActionId, Registered> actions_;
    ActionId nextAction_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

class Button : public Control {
public:
    static std::shared_ptr<Button> create(std::string title = {}, Rect frame = {});
    using Control::Control;
    std::string className() const override { return "UIButton"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    Color titleColor() const { return titleColor_; }
    void setTitleColor(Color color) { titleColor_ = color; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    // The name of an image shown instead of or beside the title.
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }

    Size sizeThatFits(Size available) const override;
    void draw(Canvas& canvas) const override;

protected:
    bool defaultIsAccessibilityElement() const override { return true; }
    std::optional<std::string> defaultAccessibilityLabel() const override;
    AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    std::string title_;
    std::string imageName_;
    Color titleColor_ = Color::systemBlue();
    Font font_ {17, Font::Weight::Regular};
};

class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(Rect frame = {0, 0, 51, 31});
    using Control::Control;
    std::string className() const override { return "UISwitch"; }

    bool isOn() const { return on_; }
    // The switch changes at once whatever `animated` says; the cast only silences the
    // unused-parameter warning. No actions are sent from here, so code that flips the switch
    // itself must call sendActions() if listeners are to hear of it.
    void setOn(bool on, bool animated = false) { (void)animated; on_ = on; }
    void draw(Canvas& canvas) const override;

protected:
    // Hides the base step, so touch-up-inside goes out on a tap only if this override sends it.
    void tapped() override;
    bool defaultIsAccessibilityElement() const override { return true; }
    // The state is given as text, "1" or "0", so readers compare strings and not booleans.
    std::optional<std::string> defaultAccessibilityValue() const override { return on_ ? "1" : "0"; }
    AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    bool on_ = false;
};

class Slider : public Control {
public:
    static std::shared_ptr<Slider> create(Rect frame = {0, 0, 200, 31});
    using Control::Control;
    std::string className() const override { return "UISlider"; }

    double value() const { return value_; }
    // Clamped to the range.
    void setValue(double value);
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    void setRange(double minimum, double maximum);
    void draw(Canvas& canvas) const override;

    void accessibilityIncrement() override;
    void accessibilityDecrement() override;

protected:
    void tapped() override;
    bool defaultIsAccessibilityElement() const override { return true; }
    std::optional<std::string> defaultAccessibilityValue() const override;
    AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    double fraction() const;
    // The starting value lies midway in the starting range of 0 to 1, so it is within bounds
    // before any setter runs. Code that moves a bound must keep value_ between the two.
    double value_ = 0.5;
    double minimum_ = 0;
    double maximum_ = 1;
};

}  // namespace simkit
