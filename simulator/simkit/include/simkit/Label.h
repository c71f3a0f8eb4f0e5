#pragma once

#include "simkit/View.h"

#include <string>

namespace simkit {

struct Font {
    enum class Weight { Regular, Medium, Semibold, Bold };
    double size = 17;
    Weight weight = Weight::Regular;
    bool monospaced = false;

    // The software renderer's metrics: every character is one fixed-width cell.
    double characterWidth() const { return size * 0.55; }
    double lineHeight() const { return size * 1.2; }
};

enum class TextAlignment { Natural, Left, Center, Right };

// Read-only text. It takes no touches by default, so taps go to what lies below it.
class Label : public View {
public:
    static std::shared_ptr<Label> create(std::string text = {}, Rect frame = {});
    explicit Label(Rect frame = {});
    std::string className() const override { return "UILabel"; }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines) { lines_ = lines; }

    Size sizeThatFits(Size available) const override;
    void draw(Canvas& canvas) const override;

protected:
    bool defaultIsAccessibilityElement() const override { return !text_.empty(); }
    std::optional<std::string> defaultAccessibilityLabel() const override;
    AccessibilityTraits defaultAccessibilityTraits() const override { return traits::kStaticText; }

private:
    std::string text_;
    Font font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int lines_ = 1;
};

// The number of user-perceived characters of UTF-8 text (combining marks, variation
// selectors, joiners and skin-tone modifiers count with the character before them).
std::size_t characterCount(const std::string& text);
// The text cut into user-perceived characters, each a UTF-8 piece.
std::vector<std::string> splitCharacters(const std::string& text);

}  // namespace simkit
