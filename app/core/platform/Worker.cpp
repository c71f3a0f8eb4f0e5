/*
 * Runs jobs on threads that all share one loop and one mutex, with a queue each for short and long
 * jobs.
 */
#include "core/platform/Worker.h"

namespace varnel {

ThreadWorker::ThreadWorker(unsigned threads) {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { loop(short_); });
}

ThreadWorker::~ThreadWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    short_.wake.notify_all();
    long_.wake.notify_all();
    // Long threads are added under the lock only; none is added once stopping.
    for (auto& thread : threads_) thread.join();
}

void ThreadWorker::run(Task job) {
    {
        std::lock_guard lock(mutex_);
        short_.jobs.push_back(std::move(job));
    }
    short_.wake.notify_one();
}

void ThreadWorker::runLong(Task job) {
    std::lock_guard lock(mutex_);
    long_.jobs.push_back(std::move(job));
    // A woken thread counts as idle until it gets the lock, so idle threads are weighed against
    // all queued jobs: one idle and two queued means a new thread.
    if (long_.idle >= long_.jobs.size()) {
        long_.wake.notify_one();
    } else if (!stopping_) {
        threads_.emplace_back([this] { loop(long_); });
    }
}

void ThreadWorker::loop(Queue& queue) {
    while (true) {
        Task job;
        {
            std::unique_lock lock(mutex_);
            ++queue.idle;
            queue.wake.wait(lock, [&] { return stopping_ || !queue.jobs.empty(); });
            --queue.idle;
            // An empty queue here means stopping; jobs still queued are run first.
            if (queue.jobs.empty()) return;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        // Run without the lock, so jobs run side by side and may queue others.
        job();
    }
}

}  // namespace varnel
