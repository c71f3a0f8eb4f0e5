#include "crash/EndingSignals.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tessik::probe {
namespace {

namespace fs = std::filesystem;

void keepRunning(int) {}

// Each case runs in a child process of its own, standing in for the app: what the app made
// of the signal before the probe started, then the signal (or a normal exit).
TEST(EndingSignalsTest, AnEndingAppTakesItsRecordAlongAndASurvivingOneKeepsIt) {
    enum class Before { nothing, ownHandler, ignored };
    struct Case {
        const char* name;
        Before before;
        int signal;  // 0: a normal exit
        bool endsBySignal;
        bool recordRemoved;
    };
    const Case kCases[] = {
        {"terminate", Before::nothing, SIGTERM, true, true},
        {"interrupt", Before::nothing, SIGINT, true, true},
        {"hang-up", Before::nothing, SIGHUP, true, true},
        {"a normal exit", Before::nothing, 0, false, true},
        // The app decides whether it ends; while it runs its record stays.
        {"the app's own handler", Before::ownHandler, SIGTERM, false, false},
        {"ignored by the app", Before::ignored, SIGTERM, false, false},
    };
    tessik::testing::TemporaryDirectory directory{"ending-signals"};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto record = directory.path() / "probe.service.json";
        std::ofstream(record) << "{}";
        pid_t child = ::fork();
        if (child == 0) {
            if (c.before == Before::ownHandler) ::signal(c.signal, keepRunning);
            if (c.before == Before::ignored) ::signal(c.signal, SIG_IGN);
            EndingSignals::install();
            EndingSignals::setRecordFile(record);
            if (c.signal == 0) std::exit(0);
            ::raise(c.signal);
            // Still running: the app handled or ignored the signal.
            ::_exit(fs::exists(record) ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.endsBySignal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.signal == 0 ? 0 : 3);
        }
        EXPECT_EQ(fs::exists(record), !c.recordRemoved);
    }
}

}  // namespace
}  // namespace tessik::probe
