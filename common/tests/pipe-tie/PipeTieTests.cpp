// The tie of children to our life on systems without a parent-death signal (a pipe only we
// write to), built here on Linux with TESSIK_TIE_BY_PIPE so it is tested too.

#include "common/Process.h"
#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace tessik {
namespace {

using namespace std::chrono_literals;
using testing::processEnds;

// A process of ours (forked from the test) that starts `requests` as children and waits; the
// test kills it with SIGKILL. The children's process ids, 0 for one that did not start.
std::vector<pid_t> childrenOfAKilledParent(const std::vector<ChildProcessRequest>& requests) {
    std::vector<pid_t> pids(requests.size(), 0);
    int report[2];
    if (::pipe(report) != 0) return pids;
    pid_t parent = ::fork();
    if (parent == 0) {
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (const auto& request : requests) {
            auto child = ChildProcess::start(request);
            pid_t pid = child ? (*child)->pid() : 0;
            if (child) children.push_back(std::move(*child));
            (void)!::write(report[1], &pid, sizeof pid);
        }
        for (;;) ::pause();
    }
    ::close(report[1]);
    for (auto& pid : pids) {
        if (parent < 0 || ::read(report[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = 0;
    }
    ::close(report[0]);
    if (parent > 0) {
        ::kill(parent, SIGKILL);
        ::waitpid(parent, nullptr, 0);
    }
    return pids;
}

// A program of ours started tied ends within a second of its parent's SIGKILL, though a child
// the parent started to run on is still there (it must not hold the pipe's write end), and
// though the test process, whose copy of the pipe the parent inherited by its fork, lives on.
TEST(PipeTie, AProgramOfOursEndsWhenItsParentIsKilled) {
    auto made = runProcess({.arguments = {"/bin/true"}});  // the test process's own pipe
    ASSERT_TRUE(made && made->succeeded());
    auto pids = childrenOfAKilledParent({
        {.arguments = {TESSIK_PARENT_LIFE_CHILD}},
        {.arguments = {"/bin/sleep", "30"}, .endsWithParent = false},
    });
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    EXPECT_TRUE(processEnds(pids[0], 1s)) << "a program of ours must not outlive the process that started it";
    EXPECT_FALSE(processEnds(pids[1], 100ms)) << "a program started to run on does";
    ::kill(pids[1], SIGKILL);
}

// Only a tied child gets the pipe: one started to run on finds no pipe to watch.
TEST(PipeTie, OnlyATiedChildGetsThePipe) {
    auto tied = runProcess({.arguments = {TESSIK_PARENT_LIFE_CHILD}, .timeout = 300ms});
    ASSERT_TRUE(tied);
    EXPECT_TRUE(tied->timedOut) << "watching its parent, it waits";
    auto apart = ChildProcess::start({.arguments = {TESSIK_PARENT_LIFE_CHILD}, .endsWithParent = false});
    ASSERT_TRUE(apart);
    ASSERT_TRUE((*apart)->wait(10s));
    EXPECT_EQ((*apart)->exitStatus(), 2);
}

// The variable names the parent too: a program of ours watches the pipe only when its own
// parent is the one named, or when that parent has already ended (its pipe hung up); one
// started further down, by an agent, leaves it alone.
TEST(PipeTie, AProgramOfOursWatchesOnlyThePipeOfTheParentNamed) {
    struct Case {
        const char* name;
        std::string script;  // $0 is the program of ours
        int status;          // of the program: 143 when SIGTERM ended it
    };
    const Case cases[] = {
        {"its parent, until the pipe closes", R"(sleep 1 | TESSIK_PARENT_PIPE=3:$$ "$0" 3<&0)", 143},
        {"another process, with the pipe open", R"(sleep 1 | TESSIK_PARENT_PIPE=3:1 "$0" 3<&0)", 2},
        {"another process, with the pipe hung up", R"(: | { sleep 0.5; TESSIK_PARENT_PIPE=3:1 "$0" 3<&0; })", 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ran = runProcess({.arguments = {"/bin/sh", "-c", c.script, TESSIK_PARENT_LIFE_CHILD}, .timeout = 10s});
        ASSERT_TRUE(ran);
        EXPECT_FALSE(ran->timedOut);
        EXPECT_EQ(ran->exitStatus, c.status);
    }
}

}  // namespace
}  // namespace tessik
