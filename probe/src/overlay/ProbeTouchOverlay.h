#pragma once

// The on-screen overlay: a window of its own above the app that never takes a touch, with
// the status orb at the bottom and short effects for taps, swipes, typing, scans,
// screenshots, reads, checks and environment switches. Every call returns at once; the
// effects' views remove themselves at the end of their animations (1.15 s at most), the
// orb fades 3 s after the last showOrb or 0.5 s after hideOrb. Main thread only.

#include "overlay/ActivityOverlay.h"
#include "overlay/ProbeOrbView.h"

#include "simkit/Application.h"
#include "simkit/RunLoop.h"
#include "simkit/Window.h"

#include <memory>
#include <optional>
#include <string>

namespace tessik::probe {

class ProbeTouchOverlay : public ActivityOverlay {
public:
    static constexpr double kWindowLevel = simkit::Window::kLevelAlert + 100;
    static constexpr double kOrbShownSeconds = 3.0;
    static constexpr double kOrbHideDelaySeconds = 0.5;

    // The overlay over the process's app.
    static ProbeTouchOverlay& shared();

    explicit ProbeTouchOverlay(const simkit::Application& application);
    ~ProbeTouchOverlay() override;
    ProbeTouchOverlay(const ProbeTouchOverlay&) = delete;
    ProbeTouchOverlay& operator=(const ProbeTouchOverlay&) = delete;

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

    // The window the effects draw in, created for the front-most window scene when there is
    // none yet or its scene has gone; none while the app has no window scene.
    std::shared_ptr<simkit::Window> overlayWindow();
    // The orb once shown; it stays for the life of the overlay, hidden at alpha 0, and
    // moves to a new overlay window with the next showOrb.
    const std::shared_ptr<ProbeOrbView>& orbView() const { return orb_; }

private:
    std::shared_ptr<simkit::View> container();
    void fadeOrbAfter(double delay, double duration);

    const simkit::Application& application_;
    std::shared_ptr<simkit::Window> window_;
    std::shared_ptr<ProbeOrbView> orb_;
    std::optional<simkit::TimerId> hideTimer_;
};

}  // namespace tessik::probe
