/*
 * Measures frame rate and memory. Once installed, display refreshes drive tick(), which updates
 * the current rate, and a one-second timer drives sample(), which stores that rate with a memory
 * reading; snapshot() summarises the stored samples.
 */
#include "perf/ProbePerfMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace tessik::probe {

std::optional<std::uint64_t> residentMemoryBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return std::nullopt;
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    int fields = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages);
    std::fclose(statm);
    if (fields != 2) return std::nullopt;
    // The file counts pages, so 25600 resident pages of 4096 bytes make 100 MB.
    return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

ProbePerfMonitor& ProbePerfMonitor::shared() {
    static ProbePerfMonitor* monitor = new ProbePerfMonitor();
    return *monitor;
}

ProbePerfMonitor::ProbePerfMonitor(MemoryReader readMemory) : readMemory_(std::move(readMemory)) {}

void ProbePerfMonitor::install(simkit::RunLoop& loop) {
    if (installed_) return;
    installed_ = true;
    // This callback and the timer below capture the monitor, so it must outlive their use on the
    // loop.
    displayLink_ = simkit::DisplayLink::create([this](simkit::DisplayLink& link) { tick(link.timestamp()); });
    displayLink_->addToRunLoop(loop);
    loop.addTimer(std::chrono::seconds(1), simkit::TimerRepeat::Repeating, [this] { sample(Date::now()); });
}

void ProbePerfMonitor::tick(double timestamp) {
    // The first refresh only opens the window and is not counted as a frame.
    if (lastTimestamp_ <= 0) {
        lastTimestamp_ = timestamp;
        return;
    }
    ++frameCount_;
    double elapsed = timestamp - lastTimestamp_;
    if (elapsed < 1.0) return;
    // Divides by the real elapsed time: 60 frames in 1.0 s give 60, a single frame after a 2 s
    // stall gives 0.5.
    currentFPS_ = static_cast<double>(frameCount_) / elapsed;
    frameCount_ = 0;
    lastTimestamp_ = timestamp;
}

void ProbePerfMonitor::sample(Date now) {
    if (samples_.size() >= kWindow) samples_.pop_front();
    samples_.push_back({currentFPS_, readMemoryMB(), now});
}

PerfSnapshot ProbePerfMonitor::snapshot() const {
    PerfSnapshot result;
    if (!samples_.empty()) {
        double total = 0;
        for (const auto& s : samples_) {
            total += s.fps;
            result.peakMemoryMB = std::max(result.peakMemoryMB, s.memoryMB);
        }
        result.avgFPS = total / static_cast<double>(samples_.size());
    }
    // Average and peak cover the stored samples; these two values are current.
    result.fps = currentFPS_;
    result.memoryMB = readMemoryMB();
    return result;
}

double ProbePerfMonitor::readMemoryMB() const {
    auto bytes = readMemory_ ? readMemory_() : std::nullopt;
    // A missing reader or failed reading counts as 0.
    return bytes ? static_cast<double>(*bytes) / 1'048'576.0 : 0.0;
}

}  // namespace tessik::probe
