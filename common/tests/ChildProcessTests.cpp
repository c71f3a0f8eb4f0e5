#include "common/Process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "testing/ProcessWatch.h"
#include "testing/TemporaryDirectory.h"

namespace tessik {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;
using testing::isRunning;
using testing::processEnds;
using testing::readPid;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    auto sink() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

std::unique_ptr<ChildProcess> mustStart(ChildProcessRequest request) {
    auto child = ChildProcess::start(std::move(request));
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().message);
    return child.ok() ? std::move(*child) : nullptr;
}

TEST(ChildProcess, HandsOverOutputLineByLine) {
    struct Case {
        const char* name;
        std::string script;
        bool mergeError;
        std::vector<std::string> expected;
        std::optional<std::string> input = std::nullopt;
    };
    const Case cases[] = {
        {"lines in order, the last one without a line feed", "printf 'one\\ntwo\\n\\nthree'", false, {"one", "two", "", "three"}},
        {"standard error dropped", "echo out; echo err >&2", false, {"out"}},
        {"standard error merged", "echo out; echo err >&2", true, {"out", "err"}},
        {"standard input is the null device", "cat; echo done", false, {"done"}},
        {"given standard input, then its end", "cat; echo done", false, {"first", "second", "done"}, "first\nsecond\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        auto child = mustStart({.arguments = {"/bin/sh", "-c", c.script}, .onOutputLine = lines.sink(),
                                .mergeErrorIntoOutput = c.mergeError, .standardInput = c.input});
        ASSERT_TRUE(child);
        ASSERT_TRUE(child->wait(10s));
        EXPECT_EQ(child->exitStatus(), 0);
        EXPECT_EQ(lines.taken(), c.expected);
    }
}

// The lines of one read, then the mark; the script's second part is written only once the
// first read has been marked, so it comes in a read of its own, and its last line, without
// a line feed, is marked too.
TEST(ChildProcess, MarksTheEndOfEachReadsLinesAndOfTheOutput) {
    TemporaryDirectory dir("child-read-mark");
    auto go = dir.path() / "go";
    Lines events;
    auto mark = events.sink();
    auto script = "printf 'a\\nb\\n'; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; printf 'c'";
    auto child = mustStart({.arguments = {"/bin/sh", "-c", script},
                            .onOutputLine = events.sink(),
                            .afterOutputRead =
                                [&] {
                                    mark("|");
                                    std::ofstream(go) << "";
                                }});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    auto seen = events.taken();
    seen.erase(std::unique(seen.begin(), seen.end(), [](auto& x, auto& y) { return x == "|" && y == "|"; }), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "|", "c", "|"}));
}

TEST(ChildProcess, HandsOverStandardErrorApartFromOutput) {
    Lines output;
    Lines error;
    auto child = mustStart({.arguments = {"/bin/sh", "-c", "echo out1; echo err1 >&2; echo out2; printf err2 >&2; exit 3"},
                            .onOutputLine = output.sink(),
                            .onErrorLine = error.sink()});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    EXPECT_TRUE(child->waitForStreams(5s));
    EXPECT_EQ(child->exitStatus(), 3);
    EXPECT_EQ(output.taken(), (std::vector<std::string>{"out1", "out2"}));
    EXPECT_EQ(error.taken(), (std::vector<std::string>{"err1", "err2"}));
}

TEST(ChildProcess, StandardErrorAloneIsRead) {
    Lines error;
    auto child = mustStart({.arguments = {"/bin/sh", "-c", "echo out; echo err >&2"}, .onErrorLine = error.sink()});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    EXPECT_TRUE(child->waitForStreams(5s));
    EXPECT_EQ(error.taken(), std::vector<std::string>{"err"});
}

