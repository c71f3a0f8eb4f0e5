#include "core/platform/BatchedHandOver.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/ShellQuote.h"
#include "core/platform/Signal.h"
#include "core/platform/TrailingTimer.h"
#include "common/Text.h"
#include "core/platform/Worker.h"
#include "core/setup/SetupService.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/StreamWrites.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutorTest, RunsPostedTasksInOrderAndTimersByTheFakeClock) {
    ManualExecutor executor;
    std::vector<std::string> ran;
    executor.post([&] { ran.push_back("first"); });
    executor.postDelayed(100ms, [&] { ran.push_back("delayed"); });
    auto repeating = executor.startRepeating(40ms, [&] { ran.push_back("tick"); });
    auto cancelled = executor.postDelayed(50ms, [&] { ran.push_back("cancelled"); });
    executor.post([&] { ran.push_back("second"); });
    executor.cancel(cancelled);

    executor.runPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    executor.advance(100ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "tick", "tick", "delayed"}));
    executor.cancel(repeating);
    executor.advance(1s);
    EXPECT_EQ(ran.size(), 5u);
    EXPECT_EQ(executor.now().time_since_epoch(), 1100ms);
}

TEST(WorkerTest, ResultsComeBackThroughTheExecutor) {
    ManualExecutor executor;
    ThreadWorker worker(2);
    std::thread::id workThread;
    std::optional<int> delivered;
    runInBackground(worker, executor, [&] {
        workThread = std::this_thread::get_id();
        return 42;
    }, [&](int value) { delivered = value; });
    ASSERT_TRUE(executor.waitForPosted(5s));
    EXPECT_FALSE(delivered) << "nothing arrives before the executor runs it";
    executor.runPending();
    EXPECT_EQ(delivered, 42);
    EXPECT_NE(workThread, std::this_thread::get_id());
}

// Mended: the one pool of four served runs, fixes and installs too, so four slow jobs held
// up every check and poll. Long jobs get threads of their own, reused once idle.
TEST(WorkerTest, ShortJobsRunWhileLongJobsHoldTheirThreads) {
    ManualExecutor executor;
    ThreadWorker worker(4);
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool release = false;
    auto hold = [&] {
        std::unique_lock lock(mutex);
        ++holding;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        --holding;
        changed.notify_all();
    };
    for (int i = 0; i < 6; ++i) worker.runLong(hold);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return holding == 6; })) << "every long job has a thread";
    }
    std::optional<int> answered;
    runInBackground(worker, executor, [] { return 7; }, [&](int value) { answered = value; });
    ASSERT_TRUE(executor.waitForPosted(10s)) << "a check answers while six long jobs run";
    executor.runPending();
    EXPECT_EQ(answered, 7);
    {
        std::unique_lock lock(mutex);
        release = true;
        changed.notify_all();
        changed.wait(lock, [&] { return holding == 0; });
    }
    bool lengthyRan = false;
    runInBackground(worker, executor, [] {}, [&] { lengthyRan = true; }, JobKind::lengthy);
    ASSERT_TRUE(executor.waitForPosted(10s));
    executor.runPending();
    EXPECT_TRUE(lengthyRan);
}

// Sent from another thread, values reach the executor in a few tasks, in order, and a task
// posted after a send runs after the batch holding it.
TEST(BatchedHandOverTest, ValuesSentBeforeTheTaskRunsArriveAsOneBatchInOrder) {
    ManualExecutor executor;
    std::vector<std::vector<int>> batches;
    auto send = batchedHandOver<int>(executor, [&](std::vector<int>& batch) { batches.push_back(batch); });
    std::thread sender([&] {
        for (int i = 0; i < 1000; ++i) send(i);
        executor.post([&] { batches.push_back({-1}); });
    });
    sender.join();
    EXPECT_EQ(executor.pendingCount(), 2u) << "one task per batch, not per value";
    executor.runPending();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 1000u);
    EXPECT_EQ(batches[0].front(), 0);
    EXPECT_EQ(batches[0].back(), 999);
    EXPECT_EQ(batches[1], std::vector<int>{-1});
    send(1000);  // after the hand-over: a new batch
    executor.runPending();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2], std::vector<int>{1000});
}

// A later batch fills the storage of one received before, emptied: none of its old values
// come again.
TEST(BatchedHandOverTest, LaterBatchesReuseAReceivedBatchsStorage) {
    ManualExecutor executor;
    std::vector<std::vector<int>> batches;
    std::vector<const int*> storage;
    auto send = batchedHandOver<int>(executor, [&](std::vector<int>& batch) {
        batches.push_back(batch);
        storage.push_back(batch.data());
    });
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) send(round * 100 + i);
        executor.runPending();
    }
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(storage[2], storage[0]);
    EXPECT_EQ(batches[2].size(), 100u);
    EXPECT_EQ(batches[2].front(), 200);
    EXPECT_EQ(batches[2].back(), 299);
}

