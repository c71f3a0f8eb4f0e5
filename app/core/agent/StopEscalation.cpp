/*
 * Stops a child's process group with increasingly strong signals, sending the first on the
 * caller's thread and the rest from a detached one that polls for the exit.
 */
#include "core/agent/StopEscalation.h"

#include <csignal>
#include <thread>

namespace varnel {

namespace {

// True when the child ended before `deadline`.
bool endsBy(tessik::ChildProcess& child, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (!child.isRunning()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look catches a child that ended during the final sleep.
    return !child.isRunning();
}

}  // namespace

void stopWithEscalation(std::shared_ptr<tessik::ChildProcess> child, StopDelays delays) {
    if (!child || !child->isRunning()) return;
    auto start = std::chrono::steady_clock::now();
    child->signalGroup(SIGINT);
    // Moving the shared pointer in keeps the child alive after the caller lets go.
    std::thread([child = std::move(child), delays, start] {
        if (endsBy(*child, start + delays.terminateAfter)) return;
        child->signalGroup(SIGTERM);
        if (endsBy(*child, start + delays.killAfter)) return;
        child->signalGroup(SIGKILL);
    }).detach();
}

}  // namespace varnel
