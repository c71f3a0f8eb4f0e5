#pragma once

// Work that must not run on the main thread (outside commands, file scans, network).
// A job runs on a worker; its result comes back to the executor with `runInBackground`.
// The application uses ThreadWorker; tests use ManualWorker (varnel/testing/ManualWorker.h) and run the jobs
// when they choose.

#include "core/platform/Executor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace varnel {

class Worker {
public:
    virtual ~Worker() = default;
    // Runs `job` off the caller's thread, some time later. Safe from any thread.
    virtual void run(Task job) = 0;
    // The same for a job that may take minutes (an agent run, a fix, an install, a wait for
    // the user's answer): it never holds up the short jobs (checks, polls, file writes).
    virtual void runLong(Task job) { run(std::move(job)); }
};

// How long a job may take: `lengthy` jobs (minutes) go to Worker::runLong.
enum class JobKind { quick, lengthy };

// Runs `work` on `worker` and hands its result to `deliver` on `executor`.
template <typename Work, typename Deliver>
void runInBackground(Worker& worker, Executor& executor, Work work, Deliver deliver, JobKind kind = JobKind::quick) {
    Task job = [&executor, work = std::move(work), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            executor.post(std::move(deliver));
        } else {
            executor.post([deliver = std::move(deliver), result = work()]() mutable { deliver(std::move(result)); });
        }
    };
    if (kind == JobKind::lengthy)
        worker.runLong(std::move(job));
    else
        worker.run(std::move(job));
}

// A small pool of threads for short jobs; each long job gets a thread of its own (one left
// idle by an earlier long job, or a new one). The destructor finishes the queued jobs and
// joins.
class ThreadWorker final : public Worker {
public:
    explicit ThreadWorker(unsigned threads = 4);
    ~ThreadWorker() override;
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    void run(Task job) override;
    void runLong(Task job) override;

private:
    struct Queue {
        std::condition_variable wake;
        std::deque<Task> jobs;
        std::size_t idle = 0;
    };
    void loop(Queue& queue);

    std::mutex mutex_;
    Queue short_;
    Queue long_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace varnel
