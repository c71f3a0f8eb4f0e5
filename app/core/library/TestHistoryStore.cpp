/*
 * Keeps the runs in memory and mirrors them to one JSON file. The constructor loads that file and
 * settles writable_, which decides for the rest of the object's life whether save may replace it.
 * Each new run goes in front, the list is cut and saved, and only then are listeners told. The
 * queries judge runs afresh through runStatus; passRate and averageDuration rely on the stored
 * order for what is newest, while runsFor and regressions sort by date.
 */
#include "core/library/TestHistoryStore.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/FileQuarantine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <numeric>

namespace varnel {

namespace {
// 500 records are far below this; anything larger is not a history we wrote.
constexpr std::size_t kMaxHistoryFileBytes = 64 * 1024 * 1024;
// The moment `days` calendar days before `moment` at the same local clock time; none when
// the calendar cannot say.
std::optional<tessik::Date> daysBefore(tessik::Date moment, std::size_t days) {
    // The fraction is split off here and added back at the end, so 100.75 keeps its .75 through
    // the whole-second calendar calls.
    double whole = std::floor(moment.unixSeconds());
    auto seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    // mktime normalises a day below 1 into the month before: 5 days before 3 March 2025 gives day
    // -2, which becomes 26 February.
    local.tm_mday -= static_cast<int>(days);
    // Lets mktime work out daylight saving for the target day; keeping the starting day's flag
    // could move the clock time by an hour.
    local.tm_isdst = -1;
    auto shifted = std::mktime(&local);
    if (shifted == static_cast<std::time_t>(-1)) return std::nullopt;
    return tessik::Date::fromUnixSeconds(static_cast<double>(shifted) + (moment.unixSeconds() - whole));
}

// "yyyy-MM-dd" of the local calendar day.
std::string dayKey(tessik::Date moment) {
    auto seconds = static_cast<std::time_t>(std::floor(moment.unixSeconds()));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

}  // namespace

RunStatus runStatus(const TestRun& run) {
    // Tested before the outcome, so a stopped run with one failed case counts as a fail, not as
    // partial.
    if (run.failed > 0 || run.reportFailed) return RunStatus::fail;
    // Errored and stopped runs are incomplete, as the debrief calls them: not passes, nor the
    // app's failures.
    if (run.outcome && *run.outcome != RunOutcome::pass)
        return *run.outcome == RunOutcome::fail ? RunStatus::fail : RunStatus::partial;
    // A recorded pass still needs its counts: 3 of 5 passed is partial, and so is 0 of 0.
    if (run.passed == run.total && run.total >= 1) return RunStatus::pass;
    return RunStatus::partial;
}

std::filesystem::path TestHistoryStore::defaultLocation() { return AppPaths::varnelDir() / "test_history.json"; }

TestHistoryStore::TestHistoryStore(std::filesystem::path file, std::ostream& console)
    : file_(std::move(file)), console_(console) {
    AppPaths::makeAppFolder(file_.parent_path());
    load();
}

void TestHistoryStore::load() {
    auto content = readWholeFile(file_, kMaxHistoryFileBytes);
    if (!content) {
        const auto& code = content.error().code;
        if (code == "read") writable_ = false;  // there, but unreadable: never write over it
        if (code == "too-large") writable_ = moveAside(file_).has_value();
        return;
    }
    auto runs = decodeRuns(*content, skipped_);
    if (!runs) {
        writable_ = moveAside(file_).has_value();
        return;
    }
    runs_ = std::move(*runs);
    // The file stays in place because its good records are in use, but the next save drops the bad
    // ones, so writing is allowed only once a copy exists.
    if (skipped_ > 0) writable_ = copyAside(file_).has_value();
}

std::optional<std::vector<TestRun>> TestHistoryStore::decodeRuns(std::string_view text, std::size_t& skipped) {
    auto json = tessik::json::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<TestRun> runs;
    for (const auto& record : *json) {
        try {
            runs.push_back(TestRun::fromJson(tessik::json::ObjectReader(record)));
        } catch (const tessik::json::DecodeError&) {
            ++skipped;
        }
    }
    return runs;
}

const TestRun& TestHistoryStore::record(RunSummary summary) {
    runs_.insert(runs_.begin(), TestRun{tessik::Uuid::random(), std::move(summary.testName),
                                        std::move(summary.testPlan), tessik::Date::now(), summary.duration,
                                        summary.passed, summary.failed, summary.total, std::move(summary.model),
                                        std::move(summary.mode), std::move(summary.bundleId), summary.reportFailed,
                                        summary.outcome});
    // Loading does not cut, so a longer file shrinks to the limit only with the first new run.
    if (runs_.size() > kMaxRuns) runs_.resize(kMaxRuns);
    save();
    changed.emit();
    // The reference points into runs_, and the next call of record invalidates it.
    return runs_.front();
}

std::vector<TestRun> TestHistoryStore::runsFor(std::string_view testName) const {
    std::vector<TestRun> found;
    std::copy_if(runs_.begin(), runs_.end(), std::back_inserter(found),
                 [&](const TestRun& run) { return run.testName == testName; });
    std::stable_sort(found.begin(), found.end(), [](const TestRun& a, const TestRun& b) { return a.date > b.date; });
    return found;
}

std::vector<Regression> TestHistoryStore::regressions() const {
    // Keys and pointers refer into runs_, which must not change while the map is in use; each
    // result gets its own copy of the name.
    std::map<std::string_view, std::vector<const TestRun*>> byName;
    for (const auto& run : runs_) byName[run.testName].push_back(&run);
    std::vector<Regression> found;
    for (auto& [name, group] : byName) {
        std::stable_sort(group.begin(), group.end(), [](const TestRun* a, const TestRun* b) { return a->date > b->date; });
        if (runStatus(*group.front()) != RunStatus::fail) continue;
        // The group is newest first, so the first match is the latest pass. With a fail on the
        // 5th, a partial run on the 4th and passes on the 3rd and 1st, lastPass is the 3rd and
        // lastFail the 5th.
        auto pass = std::find_if(group.begin(), group.end(),
                                 [](const TestRun* run) { return runStatus(*run) == RunStatus::pass; });
        if (pass == group.end()) continue;
        found.push_back({std::string(name), (*pass)->date, group.front()->date});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Regression& a, const Regression& b) { return a.lastFail > b.lastFail; });
    return found;
}

double TestHistoryStore::passRate(std::size_t last) const {
    auto count = std::min(last, runs_.size());
    if (count == 0) return 0.0;
    auto passes = std::count_if(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(count),
                                [](const TestRun& run) { return runStatus(run) == RunStatus::pass; });
    // Partial runs stay in the divisor: 3 passes among 4 runs give 75, even when `last` is 10.
    return static_cast<double>(passes) / static_cast<double>(count) * 100.0;
}

std::int64_t TestHistoryStore::averageDuration(std::size_t last) const {
    auto count = std::min(last, runs_.size());
    if (count == 0) return 0;
    auto sum = std::accumulate(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(count), std::int64_t{0},
                               [](std::int64_t total, const TestRun& run) { return total + run.duration; });
    return sum / static_cast<std::int64_t>(count);
}

std::vector<DailyCount> TestHistoryStore::dailyTrend(std::size_t days, tessik::Date now) const {
    std::vector<DailyCount> trend;
    if (days == 0) return trend;
    auto cutoff = daysBefore(now, days);
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> counts;
    for (const auto& run : runs_) {
        if (cutoff && run.date < *cutoff) continue;
        auto& [passed, failed] = counts[dayKey(run.date)];
        ++(runStatus(run) == RunStatus::pass ? passed : failed);
    }
    // With 3 days asked on 10 May this looks up the 10th, 9th and 8th, and the reverse below puts
    // the 8th first. A day without runs still gets an entry, with zeros.
    for (std::size_t i = 0; i < days; ++i) {
        auto day = daysBefore(now, i);
        if (!day) continue;
        auto found = counts.find(dayKey(*day));
        auto [passed, failed] = found == counts.end() ? std::pair<std::int64_t, std::int64_t>{} : found->second;
        trend.push_back({*day, passed, failed});
    }
    std::reverse(trend.begin(), trend.end());
    return trend;
}

void TestHistoryStore::save() {
    auto name = file_.filename().string();
    if (!writable_) {
        printLine(console_, "[Varnel] \u26A0\uFE0F Not writing ", name, ": its content could not be read or set aside");
        return;
    }
    try {
        auto json = tessik::json::encode(runs_);
        // With `replace`, invalid UTF-8 in a run's text is written as a replacement character; the
        // default handler would make dump throw instead.
        auto written = writeFileAtomically(file_, json.dump(2, ' ', false, tessik::json::Json::error_handler_t::replace));
        if (!written)
            printLine(console_, "[Varnel] \u26A0\uFE0F Failed to write ", name, ": ", written.error().message);
    } catch (const tessik::json::EncodeError&) {
        printLine(console_, "[Varnel] \u26A0\uFE0F Failed to encode data for ", name);
    }
}

}  // namespace varnel
