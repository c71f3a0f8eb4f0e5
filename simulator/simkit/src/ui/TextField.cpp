/*
 * Implements a single-line text field that reports edits, focus and the return key as control
 * events. Its accessibility value doubles as the text to draw, so masking for secure fields is
 * decided in one place.
 */
#include "simkit/TextInput.h"

#include "simkit/Renderer.h"

namespace simkit {

std::shared_ptr<TextField> TextField::create(std::string placeholder, Rect frame)
{
    auto field = std::make_shared<TextField>(frame);
    field->setPlaceholder(std::move(placeholder));
    return field;
}

void TextField::insertText(const std::string& text)
{
    // Only a lone newline acts as the return key, and it leaves the text unchanged.
    if (text == "\n") {
        sendActions(events::kEditingDidEndOnExit | events::kPrimaryActionTriggered);
        return;
    }
    text_ += text;
    sendActions(events::kEditingChanged);
}

void TextField::deleteBackward()
{
    auto characters = splitCharacters(text_);
    if (characters.empty())
        return;
    text_.resize(text_.size() - characters.back().size());
    sendActions(events::kEditingChanged);
}

void TextField::tapped()
{
    // A tap on a field that already has focus sends no second begin event.
    if (!isFirstResponder() && becomeFirstResponder())
        sendActions(events::kEditingDidBegin);
}

std::optional<std::string> TextField::defaultAccessibilityLabel() const
{
    if (placeholder_.empty())
        return std::nullopt;
    return placeholder_;
}

// Must return a value in both modes, since `draw` dereferences it unchecked. A secure "abc"
// becomes three bullets, one per character rather than per byte.
std::optional<std::string> TextField::defaultAccessibilityValue() const
{
    if (!secure_)
        return text_;
    std::string dots;
    for (std::size_t i = 0, n = characterCount(text_); i < n; ++i)
        dots += "\u2022";
    return dots;
}

void TextField::draw(Canvas& canvas) const
{
    Rect b = bounds();
    canvas.strokeRect(b, isFirstResponder() ? Color::systemBlue() : Color::lightGray(), 1, 6);
    Rect inner = b.insetBy(8, 0);
    if (text_.empty())
        canvas.drawText(placeholder_, inner, font_, Color::gray(), false);
    else
        canvas.drawText(*defaultAccessibilityValue(), inner, font_, Color::black(), false);
}

}  // namespace simkit
