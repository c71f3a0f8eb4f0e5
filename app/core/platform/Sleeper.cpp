/*
 * Blocks the calling thread for at least the given duration.
 */
#include "core/platform/Sleeper.h"

#include <thread>

namespace varnel {

void RealSleeper::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace varnel
