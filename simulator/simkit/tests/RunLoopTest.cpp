/*
 * Checks a run loop that runs posted work and timers on its thread. The timer tests use a virtual
 * clock, which stands still until it is advanced, so their results are exact and need no sleeping;
 * runUntilIdle then runs what is due and returns. The tests that call run() use a second thread
 * and end the loop with stop().
 */
#include "simkit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace simkit {
namespace {

TEST(RunLoopTest, WorkPostedFromOtherThreadsBeforeTheLoopRunsRunsInOrder)
{
    RunLoop loop(VirtualClock::create());
    std::vector<int> seen;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            loop.post([&seen, i] { seen.push_back(i); });
    }).join();
    // The posting thread has been joined, so all three items are queued, yet posting alone runs
    // nothing.
    EXPECT_TRUE(seen.empty());
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<int> {0, 1, 2}));
}

TEST(RunLoopTest, TimersFollowTheVirtualClock)
{
    auto clock = VirtualClock::create();
    RunLoop loop(clock);
    int once = 0, repeated = 0;
    loop.addTimer(100ms, TimerRepeat::Once, [&] { ++once; });
    auto repeating = loop.addTimer(10ms, TimerRepeat::Repeating, [&] { ++repeated; });

    loop.runUntilIdle();
    EXPECT_EQ(once + repeated, 0);
    // Ten steps of 10 ms reach 100 ms: the repeating timer fires in each step, the single one in
    // the last.
    for (int step = 0; step < 10; ++step) {
        clock->advance(10ms);
        loop.runUntilIdle();
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 10);

    loop.cancelTimer(repeating);
    // Long enough for the cancelled timer to fire again if it were still in the loop.
    clock->advance(1s);
    loop.runUntilIdle();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 10);
}

TEST(RunLoopTest, ALateRepeatingTimerFiresOncePerPass)
{
    auto clock = VirtualClock::create();
    RunLoop loop(clock);
    int fired = 0;
    loop.addTimer(1ms, TimerRepeat::Repeating, [&] { ++fired; });
    // A thousand periods pass in one jump, but the missed firings aren't made up.
    clock->advance(1s);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopTest, AdvancingAVirtualClockFiresEachTimerAtItsOwnTime)
{
    auto clock = VirtualClock::create();
    RunLoop loop(clock);
    std::vector<std::pair<std::string, double>> fired;
    auto at = [&](std::string name) { return [&fired, name, clock] { fired.emplace_back(name, clock->seconds()); }; };
    loop.addTimer(3s, TimerRepeat::Once, at("fade"));
    loop.addTimer(500ms, TimerRepeat::Once, [&, at] {
        at("hide")();
        // A timer added while advancing still fires within the same advance.
        loop.addTimer(300ms, TimerRepeat::Once, at("after hide"));
    });
    loop.addTimer(1s, TimerRepeat::Repeating, at("tick"));

    // Each timer sees the clock at its own due time: "hide" at 0.5 adds one for 0.5 + 0.3 = 0.8,
    // and "fade", due at 3.0, is still pending when the clock ends at 2.5.
    loop.advance(*clock, 2500ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, double>> {
                         {"hide", 0.5}, {"after hide", 0.8}, {"tick", 1.0}, {"tick", 2.0}}));
    EXPECT_DOUBLE_EQ(clock->seconds(), 2.5);
}

TEST(RunLoopTest, RunEndsOnStopFromAnotherThread)
{
    RunLoop loop;
    std::atomic<bool> ranOnLoop {false};
    std::thread other([&] {
        loop.post([&] { ranOnLoop = loop.isCurrentThread(); });
        // Queued behind the first item, so ranOnLoop is set before the loop stops.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    other.join();
    EXPECT_TRUE(ranOnLoop);
    EXPECT_FALSE(loop.isRunning());
}

// The loop's thread may destroy the loop as soon as run() returns; stop() from another thread
// must be done with the loop by then (a race ThreadSanitizer reports otherwise).
TEST(RunLoopTest, TheLoopsThreadMayDestroyItAsSoonAsRunReturns)
{
    for (int round = 0; round < 100; ++round) {
        std::atomic<RunLoop*> running {nullptr};
        std::thread owner([&] {
            auto loop = std::make_unique<RunLoop>();
            loop->post([&] { running = loop.get(); });
            loop->run();
        });
        RunLoop* loop = nullptr;
        // The pointer is set by work on the loop itself, so stop() isn't called before run() is
        // under way.
        while ((loop = running.load()) == nullptr)
            std::this_thread::yield();
        loop->stop();
        owner.join();
    }
}

TEST(RunLoopTest, TheMainLoopBelongsToTheProcessMainThread)
{
    EXPECT_TRUE(isMainThread());
    EXPECT_TRUE(RunLoop::main().isCurrentThread());
    // Starts as true, so that false can only be the other thread's answer.
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

}  // namespace
}  // namespace simkit
