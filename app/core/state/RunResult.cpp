/*
 * Reduces a finished run's record to one outcome and writes it, with the counts, steps and agent
 * errors, as a JSON summary. AppState::finish() derives the outcome from the same record for the
 * sound and the history, and resultFileJson() derives it again, so both agree as long as the
 * record is not changed in between.
 */
#include "core/state/RunResult.h"

#include "common/Characters.h"
#include "common/Date.h"
#include "core/platform/AtomicWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varnel {

// The user's stop is also stored as an error item; only its title tells it apart.
bool isAgentError(const FeedItem& item) { return item.type() == FeedItemType::error && item.title() != kStoppedTitle; }

RunOutcome runOutcome(const RunRecord& run) {
    // The order decides mixed cases: a run with one failed case that the user then stopped is a
    // fail.
    if (run.failed > 0 || run.reportFailed) return RunOutcome::fail;
    if (std::any_of(run.feedItems.begin(), run.feedItems.end(), isAgentError)) return RunOutcome::error;
    if (run.stoppedByUser) return RunOutcome::stopped;
    // Without this test a run with no cases would end as a pass, since nothing in an empty list is
    // unfinished.
    if (run.total == 0) return RunOutcome::noTests;
    bool unfinished = std::any_of(run.liveTestCases.begin(), run.liveTestCases.end(), [](const LiveTestCase& c) {
        return c.status == TCStatus::pending || c.status == TCStatus::running;
    });
    return unfinished ? RunOutcome::incomplete : RunOutcome::pass;
}

std::string resultFileJson(const RunRecord& run, double unixSeconds) {
    using Json = nlohmann::ordered_json;
    // Made an array explicitly, so a run without cases writes [] and not null.
    Json steps = Json::array();
    for (const auto& c : run.liveTestCases)
        steps.push_back({{"id", c.id}, {"description", c.description}, {"status", rawValue(c.status)}});
    Json bugs = Json::array();
    for (const auto& item : run.feedItems) {
        if (bugs.size() == 10) break;
        if (isAgentError(item)) bugs.push_back({{"title", item.title()}, {"detail", item.detail().value_or("")}});
    }
    Json file = {{"status", rawValue(runOutcome(run))},
                 {"passed", run.passed},
                 {"failed", run.failed},
                 {"total", run.total},
                 {"duration_seconds", run.elapsedSeconds},
                 {"test_plan", tessik::firstCharacters(run.testPlan, 500)},
                 {"steps", steps},
                 {"bugs", bugs},
                 {"timestamp", tessik::Date::fromUnixSeconds(unixSeconds).toIso8601()}};
    // Feed text may hold invalid UTF-8; it is replaced, where the default handler would throw.
    return file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void writeResultFile(const RunRecord& run, const std::filesystem::path& varnelDir) {
    std::error_code error;
    if (!std::filesystem::is_directory(varnelDir, error)) return;
    (void)writeFileAtomically(varnelDir / "result.json", resultFileJson(run, tessik::Date::now().unixSeconds()));
}

}  // namespace varnel
