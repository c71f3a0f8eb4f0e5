#pragma once

// Frame rate from display refreshes and resident memory sampled once a second into a
// window of the last 60 samples. The counting takes its times from the caller, so it runs
// on any clock.

#include "common/Date.h"
#include "simkit/DisplayLink.h"
#include "simkit/RunLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tessik::probe {

struct PerfSample {
    double fps = 0;
    double memoryMB = 0;
    Date timestamp;
};

struct PerfSnapshot {
    double fps = 0;
    double memoryMB = 0;  // a fresh reading
    double avgFPS = 0;
    double peakMemoryMB = 0;
};

// The process's resident memory in bytes; none when it cannot be read.
std::optional<std::uint64_t> residentMemoryBytes();

class ProbePerfMonitor {
public:
    static constexpr std::size_t kWindow = 60;
    using MemoryReader = std::function<std::optional<std::uint64_t>()>;

    static ProbePerfMonitor& shared();

    explicit ProbePerfMonitor(MemoryReader readMemory = residentMemoryBytes);

    // Starts counting frames and sampling on `loop`; only the first call acts.
    void install(simkit::RunLoop& loop);

    // One display refresh at `timestamp` seconds. A counting window closes on the first
    // frame at least one second after the frame that opened it.
    void tick(double timestamp);
    // One once-a-second sample of the current frame rate and memory.
    void sample(Date now);
    PerfSnapshot snapshot() const;

    double currentFPS() const { return currentFPS_; }
    const std::deque<PerfSample>& samples() const { return samples_; }

private:
    double readMemoryMB() const;

    MemoryReader readMemory_;
    bool installed_ = false;
    std::shared_ptr<simkit::DisplayLink> displayLink_;
    double lastTimestamp_ = 0;
    std::int64_t frameCount_ = 0;
    double currentFPS_ = 0;
    std::deque<PerfSample> samples_;
};

}  // namespace tessik::probe
