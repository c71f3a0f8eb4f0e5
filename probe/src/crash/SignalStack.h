#pragma once

// Alternate signal stacks for the probe's threads. A stack overflow leaves no stack for the
// crash handler to run on; with a stack of its own per thread, an overflow on any thread the
// probe runs still leaves a report.

#include <functional>
#include <thread>

namespace tessik::probe {

// Gives the calling thread an alternate signal stack for as long as it runs, unless it has
// one already (the app's, or a sanitizer's).
void ensureAlternateSignalStack();

// Starts a thread of the probe: `work` runs with an alternate signal stack of its own.
std::thread startProbeThread(std::function<void()> work);

}  // namespace tessik::probe
