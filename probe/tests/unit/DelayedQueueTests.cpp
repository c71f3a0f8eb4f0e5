#include "server/DelayedQueue.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tessik::probe {
namespace {

using namespace std::chrono_literals;

// A queue over an I/O thread of its own; the thread stops before the queue goes.
class QueueOnThread {
public:
    explicit QueueOnThread(std::chrono::microseconds delay) : queue_(std::make_unique<DelayedQueue>(io_, delay)) {}
    ~QueueOnThread() {
        guard_.reset();
        io_.stop();
        thread_.join();
        queue_.reset();
    }

    DelayedQueue& queue() { return *queue_; }
    std::thread::id ioThread() const { return thread_.get_id(); }
    // Runs `work` on the I/O thread now and waits for it.
    void runNow(std::function<void()> work) {
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_{
        boost::asio::make_work_guard(io_)};
    std::unique_ptr<DelayedQueue> queue_;
    std::thread thread_{[this] { io_.run(); }};
};

// What ran, by poster, in the order it ran.
struct Ran {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::vector<int>> byPoster;
    std::vector<std::thread::id> threads;
    std::size_t count = 0;

    void add(int poster, int n) {
        std::lock_guard lock(mutex);
        byPoster[poster].push_back(n);
        threads.push_back(std::this_thread::get_id());
        ++count;
        changed.notify_all();
    }
    bool awaitCount(std::size_t wanted) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return count >= wanted; });
    }
};

TEST(DelayedQueue, WorkPostedFromManyThreadsAllRunsOnTheIoThreadInOrder) {
    QueueOnThread on(100us);
    Ran ran;
    constexpr int kPosters = 8;
    constexpr int kEach = 300;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int n = 0; n < kEach; ++n) {
                on.queue().post([&ran, p, n] { ran.add(p, n); });
                if (n % 50 == 0) std::this_thread::sleep_for(200us);  // some land while a run is under way
            }
        });
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(ran.awaitCount(kPosters * kEach)) << "work lost: " << ran.count << " ran";

    std::lock_guard lock(ran.mutex);
    EXPECT_EQ(ran.count, std::size_t{kPosters * kEach});
    for (const auto& [poster, order] : ran.byPoster) {
        ASSERT_EQ(order.size(), std::size_t{kEach}) << poster;
        for (int n = 0; n < kEach; ++n) ASSERT_EQ(order[static_cast<std::size_t>(n)], n) << poster;
    }
    for (auto thread : ran.threads) ASSERT_EQ(thread, on.ioThread());
}

TEST(DelayedQueue, WorkPostedByWorkRunsInALaterWake) {
    QueueOnThread on(100us);
    Ran ran;
    on.queue().post([&] {
        ran.add(0, 0);
        on.queue().post([&] { ran.add(0, 1); });
    });
    ASSERT_TRUE(ran.awaitCount(2));
    std::lock_guard lock(ran.mutex);
    EXPECT_EQ(ran.byPoster[0], (std::vector<int>{0, 1}));
}

// The point of the queue: posting does not wake the thread; its timer does, later. The
// thread woken for other work meanwhile leaves the posted work be.
TEST(DelayedQueue, PostedWorkWaitsForItsTimerNotForTheThreadsNextWake) {
    QueueOnThread on(std::chrono::minutes(10));
    std::atomic<bool> ran = false;
    on.queue().post([&] { ran = true; });
    on.runNow([] {});
    on.runNow([] {});
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tessik::probe
