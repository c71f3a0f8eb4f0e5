#pragma once

// What the shell asks of the windowing side: bring the application forward, open a page,
// quit, and show an alert. The application implements these with Qt; tests record them.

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

// For tests: keeps what it was asked and answers as scripted.
class RecordingAppControl final : public AppControl {
public:
    void activate() override { ++activations; }
    void openURL(const std::string& url) override { opened.push_back(url); }
    void quit() override { ++quits; }
    int activations = 0;
    std::vector<std::string> opened;
    int quits = 0;
};

class ScriptedAlertPresenter final : public AlertPresenter {
public:
    // Each alert is answered at once with `answer`.
    explicit ScriptedAlertPresenter(std::size_t answer = 0) : answer_(answer) {}
    void present(Alert alert, std::function<void(std::size_t)> onAnswer) override {
        shown.push_back(std::move(alert));
        onAnswer(answer_);
    }
    // The field answers with `typed` when set, else with the text it was given.
    void presentWithField(Alert alert, std::function<void(std::size_t, std::string)> onAnswer) override {
        std::string text = typed.value_or(alert.field.value_or(""));
        shown.push_back(std::move(alert));
        if (answerLater) {
            later.push_back([onAnswer = std::move(onAnswer), this, text] { onAnswer(answer_, text); });
            return;
        }
        onAnswer(answer_, text);
    }
    std::vector<Alert> shown;
    std::optional<std::string> typed;
    // Field alerts wait in `later` until the test answers them.
    bool answerLater = false;
    std::vector<std::function<void()>> later;

private:
    std::size_t answer_;
};

}  // namespace varnel
