#pragma once

#include "simkit/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simkit {

// Accessibility traits, a bit set. The bit positions are those assistive tools and our
// peers exchange as numbers, so they must not change.
using AccessibilityTraits = std::uint64_t;
namespace traits {
inline constexpr AccessibilityTraits kNone = 0;
inline constexpr AccessibilityTraits kButton = 1ull << 0;
inline constexpr AccessibilityTraits kLink = 1ull << 1;
inline constexpr AccessibilityTraits kImage = 1ull << 2;
inline constexpr AccessibilityTraits kSelected = 1ull << 3;
inline constexpr AccessibilityTraits kPlaysSound = 1ull << 4;
inline constexpr AccessibilityTraits kKeyboardKey = 1ull << 5;
inline constexpr AccessibilityTraits kStaticText = 1ull << 6;
inline constexpr AccessibilityTraits kSummaryElement = 1ull << 7;
inline constexpr AccessibilityTraits kNotEnabled = 1ull << 8;
inline constexpr AccessibilityTraits kUpdatesFrequently = 1ull << 9;
inline constexpr AccessibilityTraits kSearchField = 1ull << 10;
inline constexpr AccessibilityTraits kStartsMediaSession = 1ull << 11;
inline constexpr AccessibilityTraits kAdjustable = 1ull << 12;
inline constexpr AccessibilityTraits kAllowsDirectInteraction = 1ull << 13;
inline constexpr AccessibilityTraits kCausesPageTurn = 1ull << 14;
inline constexpr AccessibilityTraits kTabBar = 1ull << 15;
inline constexpr AccessibilityTraits kHeader = 1ull << 16;
}  // namespace traits

// The root of every toolkit object: a class name as the runtime reports it and the
// accessibility properties assistive tools read. Each property reads the value the app set,
// else the class's default (a button's label is its title, a label's is its text...).
class Object : public std::enable_shared_from_this<Object> {
public:
    // Returned by accessibilityElementCount() when the object has no indexed children.
    static constexpr long kNotFound = -1;

    virtual ~Object() = default;

    // The name under which the class is described, e.g. "UIButton" or "SampleApp.CartViewController".
    virtual std::string className() const { return "NSObject"; }

    bool isAccessibilityElement() const;
    std::optional<std::string> accessibilityLabel() const;
    std::optional<std::string> accessibilityValue() const;
    std::optional<std::string> accessibilityHint() const;
    std::optional<std::string> accessibilityIdentifier() const { return a11y_.identifier; }
    AccessibilityTraits accessibilityTraits() const;
    // Absent unless the app listed the children itself.
    const std::optional<std::vector<std::shared_ptr<Object>>>& accessibilityElements() const { return a11y_.elements; }
    // In screen points. Views report their bounds on screen; plain elements what was set.
    virtual Rect accessibilityFrame() const { return a11y_.frame; }

    void setIsAccessibilityElement(bool value) { a11y_.isElement = value; }
    void setAccessibilityLabel(std::optional<std::string> value) { a11y_.label = std::move(value); }
    void setAccessibilityValue(std::optional<std::string> value) { a11y_.value = std::move(value); }
    void setAccessibilityHint(std::optional<std::string> value) { a11y_.hint = std::move(value); }
    void setAccessibilityIdentifier(std::optional<std::string> value) { a11y_.identifier = std::move(value); }
    void setAccessibilityTraits(AccessibilityTraits value) { a11y_.traits = value; }
    void setAccessibilityElements(std::optional<std::vector<std::shared_ptr<Object>>> value) { a11y_.elements = std::move(value); }
    void setAccessibilityFrame(Rect frame) { a11y_.frame = frame; }

    // Indexed children, for containers that produce elements on demand.
    virtual long accessibilityElementCount() const { return kNotFound; }
    virtual std::shared_ptr<Object> accessibilityElementAt(long) const { return nullptr; }

    // Performs the element's default action; true when it did.
    virtual bool accessibilityActivate() { return false; }
    virtual void accessibilityIncrement() {}
    virtual void accessibilityDecrement() {}

protected:
    virtual bool defaultIsAccessibilityElement() const { return false; }
    virtual std::optional<std::string> defaultAccessibilityLabel() const { return std::nullopt; }
    virtual std::optional<std::string> defaultAccessibilityValue() const { return std::nullopt; }
    virtual AccessibilityTraits defaultAccessibilityTraits() const { return traits::kNone; }

private:
    struct Accessibility {
        std::optional<bool> isElement;
        std::optional<std::string> label;
        std::optional<std::string> value;
        std::optional<std::string> hint;
        std::optional<std::string> identifier;
        std::optional<AccessibilityTraits> traits;
        std::optional<std::vector<std::shared_ptr<Object>>> elements;
        Rect frame;
    };
    Accessibility a11y_;
};

// A non-view accessibility element, for containers that describe parts of themselves.
class AccessibilityElement : public Object {
public:
    static std::shared_ptr<AccessibilityElement> create() { return std::make_shared<AccessibilityElement>(); }
    std::string className() const override { return "UIAccessibilityElement"; }

protected:
    bool defaultIsAccessibilityElement() const override { return true; }
};

}  // namespace simkit
