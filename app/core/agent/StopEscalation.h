#pragma once

// How a stop reaches an agent and everything it started: SIGINT to its process group at once,
// SIGTERM when it still runs after a second, SIGKILL after three, both counted from the call.

#include "common/Process.h"

#include <chrono>
#include <memory>

namespace varnel {

struct StopDelays {
    std::chrono::milliseconds terminateAfter{1000};
    std::chrono::milliseconds killAfter{3000};
};

// Returns at once; the later signals come from a thread of their own that keeps the child.
void stopWithEscalation(std::shared_ptr<tessik::ChildProcess> child, StopDelays delays = {});

}  // namespace varnel
