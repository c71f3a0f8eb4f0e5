#pragma once

// The visible screen as a compact HTML document for an agent to read: a title line, one
// line per accessibility element (a tag by its kind, its 1-based position as id, its centre
// in whole points, its text), then "</html>" with no line feed after it.

#include "views/ProbeAccessibilityScanner.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessik::probe {

// `elements` in scan order; each becomes exactly one line.
std::string screenHtml(std::string_view screenName, const std::vector<ProbeAccessibilityScanner::Element>& elements);

// "&", "<", ">" and the double quote as entities, the ampersand first so that entities are
// not escaped again; every other character as it is.
std::string escapeHtml(std::string_view text);

}  // namespace tessik::probe
