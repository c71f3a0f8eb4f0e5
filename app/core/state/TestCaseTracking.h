#pragma once

// Test cases recognised in the agent's text: labels "TC<digits>:" create cases (in an item
// that says "Test Cases Parsed" or "TC1:"; each label of a line its own case, described by
// the words up to the next label), and every line naming a case with a marker sets its
// status; the last such line wins.
//
// Two rules are stricter than plain substrings, so one case never takes another's result:
// a case's id counts in a line only where no digit follows it (TC1 is not in TC10), and
// PASS, FAIL, WARN and SKIP count only as whole words (PASSWORD is no marker). The check
// marks and "[STEP]" count anywhere. A hand-written scanner, linear in the text.

#include "core/model/LiveTestCase.h"

#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

// Applies one item's detail to `cases`; true when a case was added or changed status.
bool trackTestCases(std::vector<LiveTestCase>& cases, std::string_view text);

// The status a line gives the cases it names, if it holds a marker.
std::optional<TCStatus> statusMarkedIn(std::string_view line);

}  // namespace varnel
