/*
 * Resolves what an object reports to accessibility: a value stored in the shared `a11y_` overrides
 * comes first, else a default method supplies it, except for the hint, which has no default and
 * may be empty.
 */
#include "simkit/Object.h"

namespace simkit {

bool Object::isAccessibilityElement() const
{
    return a11y_.isElement ? *a11y_.isElement : defaultIsAccessibilityElement();
}

std::optional<std::string> Object::accessibilityLabel() const
{
    return a11y_.label ? a11y_.label : defaultAccessibilityLabel();
}

std::optional<std::string> Object::accessibilityValue() const
{
    return a11y_.value ? a11y_.value : defaultAccessibilityValue();
}

std::optional<std::string> Object::accessibilityHint() const
{
    return a11y_.hint;
}

AccessibilityTraits Object::accessibilityTraits() const
{
    return a11y_.traits ? *a11y_.traits : defaultAccessibilityTraits();
}

}  // namespace simkit
