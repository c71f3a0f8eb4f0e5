#pragma once

// How a run ended: result.json's "status" and the history's "outcome" say it in one vocabulary.

#include <array>
#include <optional>
#include <string_view>

namespace varnel {

enum class RunOutcome { pass, fail, error, stopped, noTests, incomplete };
inline constexpr std::array kAllRunOutcomes{RunOutcome::pass,    RunOutcome::fail,    RunOutcome::error,
                                            RunOutcome::stopped, RunOutcome::noTests, RunOutcome::incomplete};

// "pass", "fail", "error", "stopped", "no_tests", "incomplete".
std::string_view rawValue(RunOutcome outcome);
// Exact, case-sensitive; none for any other text.
std::optional<RunOutcome> runOutcomeFromRaw(std::string_view text);

}  // namespace varnel
