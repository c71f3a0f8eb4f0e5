#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace simkit {

// The time source of a run loop. Production uses the steady system clock; tests swap in a
// VirtualClock and move time by hand, so timers, the display link and animations run
// without waiting.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // Seconds since the clock's origin, the unit display-link and animation timestamps use.
    double seconds() const;
};

class SystemClock final : public Clock {
public:
    static std::shared_ptr<SystemClock> create() { return std::make_shared<SystemClock>(); }
    TimePoint now() const override;
};

class VirtualClock final : public Clock {
public:
    static std::shared_ptr<VirtualClock> create() { return std::make_shared<VirtualClock>(); }
    TimePoint now() const override { return TimePoint(Duration(now_.load())); }
    void advance(Duration by) { now_ += by.count(); }
    // Moves to `when`; a time in the past leaves the clock where it is.
    void advanceTo(TimePoint when)
    {
        auto target = when.time_since_epoch().count();
        auto current = now_.load();
        while (target > current && !now_.compare_exchange_weak(current, target)) {
        }
    }

private:
    std::atomic<Duration::rep> now_ {0};
};

}  // namespace simkit
