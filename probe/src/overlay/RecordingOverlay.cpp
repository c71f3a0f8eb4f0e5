/*
 * Turns each overlay call into one line of text and draws nothing. The overrides format their
 * arguments and hand the result to record(), which keeps a bounded queue in call order.
 */
#include "overlay/RecordingOverlay.h"

#include <fmt/format.h>

namespace tessik::probe {

namespace {

// The g format drops trailing zeros, so 20.0 is written as 20 and 20.5 stays 20.5.
std::string text(simkit::Point point) { return fmt::format("{:g},{:g}", point.x, point.y); }

}  // namespace

void RecordingOverlay::showScan() { record("showScan()"); }

void RecordingOverlay::showCaptureFlash() { record("showCaptureFlash()"); }

void RecordingOverlay::showDataPulse(const std::string& detail) { record("showDataPulse(" + detail + ")"); }

void RecordingOverlay::showTap(simkit::Point at) { record("showTap(" + text(at) + ")"); }

void RecordingOverlay::showSwipe(simkit::Point from, simkit::Point to) {
    record("showSwipe(" + text(from) + " to " + text(to) + ")");
}

void RecordingOverlay::showTypeText(std::optional<simkit::Point> near) {
    record("showTypeText(" + (near ? text(*near) : std::string("none")) + ")");
}

void RecordingOverlay::showVerifyResult(bool passed, const std::string& detail) {
    record(fmt::format("showVerifyResult({},{})", passed ? "pass" : "fail", detail));
}

void RecordingOverlay::showEnvironmentSwitch(const std::string& name) { record("showEnvironmentSwitch(" + name + ")"); }

void RecordingOverlay::showOrb(ProbeToolCategory category, std::optional<std::string> detail) {
    // Uses the look's label, so an input orb without detail reads showOrb(INPUT,none).
    record(fmt::format("showOrb({},{})", lookOf(category).label, detail.value_or("none")));
}

void RecordingOverlay::hideOrb() { record("hideOrb()"); }

void RecordingOverlay::record(std::string call) {
    // The oldest entry goes before the new one is added, so the 101st call pushes out the first
    // and the size stays at 100.
    if (calls_.size() == kKeptCalls) calls_.pop_front();
    calls_.push_back(std::move(call));
}

}  // namespace tessik::probe
