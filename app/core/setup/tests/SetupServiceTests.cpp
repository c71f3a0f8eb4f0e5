/*
 * Checks SetupService with real shells and processes: what counts as success, how output,
 * time-outs and background children are handled, and in which order folders are searched. Tests on
 * the fixture run inside a temporary tool home whose environment replaces the process's own for
 * their duration. Tests that set the variables themselves, or need no stub, stand outside it. Time
 * limits are chosen well apart from the sleeps they are compared with, so a slow machine does not
 * change the outcome.
 */
#include "core/setup/SetupService.h"

#include "varnel/testing/ToolHome.h"

#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::ToolHome;
using tessik::testing::processEnds;
using tessik::testing::readPid;

class SetupServiceTest : public ::testing::Test {
protected:
    ToolHome tools;
    // Must follow tools, whose environment it is built from.
    ScopedEnvironment environment{tools.environment()};
};

// Pins the difference between empty text and nothing: "true" gives "", while a failed command
// gives no value even when it had already printed "hello".
TEST_F(SetupServiceTest, ReturnsStandardOutputOnlyOnSuccess) {
    // The name goes into the trace, so a failing row can be told from the others.
    struct Case {
        const char* name;
        std::string command;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"silent success gives empty text", "true", ""},
        {"the newline is kept", "echo hello", "hello\n"},
        {"exit status 3 gives nothing", "echo hello; exit 3", std::nullopt},
        {"standard error only gives empty text", "echo oops >&2", ""},
        {"2>&1 brings standard error in", "sh -c 'echo oops >&2' 2>&1", "oops\n"},
        {"invalid UTF-8 gives nothing", "printf 'a\\377b'", std::nullopt},
        {"valid UTF-8 passes untouched", "printf 'caf\\303\\251'", "caf\xC3\xA9"},
        {"an end by a signal gives nothing", "echo x; kill -TERM $$", std::nullopt},
        {"a program that is not there gives nothing", "no-such-tool-anywhere", std::nullopt},
        {"pipes and quoting are the shell's", "printf '%s\\n' 'a b' | tr a-z A-Z", "A B\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetupService::shell(c.command), c.expected);
    }
}

// A pipe holds far less than 5 MB, so a runner that left either stream unread would block the
// command until its time-out. The size stays below the output bound of 16 MiB (16,777,216 bytes),
// and the search for a character other than 'a' shows that standard error did not leak in.
TEST_F(SetupServiceTest, FiveMegabytesOnEachStreamDoNotStall) {
    auto output = SetupService::shell(
        "head -c 5000000 /dev/zero | tr '\\0' a; head -c 5000000 /dev/zero | tr '\\0' b >&2", 20);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), 5'000'000u);
    EXPECT_EQ(output->find_first_not_of('a'), std::string::npos);
}

// The background sleep inherits the command's standard output and keeps it open for 30 seconds. A
// runner waiting for the end of that stream would take as long; the 5 second bound shows that the
// shell's own exit is enough.
TEST_F(SetupServiceTest, ATrailingBackgroundStartDoesNotHoldTheCaller) {
    auto pidFile = tools.home() / "background.pid";
    auto started = std::chrono::steady_clock::now();
    auto output = SetupService::shell("echo started; sleep 30 & echo $! > '" + pidFile.string() + "'", 20);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(output, "started\n");
    // The sleeper outlives the call, so the test finds it by its pid and ends it itself. The check
    // for a positive pid matters, since kill with 0 or a negative number addresses whole groups of
    // processes.
    pid_t background = readPid(pidFile);
    ASSERT_GT(background, 0);
    ::kill(background, SIGKILL);
}

// The sleeper is a grandchild, started by an inner sh that waits for it. Ending just the outer
// shell would leave it running, so its pid is written to a file and checked after the time-out.
TEST_F(SetupServiceTest, ATimedOutCommandLeavesNoSurvivorAndWarns) {
    auto pidFile = tools.home() / "sleeper.pid";
    std::string command = "sh -c 'sleep 30 & echo $! > " + pidFile.string() + "; wait'";
    // Time for the shells to start the sleeper first, even on a loaded machine (at half a
    // second many runs under load ended them before), and far below its half a minute.
    double const limit = 5;
    ::testing::internal::CaptureStdout();
    auto started = std::chrono::steady_clock::now();
    auto output = SetupService::shell(command, limit);
    auto elapsed = std::chrono::steady_clock::now() - started;
    std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(output);
    // Looser than the 5 second limit to allow for load, yet below the sleeper's 30 seconds, so
    // waiting for it to finish would fail here.
    EXPECT_LT(elapsed, 20s);
    EXPECT_EQ(printed, SetupService::timeoutWarning(limit, command) + "\n");
    pid_t sleeper = readPid(pidFile);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(processEnds(sleeper));
}

