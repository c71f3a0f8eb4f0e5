/*
 * Restarting moves the deadline, and a pending timer checks it when due. With a 600 ms delay and
 * restarts at 0 and 400, the timer due at 600 waits 400 more.
 */
#include "core/platform/TrailingTimer.h"

#include <chrono>

namespace varnel {

TrailingTimer::TrailingTimer(Executor& executor, Executor::Duration delay, Task task)
    : executor_(executor), delay_(delay), task_(std::move(task)) {}

TrailingTimer::~TrailingTimer() {
    if (timer_) executor_.cancel(*timer_);
}

void TrailingTimer::restart() {
    deadline_ = executor_.now() + delay_;
    if (!timer_) waitUntilDeadline();
}

void TrailingTimer::waitUntilDeadline() {
    // Rounded up, so the timer is not due before the deadline.
    auto left = std::chrono::ceil<Executor::Duration>(deadline_ - executor_.now());
    // Cancelled with the timer in the destructor, so `this` outlives every call.
    timer_ = executor_.postDelayed(left, [this] {
        // Cleared before the task runs, so a restart from inside it sets a new timer.
        timer_.reset();
        if (executor_.now() < deadline_) {
            waitUntilDeadline();
            return;
        }
        task_();
    });
}

}  // namespace varnel
