#pragma once

// What the probe shows on the device screen while it works, as the command handlers ask
// for it. Every call returns at once; an effect ends by itself and never fails visibly.

#include "overlay/ProbeToolCategory.h"

#include "simkit/Geometry.h"

#include <optional>
#include <string>

namespace tessik::probe {

class ActivityOverlay {
public:
    virtual ~ActivityOverlay() = default;

    // A sweep over the screen while it is read.
    virtual void showScan() = 0;
    // A white flash for a screenshot.
    virtual void showCaptureFlash() = 0;
    // Pulsing rings while data is read; `detail` names what.
    virtual void showDataPulse(const std::string& detail) = 0;
    // A ripple where a tap lands, in window points.
    virtual void showTap(simkit::Point at) = 0;
    // A trail along a swipe, in window points.
    virtual void showSwipe(simkit::Point from, simkit::Point to) = 0;
    // A typing badge near the focused field, or in a default place when there is none.
    virtual void showTypeText(std::optional<simkit::Point> near) = 0;
    // A pass or fail badge for a check; `detail` only goes to the diagnostic line.
    virtual void showVerifyResult(bool passed, const std::string& detail) = 0;
    // The orb naming the environment switched to.
    virtual void showEnvironmentSwitch(const std::string& name) = 0;
    // The status orb alone: the category and, when given, the detail as its text.
    virtual void showOrb(ProbeToolCategory category, std::optional<std::string> detail) = 0;
    // Fades the orb out soon.
    virtual void hideOrb() = 0;
};

}  // namespace tessik::probe
