#pragma once

// "The main thread" as the core sees it. Everything that owns user-visible state (settings,
// the run state, stores) lives on one executor; work from other threads comes back through
// `post`. The application's form runs on Qt's event loop; tests use ManualExecutor.

#include <chrono>
#include <cstdint>
#include <functional>

namespace varnel {

using Task = std::function<void()>;

// Identifies a delayed task or a repeating timer, for `cancel`. Never 0.
using TimerId = std::uint64_t;

class Executor {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    virtual ~Executor() = default;

    // Runs `task` on the executor's thread soon, after the tasks posted before it.
    // Safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs `task` once `delay` has passed. Safe to call from any thread.
    virtual TimerId postDelayed(Duration delay, Task task) = 0;
    // Runs `task` every `interval` until cancelled.
    virtual TimerId startRepeating(Duration interval, Task task) = 0;
    // Drops a delayed task or stops a timer; an unknown or finished id is ignored.
    virtual void cancel(TimerId id) = 0;
    // The executor's clock (a fake one in tests).
    virtual Clock::time_point now() const = 0;
};

}  // namespace varnel
