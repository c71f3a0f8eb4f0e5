/*
 * Queued tasks and timers run on the thread that drives the loop, while other threads may add or
 * cancel work under one mutex. Posted tasks go before due timers, and the lock is released around
 * each call, so a task can itself post or cancel.
 */
#include "core/tools/LoopExecutor.h"

namespace varnel {

void LoopExecutor::post(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_all();
}

TimerId LoopExecutor::postDelayed(Duration delay, Task task) {
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    timers_.emplace(id, Timer{Clock::now() + delay, Duration{0}, std::move(task)});
    wake_.notify_all();
    return id;
}

TimerId LoopExecutor::startRepeating(Duration interval, Task task) {
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    timers_.emplace(id, Timer{Clock::now() + interval, interval, std::move(task)});
    wake_.notify_all();
    return id;
}

void LoopExecutor::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool LoopExecutor::runOne(std::unique_lock<std::mutex>& lock) {
    Task task;
    if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
    } else {
        auto due = timers_.end();
        // Picks the timer that is longest overdue; on a tie the strict comparison keeps the lower
        // id.
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= Clock::now() && (due == timers_.end() || it->second.due < due->second.due)) due = it;
        if (due == timers_.end()) return false;
        // Copied, since a repeating timer needs its task again and the task may cancel its own
        // entry while running.
        task = due->second.task;
        // Counts from the planned time, so lateness does not add up: due at 1000 with interval 100
        // and run at 1030, it is next due at 1100.
        if (due->second.interval.count() > 0)
            due->second.due += due->second.interval;
        else
            timers_.erase(due);
    }
    lock.unlock();
    task();
    lock.lock();
    return true;
}

void LoopExecutor::runUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    while (true) {
        lock.unlock();
        if (done()) return;
        lock.lock();
        if (runOne(lock)) continue;
        // An idle loop still asks `done` again after at most about a second.
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& [id, timer] : timers_) next = std::min(next, timer.due);
        wake_.wait_until(lock, next, [&] { return !tasks_.empty(); });
    }
}

// A non-empty queue makes `runOne` take a task, so no timer runs here.
void LoopExecutor::runPosted() {
    std::unique_lock lock(mutex_);
    while (!tasks_.empty()) runOne(lock);
}

}  // namespace varnel
