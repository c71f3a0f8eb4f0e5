#pragma once

// A worker for tests: jobs wait until the test runs them, on the test's thread.

#include "core/platform/Worker.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace varnel {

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