TEST(ChildProcess, LinesOfMegabytesArriveWholeWhileStandardErrorFlows) {
    Lines output;
    Lines error;
    // Three lines of 3 MB each with standard error written in between, more than a pipe holds.
    std::string script =
        "for i in 1 2 3; do head -c 3000000 /dev/zero | tr '\\0' a; echo; head -c 200000 /dev/zero | tr '\\0' e >&2; "
        "echo >&2; done";
    auto child = mustStart({.arguments = {"/bin/sh", "-c", script}, .onOutputLine = output.sink(), .onErrorLine = error.sink()});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(30s));
    ASSERT_TRUE(child->waitForStreams(5s));
    auto lines = output.taken();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line, std::string(3'000'000, 'a'));
    EXPECT_EQ(error.taken(), std::vector<std::string>(3, std::string(200'000, 'e')));
}

TEST(ChildProcess, AStreamHeldOpenByALeftoverIsWaitedForBoundedAndThenLeft) {
    TemporaryDirectory folder("child-process");
    auto leftoverPid = folder.path() / "leftover.pid";
    Lines error;
    // The leftover leaves the group and keeps standard error open after the child ends.
    auto child = mustStart({.arguments = {"/bin/sh", "-c",
                                          "echo before >&2; setsid sh -c 'sleep 30' & echo $! > '" +
                                              leftoverPid.string() + "'; exit 0"},
                            .onErrorLine = error.sink()});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    EXPECT_FALSE(child->waitForStreams(200ms));
    child->stopReading();
    EXPECT_EQ(error.taken(), std::vector<std::string>{"before"});
    pid_t leftover = readPid(leftoverPid);
    if (leftover > 0) ::kill(leftover, SIGKILL);
}

// A prompt larger than a pipe holds (a long knowledge base) reaches the child whole.
TEST(ChildProcess, StandardInputLargerThanAPipeArrivesWhole) {
    Lines output;
    auto child = mustStart({.arguments = {"/bin/sh", "-c", "wc -c"},
                            .onOutputLine = output.sink(),
                            .standardInput = std::string(4 << 20, 'x')});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    ASSERT_TRUE(child->waitForStreams(5s));
    auto lines = output.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::stoul(lines[0]), 4u << 20);
}

TEST(ChildProcess, ReportsExitStatusWithoutReadingOutput) {
    auto child = mustStart({.arguments = {"/bin/sh", "-c", "echo ignored; exit 7"}});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->exitStatus(), 7);
    EXPECT_FALSE(child->terminatingSignal());
}

TEST(ChildProcess, UnknownProgramFailsToStart) {
    auto child = ChildProcess::start({.arguments = {"no-such-program-here"}, .environment = {{"PATH", "/nonexistent"}}});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().code, "not-found");
}

TEST(ChildProcess, TerminateEndsTheWholeGroupAndKillsWhatIgnoresTerm) {
    TemporaryDirectory folder("child-process");
    auto grandchildPid = folder.path() / "grandchild.pid";
    auto child = mustStart({.arguments = {"/bin/sh", "-c",
                                          "trap '' TERM; sleep 30 & echo $! > '" + grandchildPid.string() + "'; wait"}});
    ASSERT_TRUE(child);
    pid_t grandchild = readPid(grandchildPid);
    ASSERT_GT(grandchild, 0);
    auto started = std::chrono::steady_clock::now();
    child->terminate(200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->terminatingSignal(), SIGKILL);
    EXPECT_TRUE(processEnds(grandchild));
}

