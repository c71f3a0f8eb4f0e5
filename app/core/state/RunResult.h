#pragma once

// What a finished run leaves behind: its outcome and ~/.varnel/result.json, a summary for
// other programs on the machine.

#include "core/model/FeedItem.h"
#include "core/model/LiveTestCase.h"
#include "core/model/RunOutcome.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varnel {

// Copies of one run's data, taken when it finished.
struct RunRecord {
    std::vector<FeedItem> feedItems;
    std::string testPlan;
    std::int64_t elapsedSeconds = 0;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t total = 0;
    std::vector<LiveTestCase> liveTestCases;
    bool stoppedByUser = false;
    // The decoded final report said something other than "pass".
    bool reportFailed = false;
};

// An error item that is not the user's stop.
bool isAgentError(const FeedItem& item);

// "fail" when a case or the decoded report failed, else "error" after an agent error, else "stopped" after the
// user's stop, else "no_tests" without cases, else "incomplete" while a case is pending or
// running, else "pass".
RunOutcome runOutcome(const RunRecord& run);

// The file's pretty-printed JSON at the moment `unixSeconds`.
std::string resultFileJson(const RunRecord& run, double unixSeconds);

// Writes <varnelDir>/result.json atomically; does nothing when the folder is missing.
void writeResultFile(const RunRecord& run, const std::filesystem::path& varnelDir);

}  // namespace varnel
