#pragma once

// The shell's ports for tests: they keep what they were asked and answer as scripted.

#include "core/shell/ShellPorts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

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