TEST(ChildProcess, DestructionEndsTheChild) {
    Lines lines;
    pid_t pid = 0;
    {
        auto child = mustStart({.arguments = {"/bin/sh", "-c", "echo up; exec sleep 30"}, .onOutputLine = lines.sink()});
        ASSERT_TRUE(child);
        pid = child->pid();
        for (int i = 0; i < 300 && lines.taken().empty(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(child->isRunning());
    }
    EXPECT_FALSE(isRunning(pid));
    EXPECT_EQ(lines.taken(), std::vector<std::string>{"up"});
}

// A process of ours (forked from the test) that starts `request` as a ChildProcess and waits;
// the test kills it with SIGKILL, after `beforeKill`. The child's process id, 0 when it did
// not start.
pid_t childOfAKilledParent(ChildProcessRequest request, const std::function<void()>& beforeKill = {}) {
    int report[2];
    if (::pipe(report) != 0) return 0;
    pid_t parent = ::fork();
    if (parent == 0) {
        auto child = ChildProcess::start(std::move(request));
        pid_t pid = child ? (*child)->pid() : 0;
        (void)!::write(report[1], &pid, sizeof pid);
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t child = 0;
    if (parent < 0 || ::read(report[0], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) child = 0;
    ::close(report[0]);
    if (parent > 0) {
        if (child > 0 && beforeKill) beforeKill();
        ::kill(parent, SIGKILL);
        ::waitpid(parent, nullptr, 0);
    }
    return child;
}

TEST(ChildProcess, EndsWhenItsParentIsKilledUnlessStartedToRunOn) {
    pid_t tied = childOfAKilledParent({.arguments = {"/bin/sleep", "30"}});
    ASSERT_GT(tied, 0);
    EXPECT_TRUE(processEnds(tied, 1s)) << "a child must not outlive the process that started it";

    pid_t apart = childOfAKilledParent({.arguments = {"/bin/sleep", "30"}, .endsWithParent = false});
    ASSERT_GT(apart, 0);
    EXPECT_FALSE(processEnds(apart, 300ms)) << "an emulator the user keeps runs on";
    ::kill(apart, SIGKILL);
}

// Mended: a program not ours (an agent) was tied to us, but what it started was not, and ran
// on after we were killed. With groupEndsWithParent the child's whole group ends with us; the
// guard that does it goes once the child has ended.
TEST(ChildProcess, WhatAForeignChildStartedEndsWithItsKilledParent) {
    TemporaryDirectory folder("child-process");
    auto pidFile = folder.path() / "grandchild.pid";
    std::string script = "sleep 30 & echo $! > '" + pidFile.string() + "'; wait";
    pid_t grandchild = 0;
    pid_t child = childOfAKilledParent({.arguments = {"/bin/sh", "-c", script}, .groupEndsWithParent = true},
                                       [&] { grandchild = readPid(pidFile, 5s); });
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEnds(child, 3s));
    EXPECT_TRUE(processEnds(grandchild, 3s)) << "what the child started outlived the process that started it";
    if (isRunning(grandchild)) ::kill(grandchild, SIGKILL);

    // Ended by itself: the guard goes with it, and nothing of it is left.
    auto guards = [] {
        auto ours = "ps -o args= --ppid " + std::to_string(::getpid()) + " | grep -c '^/bin/sh -c read' || true";
        auto result = runProcess({.arguments = {"/bin/sh", "-c", ours}});
        return result ? std::stoi(result->standardOutput) : -1;
    };
    auto quick = mustStart({.arguments = {"/bin/sh", "-c", "sleep 0.2"}, .groupEndsWithParent = true});
    ASSERT_TRUE(quick);
    EXPECT_EQ(guards(), 1);
    EXPECT_TRUE(quick->wait(5s));
    EXPECT_EQ(guards(), 0);
}

// Mended: what an agent left in its group ran on after a run that ended normally (only a
// stop or our own end ended it). With groupEndsWithChild the rest of the group ends with the
// child; one that ignores SIGTERM gets SIGKILL after the grace. Without it, as before, a
// program the child started runs on.
TEST(ChildProcess, WhatTheChildLeftInItsGroupEndsWithItWhenAsked) {
    struct Case {
        const char* name;
        bool groupEndsWithChild;
        const char* leftover;  // what the child starts in the background and leaves behind
        bool ends;
    };
    const Case cases[] = {
        {"left behind, asked to end", true, "sleep 30", true},
        {"ignoring SIGTERM, asked to end", true, "trap '' TERM; sleep 30", true},
        {"left behind, not asked", false, "sleep 30", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder("child-process");
        auto pidFile = folder.path() / "left.pid";
        std::string script = std::string("/bin/sh -c \"") + c.leftover + "\" & echo $! > '" + pidFile.string() + "'";
        auto child = mustStart({.arguments = {"/bin/sh", "-c", script},
                                .groupEndsWithParent = true,
                                .groupEndsWithChild = c.groupEndsWithChild,
                                .leftoverGrace = 300ms});
        ASSERT_TRUE(child);
        pid_t left = readPid(pidFile, 5s);
        ASSERT_GT(left, 0);
        EXPECT_TRUE(child->wait(5s));
        EXPECT_EQ(child->exitStatus(), 0) << "the child's own end is kept";
        EXPECT_EQ(processEnds(left, 2s), c.ends);
        if (isRunning(left)) ::kill(left, SIGKILL);
    }
}

TEST(ChildProcess, OutlivesTheThreadThatStartedIt) {
    // The parent-death signal follows the starting thread, not the process.
    std::unique_ptr<ChildProcess> child;
    std::thread([&child] { child = mustStart({.arguments = {"/bin/sleep", "30"}}); }).join();
    ASSERT_TRUE(child);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(child->isRunning());
}

TEST(ChildProcess, ASpawnFailureIsReportedAsBefore) {
    // Table: what goes wrong before the program runs, and the error it gives.
    TemporaryDirectory folder("child-process");
    std::ofstream(folder.path() / "not-executable") << "#!/bin/sh\n";
    const std::vector<std::pair<ChildProcessRequest, std::string>> cases = {
        {{.arguments = {"/no/such/program"}}, "not-found"},
        {{.arguments = {(folder.path() / "not-executable").string()}}, "spawn"},
        {{.arguments = {"/bin/true"}, .workingDirectory = folder.path() / "none"}, "spawn"},
    };
    for (const auto& [request, code] : cases) {
        auto child = ChildProcess::start(request);
        ASSERT_FALSE(child.ok()) << request.arguments[0];
        EXPECT_EQ(child.error().code, code) << request.arguments[0];
    }
}

TEST(ChildProcess, DropsLinesPastTheLimitWhole) {
    Lines lines;
    auto child = mustStart({.arguments = {"/bin/sh", "-c", "echo short; head -c 5000 /dev/zero | tr '\\0' x; echo; echo after"},
                            .onOutputLine = lines.sink(),
                            .maxLineBytes = 1000});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait(10s));
    EXPECT_EQ(lines.taken(), (std::vector<std::string>{"short", "after"}));
    EXPECT_EQ(child->droppedLines(), 1u);
}

}  // namespace
}  // namespace tessik
