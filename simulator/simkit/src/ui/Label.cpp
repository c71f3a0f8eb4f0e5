/*
 * Text labels, with ICU helpers that split text into the characters a reader sees. Label sizes
 * itself from that character count and leaves the drawing to the canvas.
 */
#include "simkit/Label.h"

#include "simkit/Renderer.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace simkit {

// Cuts at ICU character boundaries, so an "e" followed by a combining accent is one piece although
// it is several bytes.
std::vector<std::string> splitCharacters(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // If ICU fails, the whole text comes back as one piece, and characterCount then gives 1.
    if (U_FAILURE(status) || !it) {
        pieces.push_back(text);
        return pieces;
    }
    it->setText(unicode);
    int32_t start = it->first();
    // The boundaries are UTF-16 offsets, so they index the converted string and not the bytes of
    // text.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::size_t characterCount(const std::string& text)
{
    return splitCharacters(text).size();
}

std::shared_ptr<Label> Label::create(std::string text, Rect frame)
{
    auto label = std::make_shared<Label>(frame);
    label->setText(std::move(text));
    if (frame.isEmpty())
        label->sizeToFit();
    return label;
}

Label::Label(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

std::optional<std::string> Label::defaultAccessibilityLabel() const
{
    if (text_.empty())
        return std::nullopt;
    return text_;
}

Size Label::sizeThatFits(Size) const
{
    // Measures a single line and ignores the proposed size: five characters at 8 pixels are 40
    // wide.
    return {static_cast<double>(characterCount(text_)) * font_.characterWidth(), font_.lineHeight()};
}

void Label::draw(Canvas& canvas) const
{
    canvas.drawText(text_, bounds(), font_, textColor_, alignment_ == TextAlignment::Center);
}

}  // namespace simkit
