#pragma once

// What the probe shows on the device screen while it works, as the command handlers ask
// for it. Every call returns at once; an effect ends by itself and never fails visibly.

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
};

}  // namespace tessik::probe
