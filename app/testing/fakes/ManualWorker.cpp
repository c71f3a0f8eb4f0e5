/*
 * Queues jobs under a mutex and runs them in order on the thread calling runPending().
 */
#include "varnel/testing/ManualWorker.h"

namespace varnel {

void ManualWorker::run(Task job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t ManualWorker::runPending() {
    std::size_t ran = 0;
    while (true) {
        Task job;
        {
            // Released before the job runs, since a job that calls run() locks this non-recursive
            // mutex again.
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return ran;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++ran;
    }
}

std::size_t ManualWorker::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace varnel
