/*
 * Turns a clock's reading into seconds; system time is monotonic, so only differences carry
 * meaning.
 */
#include "simkit/Clock.h"

namespace simkit {

double Clock::seconds() const
{
    return std::chrono::duration<double>(now().time_since_epoch()).count();
}

Clock::TimePoint SystemClock::now() const
{
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

}  // namespace simkit
