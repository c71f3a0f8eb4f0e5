#pragma once

// The run history: finished runs, newest first, at most 500, in ~/.varnel/test_history.json
// as one pretty-printed JSON array. Lives on the main thread.
//
// Records are decoded one by one: a bad record is skipped (the file as it was is copied
// aside first), and a file that cannot be read as a list is moved aside as
// "test_history.corrupted-<unix seconds>.json"; a file that cannot be read at all is never
// written over.

#include "core/model/LibraryRecords.h"
#include "core/platform/Signal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// What the run lifecycle records at the end of a run.
struct RunSummary {
    std::string testName;  // the first 100 characters of the plan
    std::string testPlan;
    std::int64_t duration = 0;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t total = 0;
    std::string model;
    std::string mode;
    std::optional<std::string> bundleId;
    bool reportFailed = false;
    std::optional<RunOutcome> outcome;
};

// Derived, never stored: any failure (a case, the agent's report, the outcome "fail") fails
// the run; any other outcome than "pass" (error, stopped, incomplete, no tests) makes it
// partial however its cases stood; else all of at least one passing passes it, anything else
// is partial. Records written before the outcome was kept are judged by their counts.
enum class RunStatus { pass, fail, partial };
RunStatus runStatus(const TestRun& run);

// A test whose newest run failed after an earlier run passed.
struct Regression {
    std::string testName;
    tessik::Date lastPass;
    tessik::Date lastFail;
    bool operator==(const Regression&) const = default;
};

// One local calendar day of the trend; `date` keeps the clock time of the moment asked.
struct DailyCount {
    tessik::Date date;
    std::int64_t passed = 0;
    std::int64_t failed = 0;  // failed and partial runs
    bool operator==(const DailyCount&) const = default;
};

class TestHistoryStore {
public:
    static constexpr std::size_t kMaxRuns = 500;
    // ~/.varnel/test_history.json
    static std::filesystem::path defaultLocation();

    // Creates the file's folder when missing and loads the history. Write failures are
    // reported on `console`; the runs stay in memory.
    explicit TestHistoryStore(std::filesystem::path file = defaultLocation(), std::ostream& console = std::cout);

    const std::vector<TestRun>& runs() const { return runs_; }
    // A new run (new id, now) in front, the history cut to the newest 500, then saved.
    const TestRun& record(RunSummary summary);

    // The runs of one test (exact name), newest first.
    std::vector<TestRun> runsFor(std::string_view testName) const;
    // Newest failure first.
    std::vector<Regression> regressions() const;
    // Percentage of passing runs among the newest `last`; 0 without runs.
    double passRate(std::size_t last) const;
    // Mean whole seconds of the newest `last`, truncated; 0 without runs.
    std::int64_t averageDuration(std::size_t last) const;
    // One entry per local calendar day of the last `days` days, oldest first, today last;
    // counts runs from `now` minus `days` calendar days on.
    std::vector<DailyCount> dailyTrend(std::size_t days, tessik::Date now = tessik::Date::now()) const;

    // Records of the file that could not be decoded and were left out.
    std::size_t skippedRecords() const { return skipped_; }
    const std::filesystem::path& file() const { return file_; }

    Signal<> changed;

    // The runs of a history file's text, each record decoded on its own (`skipped` counts
    // the bad ones); none when the text is not a JSON array.
    static std::optional<std::vector<TestRun>> decodeRuns(std::string_view text, std::size_t& skipped);

private:
    void load();
    void save();

    std::filesystem::path file_;
    std::ostream& console_;
    std::vector<TestRun> runs_;
    std::size_t skipped_ = 0;
    bool writable_ = true;
};

}  // namespace varnel
