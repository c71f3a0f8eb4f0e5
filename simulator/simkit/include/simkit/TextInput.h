#pragma once

#include "simkit/Controls.h"

#include <functional>
#include <string>

namespace simkit {

// Simple key input: characters go in at the insertion point, one key at a time.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

// Full text input: key input plus access to the whole text being edited.
class TextInput : public KeyInput {
public:
    virtual std::string text() const = 0;
    virtual void setText(std::string text) = 0;
    bool hasText() const override { return !text().empty(); }
};

// One line of editable text. Typing sends editing-changed; a return key ("\n") sends
// editing-did-end-on-exit and primary-action instead of inserting a line break.
class TextField : public Control, public TextInput {
public:
    static std::shared_ptr<TextField> create(std::string placeholder = {}, Rect frame = {});
    using Control::Control;
    std::string className() const override { return "UITextField"; }

    std::string text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }

    void insertText(const std::string& text) override;
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    void draw(Canvas& canvas) const override;

protected:
    void tapped() override;
    bool defaultIsAccessibilityElement() const override { return true; }
    std::optional<std::string> defaultAccessibilityLabel() const override;
    std::optional<std::string> defaultAccessibilityValue() const override;

private:
    std::string text_;
    std::string placeholder_;
    bool secure_ = false;
    Font font_ {17, Font::Weight::Regular};
};

}  // namespace simkit
