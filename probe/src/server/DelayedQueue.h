#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <sys/timerfd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tessik::probe {

// Runs work on the thread of `io` a fixed delay after it is posted, from any thread, without
// waking that thread now: a kernel timer wakes it then. Work posted until that wake runs in
// it too, in the order posted.
//
// The bookkeeping of a captured request goes this way: the thread that told the app its
// answer goes back to sleep at once. The app's thread it woke may be queued on the same
// processor, and waited for the probe's work there (about 45 us a request with a client).
class DelayedQueue {
public:
    DelayedQueue(boost::asio::io_context& io, std::chrono::microseconds delay);
    ~DelayedQueue();
    DelayedQueue(const DelayedQueue&) = delete;
    DelayedQueue& operator=(const DelayedQueue&) = delete;

    void post(std::function<void()> work);

private:
    void arm();
    void waitForTimer();
    void runPosted();

    boost::asio::io_context& io_;
    // The timer's setting: once, the delay from when it is set.
    itimerspec delay_{};
    std::optional<boost::asio::posix::stream_descriptor> timer_;
    // False when the system gave no timer, or it failed: posted work then wakes the thread at once.
    std::atomic<bool> timerWorks_{false};
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    // A wake is on its way for what is posted (guarded by mutex_).
    bool armed_ = false;
};

}  // namespace tessik::probe
