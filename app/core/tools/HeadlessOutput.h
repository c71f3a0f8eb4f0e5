#pragma once

// What varnel-headless prints and returns: the feed, one entry per item, then the run's
// verdict, the one line of its output that starts with "Result:", and an exit status that
// says the same, so a script can trust either.

#include "core/model/FeedItem.h"
#include "core/state/RunResult.h"

#include <string>

namespace varnel {

// "[<type>] <title>: <detail>", control characters written out as in the session log. An
// item's further lines are indented by two spaces, each of them, so an agent's or a page's text
// cannot start a line of its own (a forged verdict); a Unicode line or paragraph separator
// is written out as \u{2028} or \u{2029}, as some readers split lines there too.
std::string feedEntry(const FeedItem& item);

// "Result: <outcome>": the output's last line.
std::string verdictLine(RunOutcome outcome);

// Exit statuses: 0 only for a pass, one of its own for each other outcome, and these two.
inline constexpr int kExitRunNotStarted = 1;
inline constexpr int kExitUsage = 2;  // bad arguments, an unreadable transcript
// pass 0, fail 3, error 4, stopped 5, no_tests 6, incomplete 7.
int exitStatus(RunOutcome outcome);

}  // namespace varnel
