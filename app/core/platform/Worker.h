#pragma once

// Work that must not run on the main thread (outside commands, file scans, network).
// A job runs on a worker; its result comes back to the executor with `runInBackground`.
// The application uses ThreadWorker; tests use ManualWorker and run the jobs when they choose.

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
};

// Runs `work` on `worker` and hands its result to `deliver` on `executor`.
template <typename Work, typename Deliver>
void runInBackground(Worker& worker, Executor& executor, Work work, Deliver deliver) {
    worker.run([&executor, work = std::move(work), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            executor.post(std::move(deliver));
        } else {
            executor.post([deliver = std::move(deliver), result = work()]() mutable { deliver(std::move(result)); });
        }
    });
}

// A small pool of threads; the destructor finishes the queued jobs and joins.
class ThreadWorker final : public Worker {
public:
    explicit ThreadWorker(unsigned threads = 4);
    ~ThreadWorker() override;
    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    void run(Task job) override;

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Jobs wait until the test runs them, on the test's thread.
class ManualWorker final : public Worker {
public:
    void run(Task job) override;
    // Runs the queued jobs (also those queued while running); returns how many ran.
    std::size_t runPending();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<Task> jobs_;
};

}  // namespace varnel
