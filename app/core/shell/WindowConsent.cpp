/*
 * Joins a blocking worker to the window: the function from consent() posts the alert to the GUI
 * executor, then sleeps on a condition variable. A pressed button wakes it, or the destructor,
 * which sets the gone flag. One mutex in the shared state guards that flag and the answers, and
 * the lambdas keep the state alive after the object has ended.
 */
#include "core/shell/WindowConsent.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace varnel {

struct WindowConsent::State {
    std::mutex mutex;
    std::condition_variable answered;
    bool gone = false;
};

WindowConsent::WindowConsent(Executor& gui, AlertPresenter& alerts)
    : state_(std::make_shared<State>()), gui_(gui), alerts_(alerts) {}

WindowConsent::~WindowConsent() {
    std::lock_guard lock(state_->mutex);
    state_->gone = true;
    state_->answered.notify_all();
}

Devices::Consent WindowConsent::consent() const {
    return [state = state_, &gui = gui_, &alerts = alerts_](const Devices::ConsentRequest& request) {
        // Shared, because the alert's callback may come after the asker was told no and has
        // returned.
        auto answer = std::make_shared<std::optional<bool>>();
        {
            std::lock_guard lock(state->mutex);
            if (state->gone) return false;
        }
        gui.post([state, &alerts, answer, request] {
            {
                std::lock_guard lock(state->mutex);
                if (state->gone) return;
            }
            alerts.present(Alert{Alert::Style::informational, request.title, request.detail, {"Don't Allow", "Allow"}, {},
                                 kDontAllow},
                           [state, answer](std::size_t button) {
                               std::lock_guard lock(state->mutex);
                               *answer = button == kAllow;
                               state->answered.notify_all();
                           });
        });
        std::unique_lock lock(state->mutex);
        state->answered.wait(lock, [&] { return state->gone || answer->has_value(); });
        // Still empty when the wait ended because the object went away; that counts as no.
        return answer->value_or(false);
    };
}

}  // namespace varnel
