#pragma once

// A task that runs once a delay has passed since the latest `restart`, however often it is
// restarted, with one executor timer at a time: a timer that comes due before the newest
// deadline waits on for the rest, instead of a timer cancelled and made again per restart
// (thousands in a burst of taps). Lives on the executor's thread.

#include "core/platform/Executor.h"

#include <optional>

namespace varnel {

class TrailingTimer {
public:
    TrailingTimer(Executor& executor, Executor::Duration delay, Task task);
    ~TrailingTimer();
    TrailingTimer(const TrailingTimer&) = delete;
    TrailingTimer& operator=(const TrailingTimer&) = delete;

    // The task runs `delay` from now, not before.
    void restart();

private:
    void waitUntilDeadline();

    Executor& executor_;
    Executor::Duration delay_;
    Task task_;
    Executor::Clock::time_point deadline_;
    std::optional<TimerId> timer_;
};

}  // namespace varnel
