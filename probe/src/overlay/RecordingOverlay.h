#pragma once

// An overlay that keeps the latest calls as text, so tests can see which effects the
// commands asked for and in which order.

#include "overlay/ActivityOverlay.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace tessik::probe {

class RecordingOverlay : public ActivityOverlay {
public:
    // Older calls are dropped past this many, so a long session keeps no growing list.
    static constexpr std::size_t kKeptCalls = 100;

    void showScan() override;
    void showCaptureFlash() override;
    void showDataPulse(const std::string& detail) override;
    void showTap(simkit::Point at) override;
    void showSwipe(simkit::Point from, simkit::Point to) override;
    void showTypeText(std::optional<simkit::Point> near) override;
    void showVerifyResult(bool passed, const std::string& detail) override;
    void showEnvironmentSwitch(const std::string& name) override;
    void showOrb(ProbeToolCategory category, std::optional<std::string> detail) override;
    void hideOrb() override;

    // Oldest first, e.g. "showScan()", "showTap(20,40)", "showTypeText(none)".
    std::vector<std::string> calls() const { return {calls_.begin(), calls_.end()}; }
    void clear() { calls_.clear(); }

private:
    void record(std::string call);

    std::deque<std::string> calls_;
};

}  // namespace tessik::probe
