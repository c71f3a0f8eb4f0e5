/*
 * Runs three independent rules over scanned elements and turns each hit into an issue with a name,
 * a text, a severity and a frame in whole points. Auditing an application scans it first and hands
 * the elements to the other overload, so both apply the same rules. Issues keep the order of the
 * elements, and one element can yield more than one.
 */
#include "views/ProbeAccessibilityAuditor.h"

#include "views/WholePoints.h"

#include "common/Characters.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tessik::probe {

namespace {

using Element = ProbeAccessibilityScanner::Element;
using AuditIssue = ProbeAccessibilityAuditor::AuditIssue;

// The smallest comfortable touch target, per side, in points.
constexpr double kMinimumTarget = 44;
// How much of a label names a small target.
constexpr std::size_t kNamedCharacters = 30;

// Nothing but spaces and tabs (line ends are not white space here).
bool isBlank(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT moves `at` itself, hence the loop without a step. An empty text never enters it and
    // counts as blank. A no-break space is a space separator and so blank too, while "\n" is not.
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c != '\t' && u_charType(c) != U_SPACE_SEPARATOR) return false;
    }
    return true;
}

std::string wholeText(double value) { return std::to_string(wholePoints(value)); }

std::string atCentre(const char* kind, const Element& element) {
    return std::string(kind) + " at (" + wholeText(element.frame.midX()) + "," + wholeText(element.frame.midY()) + ")";
}

AuditIssue issueFor(const Element& element, std::string name, std::string issue, const char* severity) {
    return AuditIssue{std::move(name),
                      std::move(issue),
                      severity,
                      wholePoints(element.frame.origin.x),
                      wholePoints(element.frame.origin.y),
                      wholePoints(element.frame.width()),
                      wholePoints(element.frame.height())};
}

// A button labelled " " with origin (10,20) and size 30x50 gives two issues: an error named
// "Button at (25,45)", then a warning for its width of 30.
void check(const Element& element, std::vector<AuditIssue>& issues) {
    bool blank = isBlank(element.label);
    if (element.isButton && blank)
        issues.push_back(issueFor(element, atCentre("Button", element), ProbeAccessibilityAuditor::kMissingButtonLabel, "error"));
    // The raw size is compared, so exactly 44 passes and 43.9 does not; only the message goes
    // through wholePoints.
    if ((element.isButton || element.type == "Link") &&
        (element.frame.width() < kMinimumTarget || element.frame.height() < kMinimumTarget)) {
        issues.push_back(issueFor(element, element.type + " \"" + firstCharacters(element.label, kNamedCharacters) + "\"",
                                  "Touch target too small (" + wholeText(element.frame.width()) + "x" +
                                      wholeText(element.frame.height()) + ", minimum 44x44)",
                                  "warning"));
    }
    // Tests the type, not the trait: an element with both button and image traits has the type
    // "Button" and is judged as a button only.
    if (element.type == "Image" && blank)
        issues.push_back(
            issueFor(element, atCentre("Image", element), ProbeAccessibilityAuditor::kMissingImageDescription, "warning"));
}

}  // namespace

std::vector<AuditIssue> ProbeAccessibilityAuditor::audit(const std::vector<Element>& elements) {
    std::vector<AuditIssue> issues;
    for (const auto& element : elements) check(element, issues);
    return issues;
}

std::vector<AuditIssue> ProbeAccessibilityAuditor::audit(const simkit::Application& application) {
    return audit(ProbeAccessibilityScanner::scanAll(application));
}

}  // namespace tessik::probe
