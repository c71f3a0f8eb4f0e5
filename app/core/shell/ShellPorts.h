#pragma once

// What the shell asks of the windowing side: bring the application forward, open a page,
// quit, and show an alert. The application implements these with Qt; tests record them
// (varnel/testing/FakeShellPorts.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class AppControl {
public:
    virtual ~AppControl() = default;
    // Brings the application's window to the front.
    virtual void activate() = 0;
    // Opens a web page in the user's browser.
    virtual void openURL(const std::string& url) = 0;
    // Ends the application through its normal quit (the terminate hook runs).
    virtual void quit() = 0;
};

struct Alert {
    enum class Style { informational, critical };
    Style style = Style::informational;
    std::string title;
    std::string text;
    std::vector<std::string> buttons;  // the first is the default
    // One single-line text field holding this text (an edit); none: no field.
    std::optional<std::string> field;
    // The button that cancels, chosen by Escape; none: Escape does nothing.
    std::optional<std::size_t> cancelButton;

    bool operator==(const Alert&) const = default;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows `alert` and returns; `onAnswer` gets the index of the chosen button, once.
    virtual void present(Alert alert, std::function<void(std::size_t button)> onAnswer) = 0;
    // The same for an alert with a text field; `onAnswer` also gets the field's text as typed.
    virtual void presentWithField(Alert alert, std::function<void(std::size_t button, std::string text)> onAnswer) = 0;
};

}  // namespace varnel