TEST(TrailingTimerTest, RunsItsDelayAfterTheLatestRestartWithOneTimerAtATime) {
    ManualExecutor executor;
    int ran = 0;
    TrailingTimer timer(executor, 600ms, [&] { ++ran; });
    timer.restart();
    for (int i = 0; i < 4; ++i) {
        executor.advance(100ms);
        timer.restart();
    }
    EXPECT_EQ(executor.timerCount(), 1u);
    executor.advance(599ms);
    EXPECT_EQ(ran, 0) << "600 ms from the latest restart, not the first";
    executor.advance(1ms);
    EXPECT_EQ(ran, 1);
    executor.advance(2s);
    EXPECT_EQ(ran, 1);
    timer.restart();
    {
        TrailingTimer gone(executor, 10ms, [&] { ran += 100; });
        gone.restart();
    }
    executor.advance(1s);
    EXPECT_EQ(ran, 2) << "a timer destroyed never runs";
}

TEST(SignalTest, TellsObserversUntilTheyDisconnect) {
    Signal<int> signal;
    std::vector<int> seen;
    auto connection = signal.connect([&](int value) { seen.push_back(value); });
    signal.emit(1);
    signal.disconnect(connection);
    signal.emit(2);
    EXPECT_EQ(seen, std::vector<int>{1});
}

// The scoped form ends its connection when it ends, is reset or is assigned over, once;
// a moved-from holder ends nothing.
TEST(SignalTest, AScopedConnectionEndsWithItsHolder) {
    Signal<int> signal;
    std::vector<int> seen;
    {
        ScopedConnection connection(signal, [&](int value) { seen.push_back(value); });
        signal.emit(1);
    }
    signal.emit(2);
    EXPECT_EQ(seen, std::vector<int>{1});

    ScopedConnection first(signal, [&](int value) { seen.push_back(10 + value); });
    ScopedConnection moved(std::move(first));
    EXPECT_FALSE(first.connected());
    first.reset();
    signal.emit(3);
    moved = ScopedConnection(signal, [&](int value) { seen.push_back(20 + value); });
    signal.emit(4);
    moved.reset();
    moved.reset();
    signal.emit(5);
    EXPECT_EQ(seen, (std::vector<int>{1, 13, 24}));
}

// Two requests overlap and answer out of order: only the newest one's answer counts, and
// after a reset none does.
TEST(GenerationTest, OnlyTheNewestTicketsAnswerCounts) {
    Generation generation;
    auto first = generation.next();
    auto second = generation.next();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));
    EXPECT_EQ(generation.current(), second);
    generation.invalidate();
    EXPECT_FALSE(generation.isCurrent(second));
    EXPECT_FALSE(generation.isCurrent(first));
}

// A callback set off by an owner may run after the owner ends, while it is torn down or
// long after: its guard reads ended from the owner's first teardown step on.
TEST(LifetimeTest, AGuardReadsEndedOnceItsOwnerEnds) {
    std::optional<Lifetime::Guard> kept;
    {
        Lifetime lifetime;
        auto guard = lifetime.guard();
        kept = lifetime.guard();
        EXPECT_TRUE(guard);
        lifetime.end();
        EXPECT_FALSE(guard);
    }
    EXPECT_FALSE(*kept);
    Lifetime::Guard outlived = [] {
        Lifetime lifetime;
        return lifetime.guard();
    }();
    EXPECT_FALSE(outlived);
}

// Mended: lines printed from two threads at once were streamed in pieces and cut into each
// other ("...(xdg-mime)[Varnel] TessikMCP server started (PID " then the newline). A line now
// reaches the stream as one write.
TEST(ConsoleLineTest, ALineReachesTheStreamInOneWrite) {
    testing::StreamWrites out;
    printLine(out, "[Varnel] TessikMCP server started (PID ", 4242, ") on port ", 8686);
    EXPECT_EQ(out.writes(), (std::vector<std::string>{"[Varnel] TessikMCP server started (PID 4242) on port 8686\n"}));
}

TEST(ShellQuoteTest, HostileTextReachesTheCommandAsOneWord) {
    const std::string values[] = {"plain", "a b", "semi;colon", "it's", "'", "$(touch pwned)", "`id`", "a\nb",
                                  "back\\slash", "*", "--flag", ""};
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SetupService::shell("printf '%s|' " + shq(value) + " " + shq(value)), value + "|" + value + "|");
    }
}

TEST(ValidatorsTest, AcceptOnlyWellFormedIdentifiers) {
    struct Case {
        bool (*check)(std::string_view);
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {isValidUdid, "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D", true},
        {isValidUdid, "00008030-001A2D3C0E68802E", true},
        {isValidUdid, "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5", false},
        {isValidUdid, "booted; rm -rf ~", false},
        {isValidUdid, "", false},
        {isValidBundleId, "com.tessik.SampleShop", true},
        {isValidBundleId, "com.example.my-app", true},
        {isValidBundleId, "com.example app", false},
        {isValidBundleId, "com.x';id;'", false},
        {isValidBundleId, ".hidden", false},
        {isValidPackageName, "com.example.app_2", true},
        {isValidPackageName, "app", false},
        {isValidPackageName, "com..app", false},
        {isValidPackageName, "com.1app", false},
        {isValidPackageName, "com.app;reboot", false},
        {isValidSerial, "emulator-5554", true},
        {isValidSerial, "192.168.1.2:5555", true},
        {isValidSerial, "R58M12ABCDE", true},
        {isValidSerial, "-s", false},
        {isValidSerial, "emu 5554", false},
        {isValidSerial, "emu$(id)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.check(c.text), c.valid);
    }
}

}  // namespace
}  // namespace varnel
