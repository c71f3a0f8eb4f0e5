#pragma once

// The feedback sheet's form without its view: the three types, the message, one submission
// at a time on the worker. Each presentation begins afresh with `begin`; an answer that
// arrives after the sheet closed, or for an earlier presentation, changes nothing. Without a
// configured backend nothing could succeed, so the form cannot be submitted and says why.

#include "core/model/DsColor.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

struct FeedbackType {
    const char* id;
    const char* title;
    const char* icon;
    DsColor color;
};

inline constexpr std::array<FeedbackType, 3> kFeedbackTypes{{
    {"bug", "Bug Report", "ladybug", DsColor::neonRed},
    {"feature", "Feature Request", "lightbulb", DsColor::neonAmber},
    {"feedback", "General Feedback", "bubble.left", DsColor::neonBlue},
}};

enum class FeedbackState { editing, sending, failed, sent };

class FeedbackForm {
public:
    struct Services {
        Executor& executor;
        Worker& worker;
        // Blocking; true only when the backend confirmed.
        std::function<bool(const std::string& type, const std::string& message)> submit;
        // Why nothing can be sent (no backend); empty when sending is possible.
        std::string unavailableReason;
    };

    explicit FeedbackForm(Services services);
    ~FeedbackForm();
    FeedbackForm(const FeedbackForm&) = delete;
    FeedbackForm& operator=(const FeedbackForm&) = delete;

    // A new presentation: "feedback" selected, no message, no flag set.
    void begin();
    // The sheet closed: a submission in flight finishes unseen.
    void close();

    const std::string& feedbackType() const { return feedbackType_; }
    const std::string& message() const { return message_; }
    bool isSending() const { return isSending_; }
    bool sent() const { return sent_; }
    bool sendFailed() const { return sendFailed_; }
    FeedbackState state() const;
    const std::string& unavailableReason() const { return services_.unavailableReason; }

    void setFeedbackType(const std::string& id);
    void setMessage(std::string message);
    // Enabled while a backend is configured, nothing is being sent and the message holds
    // more than white space.
    bool canSubmit() const;
    // Sends the type and the message exactly as typed.
    void submit();

    Signal<> changed;

private:
    Services services_;
    std::string feedbackType_ = "feedback";
    std::string message_;
    bool isSending_ = false;
    bool sent_ = false;
    bool sendFailed_ = false;
    Generation presentation_;
    bool open_ = false;
    Lifetime lifetime_;
};

}  // namespace varnel
