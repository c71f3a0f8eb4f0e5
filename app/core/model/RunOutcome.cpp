/*
 * Turns a run's outcome into its raw text and back, the lookup reusing the switch. TestRun stores
 * these texts, so changing one makes records that hold the old text fail to decode.
 */
#include "core/model/RunOutcome.h"

namespace varnel {

std::string_view rawValue(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::pass: return "pass";
    case RunOutcome::fail: return "fail";
    case RunOutcome::error: return "error";
    case RunOutcome::stopped: return "stopped";
    case RunOutcome::noTests: return "no_tests";
    case RunOutcome::incomplete: return "incomplete";
    }
    return "pass";
}

std::optional<RunOutcome> runOutcomeFromRaw(std::string_view text) {
    for (RunOutcome outcome : kAllRunOutcomes)
        if (rawValue(outcome) == text) return outcome;
    return std::nullopt;
}

}  // namespace varnel
