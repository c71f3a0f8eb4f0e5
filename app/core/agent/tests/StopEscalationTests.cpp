#include "core/agent/StopEscalation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace varnel {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<tessik::ChildProcess> startShell(const std::string& script,
                                                 std::function<void(std::string_view)> onLine = {}) {
    auto child = tessik::ChildProcess::start({.arguments = {"/bin/sh", "-c", script}, .onOutputLine = std::move(onLine)});
    EXPECT_TRUE(child);
    return std::shared_ptr<tessik::ChildProcess>(std::move(*child));
}

TEST(StopEscalation, AnInterruptEndsAChildThatHonoursIt) {
    auto child = startShell("exec sleep 30");
    stopWithEscalation(child, {200ms, 400ms});
    ASSERT_TRUE(child->wait(5s));
    EXPECT_EQ(child->terminatingSignal(), SIGINT);
}

TEST(StopEscalation, TerminateThenKillForAGroupIgnoringBoth) {
    std::promise<void> trapped;
    auto child = startShell("trap '' INT TERM; echo ready; sleep 30; sleep 30",
                            [&](std::string_view) { trapped.set_value(); });
    ASSERT_EQ(trapped.get_future().wait_for(5s), std::future_status::ready);
    auto start = std::chrono::steady_clock::now();
    stopWithEscalation(child, {50ms, 150ms});
    ASSERT_TRUE(child->wait(5s));
    EXPECT_EQ(child->terminatingSignal(), SIGKILL);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST(StopEscalation, AnEndedChildGetsNothing) {
    auto child = startShell("exit 0");
    ASSERT_TRUE(child->wait(5s));
    stopWithEscalation(child);
    EXPECT_EQ(child->exitStatus(), 0);
}

}  // namespace
}  // namespace varnel
