/*
 * Gathers work posted from several threads and runs it in batches on the I/O context when a kernel
 * timer fires. The first post of a batch arms the timer and later ones join it; the wake takes the
 * whole list and then waits for the next expiry. Without a working timer, a batch is posted
 * straight to the context.
 */
#include "server/DelayedQueue.h"

#include <boost/asio/post.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tessik::probe {

namespace asio = boost::asio;

DelayedQueue::DelayedQueue(asio::io_context& io, std::chrono::microseconds delay) : io_(io) {
    // A zero time would disarm the timer.
    auto nanoseconds = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count());
    delay_.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    delay_.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0) return;
    timer_.emplace(io_, timer);
    timerWorks_.store(true);
    asio::post(io_, [this] { waitForTimer(); });
}

DelayedQueue::~DelayedQueue() = default;

void DelayedQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
        if (std::exchange(armed_, true)) return;
    }
    arm();
}

void DelayedQueue::arm() {
    // The fallback must still schedule a run: the armed flag is already set, so later posts would
    // not do it.
    if (!timerWorks_.load() || ::timerfd_settime(timer_->native_handle(), 0, &delay_, nullptr) != 0)
        asio::post(io_, [this] { runPosted(); });
}

void DelayedQueue::waitForTimer() {
    timer_->async_wait(asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
        if (error == asio::error::operation_aborted) return;
        if (error) {
            timerWorks_.store(false);
            return runPosted();
        }
        std::uint64_t expirations = 0;
        // Reading clears the expiry; otherwise the descriptor would stay readable and the next
        // wait would end at once.
        while (::read(timer_->native_handle(), &expirations, sizeof expirations) > 0) {}
        runPosted();
        waitForTimer();
    });
}

void DelayedQueue::runPosted() {
    std::vector<std::function<void()>> posted;
    {
        // The flag is cleared under the same lock as the swap, so a later post arms a new wake.
        // The work runs unlocked and may itself post.
        std::lock_guard lock(mutex_);
        posted.swap(posted_);
        armed_ = false;
    }
    for (auto& work : posted) work();
}

}  // namespace tessik::probe
