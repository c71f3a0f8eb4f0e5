/*
 * Keeps alerts in a queue and publishes the front one through the properties. present() wraps its
 * callback in the form that also takes text, so both kinds of alert share one path to
 * respondWithText().
 */
#include "adapters/QtAlertPresenter.h"

namespace varnel {

void QtAlertPresenter::present(Alert alert, std::function<void(std::size_t)> onAnswer) {
    presentWithField(std::move(alert), [onAnswer = std::move(onAnswer)](std::size_t button, const std::string&) {
        if (onAnswer) onAnswer(button);
    });
}

void QtAlertPresenter::presentWithField(Alert alert, std::function<void(std::size_t, std::string)> onAnswer) {
    queue_.push_back({std::move(alert), std::move(onAnswer)});
    // An alert queued behind another changes nothing on screen yet; it is announced when the one
    // before it is popped.
    if (queue_.size() == 1) Q_EMIT alertChanged();
}

QStringList QtAlertPresenter::buttons() const {
    QStringList list;
    if (!visible()) return list;
    for (const auto& button : queue_.front().alert.buttons) list.append(QString::fromStdString(button));
    return list;
}

int QtAlertPresenter::cancelButton() const {
    if (!visible() || !queue_.front().alert.cancelButton) return -1;
    return static_cast<int>(*queue_.front().alert.cancelButton);
}

void QtAlertPresenter::respond(int button) { respondWithText(button, fieldText()); }

void QtAlertPresenter::respondWithText(int button, const QString& text) {
    if (queue_.empty() || button < 0 || static_cast<std::size_t>(button) >= queue_.front().alert.buttons.size()) return;
    // The entry leaves the queue before its callback runs, so a callback that presents another
    // alert does not wait behind the answered one.
    Pending answered = std::move(queue_.front());
    queue_.pop_front();
    Q_EMIT alertChanged();
    if (answered.onAnswer) answered.onAnswer(static_cast<std::size_t>(button), text.toStdString());
}

}  // namespace varnel
