/*
 * Runs real child programs through runProcess, mostly short /bin/sh scripts, and checks how a
 * child is launched, what is reported about it and when its process group is ended. Runs that must
 * start go through mustRun, while tests of refused requests call runProcess directly and read the
 * error. Where a grandchild matters, the script hands over its pid through a file or its output,
 * and the test then looks whether that process is still there.
 */
#include "common/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>
#include "testing/ProcessWatch.h"
#include "testing/TemporaryDirectory.h"

namespace tessik {
namespace {

using testing::processEnds;
using testing::readPid;
using testing::TemporaryDirectory;

using namespace std::chrono_literals;

// A run that could not start is recorded as a failure with its message, and a default result comes
// back, so the calling test carries on with a value it can read.
ProcessResult mustRun(const ProcessRequest& request) {
    auto result = runProcess(request);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? std::move(result).value() : ProcessResult{};
}

std::vector<std::string> shell(std::string script) { return {"/bin/sh", "-c", std::move(script)}; }

TEST(Process, RunsAndReportsTheChild) {
    struct Case {
        const char* name;
        ProcessRequest request;
        // Exactly one of these two is set in each case: `exit 3` gives exit status 3 and no
        // signal, `kill -TERM $$` gives SIGTERM and no exit status.
        std::optional<int> exitStatus;
        std::optional<int> signal;
        std::string output;
        std::string error;
    };
    // printf repeats its format for each argument, so the five arguments come back as five pieces,
    // each closed by a bar; a shell would have run `id` instead. `${HOME-unset}` falls back only
    // when HOME is absent, so a HOME merely set to nothing would print "yes/".
    const Case kCases[] = {
        {"arguments reach the child verbatim, no shell in between",
         {.arguments = {"/usr/bin/printf", "%s|", "; touch canary", "$(id)", "a b", "--x", "`id`"}},
         0, {}, "; touch canary|$(id)|a b|--x|`id`|", ""},
        {"streams kept apart, exit status reported",
         {.arguments = shell("echo out; echo err >&2; exit 3")}, 3, {}, "out\n", "err\n"},
        {"streams merged in order",
         {.arguments = shell("echo one; echo two >&2; echo three"), .errorStream = ErrorStream::MergedIntoOutput},
         0, {}, "one\ntwo\nthree\n", ""},
        {"standard input is empty", {.arguments = {"cat"}}, 0, {}, "", ""},
        {"a signal that ends the child", {.arguments = shell("kill -TERM $$")}, {}, SIGTERM, "", ""},
        {"environment set and removed",
         {.arguments = shell("echo \"$TESSIK_SET/${HOME-unset}\""),
          .environment = {{"TESSIK_SET", "yes"}, {"HOME", std::nullopt}}},
         0, {}, "yes/unset\n", ""},
        {"working directory", {.arguments = {"pwd"}, .workingDirectory = "/usr"}, 0, {}, "/usr\n", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = mustRun(c.request);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.standardOutput, c.output);
        EXPECT_EQ(result.standardError, c.error);
    }
}

TEST(Process, IgnoredSignalsAreBackToTheirDefaultsInTheChild) {
    ::signal(SIGPIPE, SIG_IGN);  // as every server does
    // An ignored signal stays ignored across exec, so unless it is reset before the program
    // starts, grep would inherit the SIG_IGN set above.
    auto result = mustRun({.arguments = {"grep", "SigIgn", "/proc/self/status"}});
    ::signal(SIGPIPE, SIG_DFL);
    // The line is a label, a tab and a hexadecimal mask in which signal n is bit n-1. SIGPIPE is
    // 13 on Linux, so ignoring it would show as 0x1000.
    auto mask = std::stoull(result.standardOutput.substr(result.standardOutput.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << result.standardOutput;
}

TEST(Process, ProgramsAreFoundOnlyOnThePathAndNeverInTheWorkingFolder) {
    TemporaryDirectory dir;
    auto local = dir.path() / "localtool";
    std::ofstream(local) << "#!/bin/sh\necho ran\n";
    std::filesystem::permissions(local, std::filesystem::perms::owner_all);

    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> errorCode;
    };
    // By the usual rule an empty PATH entry, here the one before the colon, stands for the current
    // folder, which is just where localtool lies. The second case shows that the same file does
    // run once its folder is listed, so the first refusal comes from the search.
    const Case kCases[] = {
        {"an empty PATH entry does not mean the working folder", ":/bin", "not-found"},
        {"found in a listed folder", "/nowhere:" + dir.path().string(), std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = runProcess({.arguments = {"localtool"}, .environment = {{"PATH", c.path}}, .workingDirectory = dir.path()});
        if (c.errorCode) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().code, *c.errorCode);
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result->standardOutput, "ran\n");
        }
    }
}

TEST(Process, AMissingProgramIsAnError) {
    auto byPath = runProcess({.arguments = {"/nonexistent/tool"}});
    ASSERT_FALSE(byPath.ok());
    EXPECT_EQ(byPath.error().code, "not-found");
    auto byName = runProcess({.arguments = {"tessik-no-such-tool"}});
    ASSERT_FALSE(byName.ok());
    EXPECT_EQ(byName.error().code, "not-found");
    EXPECT_FALSE(runProcess({.arguments = {}}).ok());
    // The program exists, so the folder is the only thing wrong, and the error has to name it
    // instead of reporting the program as not found.
    auto badFolder = runProcess({.arguments = {"/bin/true"}, .workingDirectory = "/nonexistent/folder"});
    ASSERT_FALSE(badFolder.ok());
    EXPECT_EQ(badFolder.error(), (Error{"spawn", "No such working directory: /nonexistent/folder"}));
}

TEST(Process, TimeOutEndsTheWholeGroup) {
    TemporaryDirectory dir;
    auto pidFile = (dir.path() / "grandchild").string();
    // Time for the shell to start the sleeper and say so, even on a loaded machine.
    auto result = mustRun({.arguments = shell("sleep 30 & echo $! > " + pidFile + "; echo started; wait"),
                           .timeout = 5s,
                           .killGrace = 300ms});
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // Output that arrived before the time ran out is still returned.
    EXPECT_EQ(result.standardOutput, "started\n");
    pid_t grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    // The sleeper is the shell's child, not ours. Signalling the shell alone would leave it
    // running for the rest of its 30 seconds.
    EXPECT_TRUE(processEnds(grandchild));
}

TEST(Process, AGroupThatIgnoresTerminateIsKilled) {
    TemporaryDirectory dir;
    auto pidFile = (dir.path() / "grandchild").string();
    // Ignored signals are kept by children and across exec, so the shell and the sleeper both
    // shrug off SIGTERM and only the SIGKILL after killGrace ends them. The inner `$$` is expanded
    // by the inner shell, and exec keeps the pid, so the file names the sleeper itself.
    auto result = mustRun({.arguments = shell("trap '' TERM; sh -c 'trap \"\" TERM; echo $$ > " + pidFile +
                                              "; exec sleep 30' & wait"),
                           .timeout = 200ms,
                           .killGrace = 200ms});
    EXPECT_TRUE(result.timedOut);
    pid_t grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEnds(grandchild));
}

