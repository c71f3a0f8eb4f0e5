#pragma once

// The main thread of a command-line program: tasks and timers run on the thread that calls
// `runUntil`, on the real clock.

#include "core/platform/Executor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace varnel {

class LoopExecutor final : public Executor {
public:
    void post(Task task) override;
    TimerId postDelayed(Duration delay, Task task) override;
    TimerId startRepeating(Duration interval, Task task) override;
    void cancel(TimerId id) override;
    Clock::time_point now() const override { return Clock::now(); }

    // Runs tasks and timers as they come due until `done()` holds after a task.
    void runUntil(const std::function<bool()>& done);
    // Runs what is posted now (and what that posts), without waiting for timers.
    void runPosted();

private:
    struct Timer {
        Clock::time_point due;
        Duration interval{0};
        Task task;
    };
    // One due task or timer, if any; false when nothing was due.
    bool runOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::map<TimerId, Timer> timers_;
    TimerId nextId_ = 1;
};

}  // namespace varnel
