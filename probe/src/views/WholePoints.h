#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessik::probe {

// A coordinate or size in whole points, truncated toward zero. A value that is not finite
// gives 0 and one beyond the 64-bit range its nearest end, so a strange frame never
// stops the probe.
inline std::int64_t wholePoints(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace tessik::probe
