#include "simkit/RunLoop.h"

#include <algorithm>
#include <vector>

namespace simkit {
namespace {

// Initialised while simkit loads, which happens on the process main thread (linked or preloaded).
const std::thread::id kProcessMainThread = std::this_thread::get_id();

}  // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : RunLoop(std::move(clock), std::this_thread::get_id())
{
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock, std::thread::id owner)
    : clock_(std::move(clock))
    , owner_(owner)
{
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main()
{
    // Never destroyed: work may still be posted from other threads while the process exits.
    static RunLoop* loop = new RunLoop(SystemClock::create(), kProcessMainThread);
    return *loop;
}

void RunLoop::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

TimerId RunLoop::addTimer(Clock::Duration delay, TimerRepeat repeat, std::function<void()> work)
{
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimerId_++;
        timers_.emplace(id, Timer {clock_->now() + delay, delay, repeat, std::move(work)});
    }
    wake_.notify_one();
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::fireTimer(TimerId id)
{
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(id);
        auto now = clock_->now();
        if (it == timers_.end() || it->second.due > now)
            return false;  // cancelled by an earlier timer of the same pass
        if (it->second.repeat == TimerRepeat::Repeating) {
            work = it->second.work;
            // A late loop fires once and catches up, rather than firing a burst.
            it->second.due = std::max(it->second.due + it->second.interval, now + Clock::Duration(1));
        } else {
            work = std::move(it->second.work);
            timers_.erase(it);
        }
    }
    work();
    return true;
}

std::size_t RunLoop::runUntilIdle()
{
    std::size_t ran = 0;
    // Work posted while draining runs in the same pass.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                break;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        ++ran;
    }
    // Each timer due now fires once per pass, earliest first.
    std::vector<std::pair<Clock::TimePoint, TimerId>> due;
    {
        std::lock_guard lock(mutex_);
        auto now = clock_->now();
        for (auto& [id, timer] : timers_)
            if (timer.due <= now)
                due.emplace_back(timer.due, id);
    }
    std::sort(due.begin(), due.end());
    for (auto& [when, id] : due)
        ran += fireTimer(id) ? 1 : 0;
    return ran;
}

void RunLoop::advance(VirtualClock& clock, Clock::Duration by)
{
    auto target = clock.now() + by;
    for (;;) {
        runUntilIdle();
        auto next = Clock::TimePoint::max();
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, timer] : timers_)
                next = std::min(next, timer.due);
        }
        if (next > target)
            break;
        clock.advanceTo(next);
    }
    clock.advanceTo(target);
    runUntilIdle();
}

void RunLoop::run()
{
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        stopRequested_ = false;
    }
    for (;;) {
        runUntilIdle();
        std::unique_lock lock(mutex_);
        if (stopRequested_)
            break;
        if (!queue_.empty())
            continue;
        auto next = Clock::TimePoint::max();
        for (auto& [id, timer] : timers_)
            next = std::min(next, timer.due);
        if (next == Clock::TimePoint::max()) {
            wake_.wait(lock, [&] { return stopRequested_ || !queue_.empty() || !timers_.empty(); });
        } else {
            auto wait = next - clock_->now();
            // A virtual clock moves by hand: look again soon rather than sleeping its delta.
            wake_.wait_for(lock, std::min<Clock::Duration>(wait, std::chrono::milliseconds(50)),
                [&] { return stopRequested_ || !queue_.empty(); });
        }
        if (stopRequested_)
            break;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

void RunLoop::stop()
{
    // Notified under the lock: the loop's thread may return from run() and destroy the loop
    // as soon as it sees the request, so nothing may touch the loop after the unlock.
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

bool RunLoop::isRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

bool RunLoop::isCurrentThread() const
{
    return std::this_thread::get_id() == owner_;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

bool isMainThread()
{
    return std::this_thread::get_id() == kProcessMainThread;
}

void runOnMain(std::function<void()> work)
{
    if (isMainThread())
        work();
    else
        RunLoop::main().post(std::move(work));
}

}  // namespace simkit