TEST(Process, LargeOutputOnBothStreamsDoesNotDeadlock) {
    constexpr std::size_t kMegabyte = 1 << 20;
    // Each stream carries far more than a pipe holds. Reading either one to its end before the
    // other would leave the child blocked on the full pipe, and the time limit turns such a hang
    // into a failure.
    auto result = mustRun({.arguments = shell("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"),
                           .timeout = 20s});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.size(), kMegabyte);
    EXPECT_EQ(result.standardError.size(), kMegabyte);
}

TEST(Process, OutputPastItsLimitIsDroppedAndTheGroupEnded) {
    // An endless writer is cut off at the limit instead of filling memory.
    auto endless = mustRun({.arguments = shell("cat /dev/zero"), .timeout = 20s, .maxOutputBytes = 100000});
    EXPECT_TRUE(endless.outputTooLarge);
    EXPECT_FALSE(endless.timedOut);
    EXPECT_FALSE(endless.succeeded());
    // Output past the limit is discarded whole; the first 100000 bytes are not handed back as if
    // they were the result.
    EXPECT_TRUE(endless.standardOutput.empty());
    // Exactly the limit is kept.
    auto fits = mustRun({.arguments = shell("head -c 100000 /dev/zero"), .timeout = 20s, .maxOutputBytes = 100000});
    EXPECT_FALSE(fits.outputTooLarge);
    EXPECT_TRUE(fits.succeeded());
    EXPECT_EQ(fits.standardOutput.size(), 100000u);
}

TEST(Process, ABackgroundChildKeepingThePipeOpenDoesNotHoldTheCaller) {
    // What a launcher does: start something that outlives it and return at once.
    auto result = mustRun({.arguments = shell("sleep 30 & echo $!")});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    // The sleeper inherits the output pipe, so end of file would come only after 30 seconds. The
    // call has to return on the shell's exit, with the pid already read.
    pid_t background = std::stoi(result.standardOutput);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(background, 0), 0) << "a child that ended normally leaves its group alone";
    ::kill(background, SIGKILL);
}

}  // namespace
}  // namespace tessik
