/*
 * Runs posted tasks and timers on the thread that calls runPending or advance, against a clock
 * that moves only when advance moves it. Other threads may post; the mutex guards the queue, the
 * timers and the clock. Tasks are taken out under the lock but run without it, so they can post,
 * cancel or read the clock themselves.
 */
#include "varnel/testing/ManualExecutor.h"

#include <algorithm>

namespace varnel {

void ManualExecutor::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

TimerId ManualExecutor::postDelayed(Duration delay, Task task) {
    std::lock_guard lock(mutex_);
    TimerId id = nextId_++;
    timers_.emplace(id, Timer{now_ + delay, Duration{0}, std::move(task)});
    return id;
}

TimerId ManualExecutor::startRepeating(Duration interval, Task task) {
    std::lock_guard lock(mutex_);
    TimerId id = nextId_++;
    // A zero interval marks a one-shot timer, so a repeating one gets at least one tick; this also
    // keeps runDueTimers from looping on a timer that stays due.
    timers_.emplace(id, Timer{now_ + interval, std::max(interval, Duration{1}), std::move(task)});
    return id;
}

void ManualExecutor::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

Executor::Clock::time_point ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualExecutor::runDueTimers() {
    std::size_t ran = 0;
    while (true) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto due = std::min_element(timers_.begin(), timers_.end(),
                                        [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (due == timers_.end() || due->second.due > now_) return ran;
            // Copied, not moved: a repeating timer needs its task again, and the copy survives a
            // task that cancels its own timer.
            task = due->second.task;
            if (due->second.interval.count() == 0) {
                timers_.erase(due);
            } else {
                // Counted from the previous due time, so the timer does not drift.
                due->second.due += due->second.interval;
            }
        }
        task();
        ++ran;
    }
}

std::size_t ManualExecutor::runPending() {
    std::size_t ran = 0;
    while (true) {
        // Due timers go before each posted task, including timers that the last task made due.
        ran += runDueTimers();
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t ManualExecutor::advance(Duration duration) {
    std::size_t ran = runPending();
    Clock::time_point end;
    {
        std::lock_guard lock(mutex_);
        end = now_ + duration;
    }
    // Steps from one due time to the next, so tasks see the time they were due. From 0 with a
    // repeating timer of 10, advance(25) runs it at 10 and 20, then stops the clock at 25.
    while (true) {
        {
            std::lock_guard lock(mutex_);
            auto next = std::min_element(timers_.begin(), timers_.end(),
                                         [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
            if (next == timers_.end() || next->second.due > end) {
                now_ = end;
                break;
            }
            now_ = std::max(now_, next->second.due);
        }
        ran += runPending();
    }
    return ran + runPending();
}

bool ManualExecutor::waitForPosted(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Timers do not count, and the task stays queued for runPending; false means the timeout
    // passed with the queue empty.
    return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t ManualExecutor::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace varnel
