#pragma once

#include "simkit/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace simkit {

using TimerId = std::uint64_t;

enum class TimerRepeat { Once, Repeating };

// A queue of work run on one thread, with timers. The process has one main loop
// (RunLoop::main()) that runs on the process main thread; tests may build their own with a
// VirtualClock and drive it with runUntilIdle().
//
// post() and the timer calls are safe from any thread, also before the loop runs: work
// posted early waits in the queue and runs in order once the loop starts.
class RunLoop {
public:
    explicit RunLoop(std::shared_ptr<Clock> clock = SystemClock::create());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process main loop. Its thread is the thread that loaded simkit (the process main
    // thread), whichever thread asks for it first.
    static RunLoop& main();

    void post(std::function<void()> work);

    // Runs `work` after `delay` (and then every `delay` when repeating) on this loop.
    TimerId addTimer(Clock::Duration delay, TimerRepeat repeat, std::function<void()> work);
    // Stops a timer; a no-op for an unknown or already fired single-shot timer.
    void cancelTimer(TimerId id);

    // Runs posted work and timers until stop(); must be called on the loop's thread.
    void run();
    // Ends run() after the work in hand; safe from any thread.
    void stop();
    // Runs everything posted so far and every timer due at clock().now(), without waiting.
    // Returns the number of work items and timers run.
    std::size_t runUntilIdle();

    // For tests on a VirtualClock (the loop's clock): moves the clock forward by `by`,
    // stopping at each timer's due time to run it, so every timer fires at its own time.
    void advance(VirtualClock& clock, Clock::Duration by);

    bool isRunning() const;
    bool isCurrentThread() const;
    const Clock& clock() const { return *clock_; }
    std::shared_ptr<Clock> sharedClock() const { return clock_; }

    // Replaces the clock of the loop (tests give the main loop a VirtualClock).
    void setClock(std::shared_ptr<Clock> clock);

private:
    struct Timer {
        Clock::TimePoint due;
        Clock::Duration interval;
        TimerRepeat repeat;
        std::function<void()> work;
    };

    RunLoop(std::shared_ptr<Clock> clock, std::thread::id owner);
    bool fireTimer(TimerId id);

    std::shared_ptr<Clock> clock_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    bool running_ = false;
    bool stopRequested_ = false;
};

// True on the thread that runs the process main loop.
bool isMainThread();

// Runs `work` on the main loop: at once when already on the main thread, else posted.
void runOnMain(std::function<void()> work);

}  // namespace simkit
