#include "core/drawers/FeedbackForm.h"

#include "common/Text.h"

#include <algorithm>

namespace varnel {

FeedbackForm::FeedbackForm(Services services) : services_(std::move(services)) {}

FeedbackForm::~FeedbackForm() { *alive_ = false; }

template <typename T>
void FeedbackForm::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    changed.emit();
}

void FeedbackForm::begin() {
    presentation_.next();
    open_ = true;
    feedbackType_ = "feedback";
    message_.clear();
    isSending_ = sent_ = sendFailed_ = false;
    changed.emit();
}

void FeedbackForm::close() { open_ = false; }

FeedbackState FeedbackForm::state() const {
    if (sent_) return FeedbackState::sent;
    if (isSending_) return FeedbackState::sending;
    if (sendFailed_) return FeedbackState::failed;
    return FeedbackState::editing;
}

void FeedbackForm::setFeedbackType(const std::string& id) {
    bool known = std::any_of(kFeedbackTypes.begin(), kFeedbackTypes.end(), [&](const auto& type) { return id == type.id; });
    if (known) assign(feedbackType_, id);
}

void FeedbackForm::setMessage(std::string message) { assign(message_, std::move(message)); }

bool FeedbackForm::canSubmit() const {
    return services_.unavailableReason.empty() && !isSending_ && !sent_ && !tessik::trimmed(message_).empty();
}

void FeedbackForm::submit() {
    if (!canSubmit()) return;
    assign(isSending_, true);
    std::weak_ptr<bool> alive = alive_;
    runInBackground(
        services_.worker, services_.executor,
        [send = services_.submit, type = feedbackType_, message = message_] { return send(type, message); },
        [this, alive, presentation = presentation_.current()](bool accepted) {
            auto token = alive.lock();
            if (!token || !*token || !open_ || !presentation_.isCurrent(presentation)) return;
            assign(isSending_, false);
            // A failure stays shown through later attempts, until one succeeds.
            if (accepted) assign(sent_, true);
            else assign(sendFailed_, true);
        });
}

}  // namespace varnel
