#pragma once

// An executor driven by hand, with a fake clock: tests post, then `runPending()` or
// `advance(...)` to run what is due, on the test's own thread. Posting from other threads
// is safe; `waitForPosted` lets a test wait for a worker's result to come back.

#include "core/platform/Executor.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace varnel {

class ManualExecutor final : public Executor {
public:
    void post(Task task) override;
    TimerId postDelayed(Duration delay, Task task) override;
    TimerId startRepeating(Duration interval, Task task) override;
    void cancel(TimerId id) override;
    Clock::time_point now() const override;

    // Runs every posted task (also those posted while running) and every timer due now.
    // Returns how many tasks ran.
    std::size_t runPending();
    // Moves the clock forward step by step through every timer due within `duration`,
    // running each at its time, then runs what is pending.
    std::size_t advance(Duration duration);
    // Blocks until a task is posted (or `timeout` passes in real time); true when one is there.
    bool waitForPosted(std::chrono::milliseconds timeout);
    std::size_t pendingCount() const;
    std::size_t timerCount() const;

private:
    struct Timer {
        Clock::time_point due;
        Duration interval{0};  // 0: runs once
        Task task;
    };

    std::size_t runDueTimers();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> tasks_;
    std::map<TimerId, Timer> timers_;
    Clock::time_point now_{};
    TimerId nextId_ = 1;
};

}  // namespace varnel
