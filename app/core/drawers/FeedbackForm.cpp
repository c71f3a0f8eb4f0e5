/*
 * Holds one feedback message and carries it to the backend without blocking the caller. submit()
 * copies the type and message into a background job, and the answer comes back through the
 * executor to set the flags that state() reads. The lifetime guard, open_ and the presentation
 * ticket together decide whether that answer still counts.
 */
#include "core/drawers/FeedbackForm.h"

#include "common/Text.h"
#include "core/platform/Assign.h"

#include <algorithm>

namespace varnel {

FeedbackForm::FeedbackForm(Services services) : services_(std::move(services)) {}

FeedbackForm::~FeedbackForm() { lifetime_.end(); }

void FeedbackForm::begin() {
    // Makes tickets from earlier presentations stale, so a late answer cannot mark the new form as
    // sent.
    presentation_.next();
    open_ = true;
    feedbackType_ = "feedback";
    message_.clear();
    isSending_ = sent_ = sendFailed_ = false;
    changed.emit();
}

void FeedbackForm::close() { open_ = false; }

// The order matters: during a retry sendFailed_ is still true, yet the form shows sending.
FeedbackState FeedbackForm::state() const {
    if (sent_) return FeedbackState::sent;
    if (isSending_) return FeedbackState::sending;
    if (sendFailed_) return FeedbackState::failed;
    return FeedbackState::editing;
}

void FeedbackForm::setFeedbackType(const std::string& id) {
    bool known = std::any_of(kFeedbackTypes.begin(), kFeedbackTypes.end(), [&](const auto& type) { return id == type.id; });
    if (known) assignAndTell(feedbackType_, id, changed);
}

void FeedbackForm::setMessage(std::string message) { assignAndTell(message_, std::move(message), changed); }

bool FeedbackForm::canSubmit() const {
    return services_.unavailableReason.empty() && !isSending_ && !sent_ && !tessik::trimmed(message_).empty();
}

void FeedbackForm::submit() {
    if (!canSubmit()) return;
    assignAndTell(isSending_, true, changed);
    auto alive = lifetime_.guard();
    // The job works on copies, so edits made while it runs do not alter what is sent.
    runInBackground(
        services_.worker, services_.executor,
        [send = services_.submit, type = feedbackType_, message = message_] { return send(type, message); },
        [this, alive, presentation = presentation_.current()](bool accepted) {
            if (!alive || !open_ || !presentation_.isCurrent(presentation)) return;
            assignAndTell(isSending_, false, changed);
            // A failure stays shown through later attempts, until one succeeds.
            if (accepted)
                assignAndTell(sent_, true, changed);
            else
                assignAndTell(sendFailed_, true, changed);
        });
}

}  // namespace varnel
