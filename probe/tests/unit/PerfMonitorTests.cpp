/*
 * Drives the performance monitor with made-up frame times and memory readings. Ticks, in seconds,
 * set the current frame rate, sample() stores that rate with the memory, and snapshot() reads
 * memory afresh but takes peak and average from the stored samples.
 */
#include "perf/ProbePerfMonitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessik::probe {
namespace {

// The opening frame is not counted: frames at 1.0, 1.4 and 2.5 give two frames over 1.5 seconds.
TEST(ProbePerfMonitor, CountsFramesPerWindow) {
    struct Case {
        const char* name;
        std::vector<double> frames;
        double fps;
    } const kCases[] = {
        {"no frames", {}, 0},
        {"first frame only opens the window", {10.0}, 0},
        {"window still open", {10.0, 10.5}, 0},
        {"three frames over one second", {10.0, 10.5, 11.0}, 2},
        {"sixty frames over one second", [] { std::vector<double> f; for (int i = 0; i <= 60; ++i) f.push_back(5.0 + i / 60.0); return f; }(), 60},
        {"closes on the first frame past a second", {1.0, 1.4, 2.5}, 2 / 1.5},
        {"next window starts at the closing frame", {1.0, 2.0, 2.25, 2.5, 3.0}, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ProbePerfMonitor monitor([] { return std::optional<std::uint64_t>(0); });
        for (double t : c.frames) monitor.tick(t);
        EXPECT_NEAR(monitor.currentFPS(), c.fps, 1e-9);
    }
}

TEST(ProbePerfMonitor, SamplesIntoAWindowOfSixty) {
    std::uint64_t memory = 0;
    ProbePerfMonitor monitor([&] { return std::optional<std::uint64_t>(memory); });

    auto empty = monitor.snapshot();
    // The reader sees this variable by reference; 157,286,400 / 1,048,576 is 150 MiB.
    memory = 157'286'400;
    empty = monitor.snapshot();
    EXPECT_EQ(empty.avgFPS, 0);
    EXPECT_EQ(empty.peakMemoryMB, 0);
    EXPECT_DOUBLE_EQ(empty.memoryMB, 150.0);

    // Sample n has fps n and memory n MiB; the first is the largest so its loss shows.
    for (int n = 1; n <= 61; ++n) {
        monitor.tick(n);  // one frame per second: every tick after the first closes a window of 1 fps
        // The 61st sample pushes out the first, so the peak is 61, not 1000. The first also had 0
        // fps, so the average becomes exactly 1.
        memory = static_cast<std::uint64_t>(n == 1 ? 1000 : n) * 1'048'576;
        monitor.sample(Date::now());
    }
    ASSERT_EQ(monitor.samples().size(), 60u);
    memory = 5 * 1'048'576;
    auto snapshot = monitor.snapshot();
    EXPECT_DOUBLE_EQ(snapshot.peakMemoryMB, 61.0);
    EXPECT_DOUBLE_EQ(snapshot.memoryMB, 5.0);
    EXPECT_DOUBLE_EQ(snapshot.fps, 1.0);
    EXPECT_DOUBLE_EQ(snapshot.avgFPS, 1.0);
}

TEST(ProbePerfMonitor, UnreadableMemoryReadsAsZero) {
    // A reader without a value counts as 0.
    ProbePerfMonitor monitor([] { return std::optional<std::uint64_t>(); });
    monitor.sample(Date::now());
    EXPECT_EQ(monitor.samples().front().memoryMB, 0);
    EXPECT_EQ(monitor.snapshot().memoryMB, 0);
}

TEST(ProbePerfMonitor, SecondInstallAddsNoSecondTimer) {
    auto clock = simkit::VirtualClock::create();
    simkit::RunLoop loop(clock);
    ProbePerfMonitor monitor([] { return std::optional<std::uint64_t>(1'048'576); });
    monitor.install(loop);
    // A second timer would double the samples to six.
    monitor.install(loop);
    for (int step = 0; step < 300; ++step) {
        // Virtual time: 300 steps of 10 ms make three seconds without waiting.
        clock->advance(std::chrono::milliseconds(10));
        loop.runUntilIdle();
    }
    // Three seconds of a 60 Hz refresh: 60 fps and one sample a second.
    EXPECT_EQ(monitor.samples().size(), 3u);
    EXPECT_NEAR(monitor.currentFPS(), 60.0, 1.0);
    EXPECT_TRUE(residentMemoryBytes().has_value());
}

}  // namespace
}  // namespace tessik::probe
