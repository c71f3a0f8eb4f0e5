#pragma once

#include <chrono>

namespace tessik::bridges {

// Wall-clock time, replaceable in tests (screen cache age, capture freshness, simulator
// re-checks).
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace tessik::bridges