std::string repeated(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// Seconds are cut, not rounded: 0.5 shows as 0 and 2.9 as 2. A command of 200 characters is shown
// as its first 80.
TEST(SetupServiceWarningTest, ShowsWholeSecondsAndTheFirstEightyCharacters) {
    std::string longCommand(200, 'x');
    struct Case {
        double timeout;
        std::string command;
        std::string expected;
    };
    const Case cases[] = {
        {0.5, "sleep 30", "[Varnel] ⚠️ Shell command timed out after 0s: sleep 30"},
        {15, "sleep 30", "[Varnel] ⚠️ Shell command timed out after 15s: sleep 30"},
        {2.9, longCommand, "[Varnel] ⚠️ Shell command timed out after 2s: " + std::string(80, 'x')},
        // Characters, not bytes: 80 "é" are 160 bytes.
        {2, repeated("\xC3\xA9", 100), "[Varnel] ⚠️ Shell command timed out after 2s: " + repeated("\xC3\xA9", 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SetupService::timeoutWarning(c.timeout, c.command), c.expected);
    }
}

// A plain TEST, because each row sets HOME and PATH itself and nothing is started. An empty
// optional stands for a variable that is not set.
TEST(SetupServicePathTest, PutsTheUserFoldersFirstAndKeepsTheOwnPathLast) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> path;
        std::string expected;
    };
    const Case cases[] = {
        {"both set", "/h", "/usr/bin:/bin", "/h/.local/bin:/h/.claude/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"},
        {"no HOME", std::nullopt, "/bin", "/.local/bin:/.claude/bin:/opt/homebrew/bin:/usr/local/bin:/bin"},
        {"no PATH", "/h", std::nullopt, "/h/.local/bin:/h/.claude/bin:/opt/homebrew/bin:/usr/local/bin:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one turn of the loop, so a row's variables are gone before the next row sets
        // its own.
        ScopedEnvironment environment({{"HOME", c.home}, {"PATH", c.path}});
        EXPECT_EQ(SetupService::runnerSearchPath(), c.expected);
    }
}

// tool-b exists twice, in .claude/bin and in the curated folder that is on the application's own
// PATH. The path printed by "command -v" tells which one the shell would start.
TEST_F(SetupServiceTest, FindsToolsInTheUserFoldersBeforeTheOwnPath) {
    tools.installStub("tool-a", {{.standardOutput = "from .local/bin\n"}});
    tools.installStub("tool-b", {{.standardOutput = "from .claude/bin\n"}}, tools.home() / ".claude" / "bin");
    tools.installStub("tool-b", {{.standardOutput = "from the own path\n"}}, tools.curatedBin());
    EXPECT_EQ(SetupService::shell("tool-a"), "from .local/bin\n");
    // The same fixture serves both links; what matters is which folder won.
    EXPECT_EQ(SetupService::shell("command -v tool-b"), (tools.home() / ".claude/bin/tool-b").string() + "\n");
    EXPECT_EQ(SetupService::shell("tool-absent"), std::nullopt);
}

// Checks the stubs other tests rely on. The first rule matches by prefix, so "simctl list" also
// answers "simctl list devices -j"; other calls fall to the second rule, whose status 1 makes
// shell return nothing. The log keeps 'a b' as one argument, and failed calls are logged too.
TEST_F(SetupServiceTest, StubsLogTheirArguments) {
    tools.installStub("xcrun", {{.arguments = {"simctl", "list"}, .prefix = true, .standardOutput = "listed\n"},
                                {.standardOutput = "other\n", .exitStatus = 1}});
    EXPECT_EQ(SetupService::shell("xcrun simctl list devices -j"), "listed\n");
    EXPECT_EQ(SetupService::shell("xcrun other 'a b'"), std::nullopt);
    EXPECT_EQ(tools.calls("xcrun"), (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "-j"},
                                                                           {"other", "a b"}}));
}

// Adds one copy of the tool at a time, from the last place searched to the first. Earlier copies
// stay, so each step shows that the new place wins over those below it; the order of the steps
// matters.
TEST_F(SetupServiceTest, FindClaudeBinaryTakesTheCandidatesInOrderThenWhich) {
    auto home = tools.home();
    auto local = home / ".local/bin/claude";
    auto claudeBin = home / ".claude/bin/claude";

    EXPECT_EQ(SetupService::findClaudeBinary(), std::nullopt) << "nothing anywhere";

    tools.installFakeAgent(tools.curatedBin());
    EXPECT_EQ(SetupService::findClaudeBinary(), (tools.curatedBin() / "claude").string()) << "found by which";

    tools.installFakeAgent();
    EXPECT_EQ(SetupService::findClaudeBinary(), local.string()) << ".local/bin before the PATH";

    std::filesystem::create_directories(claudeBin.parent_path());
    std::ofstream(claudeBin) << "#!/bin/sh\n";
    // Read and write for the owner but no execute bit: the file exists in the first candidate
    // folder and must still be passed over.
    std::filesystem::permissions(claudeBin, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(SetupService::findClaudeBinary(), local.string()) << "a .claude/bin file that is not executable is skipped";

    std::filesystem::permissions(claudeBin, std::filesystem::perms::owner_all);
    EXPECT_EQ(SetupService::findClaudeBinary(), claudeBin.string()) << ".claude/bin comes first";
}

// The zero bytes are valid UTF-8, so the 1000 byte case succeeds and the second fails on size
// alone, at 16,777,217 bytes, one past the bound. "yes" writes without end and is stopped by the
// same bound.
TEST(SetupShellTest, OutputPastTheBoundEndsTheCommandAndGivesNothing) {
    EXPECT_EQ(SetupService::shell("head -c 1000 /dev/zero")->size(), 1000u);
    EXPECT_EQ(SetupService::shell("head -c " + std::to_string(SetupService::kMaxShellOutputBytes + 1) + " /dev/zero"),
              std::nullopt);
    EXPECT_EQ(SetupService::shell("yes", 60), std::nullopt) << "a runaway writer ends long before its time-out";
}

}  // namespace
}  // namespace varnel
