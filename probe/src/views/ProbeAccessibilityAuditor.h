#pragma once

// Checks the screen for three common accessibility faults: buttons without a usable
// label, touch targets under 44 by 44 points, and images without a description. Main
// thread only; reads the interface through the scanner and changes nothing.

#include "views/ProbeAccessibilityScanner.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/Application.h"

#include <vector>

namespace tessik::probe {

class ProbeAccessibilityAuditor {
public:
    using AuditIssue = companion::AuditIssue;

    static constexpr char kMissingButtonLabel[] = "Button missing accessibility label";
    static constexpr char kMissingImageDescription[] = "Image missing accessibility description";

    // The findings on the app's key window, top to bottom and, per element, by rule.
    static std::vector<AuditIssue> audit(const simkit::Application& application);

    // The same rules over elements in scan order.
    static std::vector<AuditIssue> audit(const std::vector<ProbeAccessibilityScanner::Element>& elements);
};

}  // namespace tessik::probe
