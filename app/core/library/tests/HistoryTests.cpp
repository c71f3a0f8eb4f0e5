/*
 * Checks how TestHistoryStore keeps runs in test_history.json and what its queries make of them,
 * then how the library's records code to JSON. Most store tests go through the file: they write it
 * by hand or with one store, then open another store on it, since loading happens at construction.
 * summary feeds record(), while makeRun and storeOf bypass it to choose dates, counts and outcomes
 * freely. Damaged content must end up in a copy beside the history, and a run counts as a pass
 * only when both its counts and its outcome allow it.
 */
#include "core/library/TestHistoryStore.h"
#include "core/model/LibraryRecords.h"

#include "testing/TemporaryDirectory.h"
#include "varnel/testing/StreamWrites.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace varnel {
namespace {

using tessik::testing::TemporaryDirectory;
namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name of a copy begins with a fixed prefix and goes on with a part that varies, so copies are
// found by prefix in the history's own folder.
std::vector<fs::path> corruptedCopies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("test_history.corrupted-")) found.push_back(entry.path());
    return found;
}

// The numbers are duration 12, passed 2, failed 1 and total 3. With no bundle id given the field
// stays absent, which the tests of the written keys rely on.
RunSummary summary(std::string name, std::optional<std::string> bundleId = std::nullopt) {
    return {name, "plan of " + name, 12, 2, 1, 3, "sonnet", "simulatorOnly", std::move(bundleId)};
}

// Each test gets its own temporary home, so no history is carried from one test to the next.
class TestHistoryStoreTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"history"};
    // Initialised from home, so it must stay declared after it. The .varnel folder does not exist
    // yet: a test that writes the file by hand has to create the folder first.
    fs::path file = home.path() / ".varnel" / "test_history.json";
};

TEST_F(TestHistoryStoreTest, RecordedRunsComeBackNewestFirst) {
    {
        // This store lives in its own scope, so what is checked below comes from the file and not
        // from its memory.
        TestHistoryStore store(file);
        EXPECT_TRUE(store.runs().empty());
        store.record(summary("first", "com.a"));
        store.record(summary("second"));
    }
    TestHistoryStore store(file);
    ASSERT_EQ(store.runs().size(), 2u);
    EXPECT_EQ(store.runs()[0].testName, "second");
    EXPECT_EQ(store.runs()[0].bundleId, std::nullopt);
    EXPECT_EQ(store.runs()[1].bundleId, "com.a");
    EXPECT_EQ(store.runs()[1].duration, 12);
    auto text = readText(file);
    // The first and the last place of the key are the same, so it occurs once although two runs
    // were written.
    EXPECT_EQ(text.find("\"bundleId\""), text.rfind("\"bundleId\"")) << "an absent bundle id writes no key";
    EXPECT_EQ(text.substr(0, 6), "[\n  {\n") << "pretty-printed array";
}

TEST_F(TestHistoryStoreTest, The501stRunDropsTheOldest) {
    TestHistoryStore store(file);
    // Runs 0 to 500 are recorded, one more than the history holds, so run 0 falls off the end and
    // run 1 becomes the oldest.
    for (int i = 0; i < 501; ++i) store.record(summary("run " + std::to_string(i)));
    ASSERT_EQ(store.runs().size(), 500u);
    EXPECT_EQ(store.runs().front().testName, "run 500");
    EXPECT_EQ(store.runs().back().testName, "run 1");
    // The limit has to hold in the file as well as in memory, so a second store reads it back.
    TestHistoryStore reloaded(file);
    ASSERT_EQ(reloaded.runs().size(), 500u);
    EXPECT_EQ(reloaded.runs().front().testName, "run 500");
}

TEST_F(TestHistoryStoreTest, ABadRecordIsSkippedAndTheFileKeptAside) {
    fs::create_directories(file.parent_path());
    // The second record lacks "total", which a run must have. One bad record must cost neither the
    // good one beside it nor the text of the file.
    const std::string original = R"([
      {"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","testName":"good","testPlan":"p","date":725760000.5,
       "duration":3,"passed":1,"failed":0,"total":1,"model":"sonnet","mode":"android"},
      {"id":"6D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","testName":"no total","testPlan":"p","date":1,
       "duration":3,"passed":1,"failed":0,"model":"sonnet","mode":"android"}
    ])";
    std::ofstream(file) << original;
    TestHistoryStore store(file);
    ASSERT_EQ(store.runs().size(), 1u);
    EXPECT_EQ(store.runs()[0].testName, "good");
    // The half second must survive, and .5 is exact in binary, so plain equality is enough here.
    EXPECT_EQ(store.runs()[0].date.referenceSeconds(), 725760000.5);
    EXPECT_EQ(store.skippedRecords(), 1u);
    auto copies = corruptedCopies(file.parent_path());
    ASSERT_EQ(copies.size(), 1u);
    // The copy is compared with the whole original text, so the skipped record can still be
    // recovered from it by hand.
    EXPECT_EQ(readText(copies[0]), original);
}

TEST_F(TestHistoryStoreTest, AnUnreadableFileIsMovedAsideNeverOverwritten) {
    fs::create_directories(file.parent_path());
    // This is valid JSON, but an object where a list is expected, so there is no single record to
    // skip and the whole file counts as unreadable.
    std::ofstream(file) << "{\"not\": \"a list\"}";
    TestHistoryStore store(file);
    EXPECT_TRUE(store.runs().empty());
    // Recording is what would overwrite the old content. By then it must be in the copy, and the
    // new file holds this one run alone.
    store.record(summary("after"));
    auto copies = corruptedCopies(file.parent_path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readText(copies[0]), "{\"not\": \"a list\"}");
    EXPECT_EQ(TestHistoryStore(file).runs().size(), 1u);
}

// Mended: the store's lines reached its console in pieces, which a line of another of
// Varnel's threads could cut; each is one write now.
TEST_F(TestHistoryStoreTest, AFolderInTheWayIsNotAHistory) {
    // Reading fails for a reason other than absence: the store never writes there, and says so.
    fs::create_directories(file);
    // Collects each write as its own entry. Comparing the list rather than the joined text is what
    // proves that the message went out in one piece.
    varnel::testing::StreamWrites console;
    TestHistoryStore store(file, console);
    store.record(summary("x"));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(console.writes(),
              std::vector<std::string>{
                  "[Varnel] \u26A0\uFE0F Not writing test_history.json: its content could not be read or set aside\n"});
}

// Mended: a failed write of the history is reported, not silent; the run stays in memory.
TEST_F(TestHistoryStoreTest, AFailedWriteIsLoggedAndTheRunKept) {
    std::ostringstream console;
    TestHistoryStore store(file, console);
    // The store is already open and has read an absent history, so the failure can come only from
    // the write that follows.
    fs::remove_all(file.parent_path());
    // With a plain file under the folder's name, nothing can be created below it. Taking
    // permissions away would not do the same for a test run as root.
    std::ofstream(file.parent_path()) << "a file where the folder was";
    store.record(summary("kept"));
    ASSERT_EQ(store.runs().size(), 1u);
    // Just the beginning is compared, since the rest of the line gives the cause of the failure.
    EXPECT_TRUE(console.str().starts_with("[Varnel] \u26A0\uFE0F Failed to write test_history.json: ")) << console.str();
}

TEST_F(TestHistoryStoreTest, RecordsWrittenBeforeTheBundleIdLoadWithoutIt) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"([{"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","testName":"old","testPlan":"p","date":1,)"
                           R"("duration":3,"passed":1,"failed":0,"total":1,"model":"opus","mode":"devMode"}])";
    TestHistoryStore store(file);
    ASSERT_EQ(store.runs().size(), 1u);
    EXPECT_EQ(store.runs()[0].bundleId, std::nullopt);
    EXPECT_EQ(store.skippedRecords(), 0u);
    // A missing bundle id is a normal older record and no damage, so nothing is skipped and no
    // copy is made.
    EXPECT_TRUE(corruptedCopies(file.parent_path()).empty());
}

// Builds a whole run, with the date and outcome a test needs and a new random id on each call.
// Passed, failed and total are taken as given and need not add up.
TestRun makeRun(std::string name, std::int64_t passed, std::int64_t failed, std::int64_t total, tessik::Date date,
               std::int64_t duration = 10, std::optional<RunOutcome> outcome = std::nullopt) {
    return {tessik::Uuid::random(), std::move(name), "plan", date, duration, passed, failed, total, "sonnet",
            "simulatorOnly", std::nullopt, false, outcome};
}

// Writes the runs straight to the file and loads them. The order given is the order in the file,
// so callers list the newest run first wherever a query takes the first few.
TestHistoryStore storeOf(const fs::path& file, const std::vector<TestRun>& runs) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << tessik::json::dumpPretty(tessik::json::encode(runs));
    return TestHistoryStore(file);
}

TEST_F(TestHistoryStoreTest, StatusPassRateAndAverageDuration) {
    // No cases at all is partial, not a pass, even though passed equals total.
    EXPECT_EQ(runStatus(makeRun("a", 0, 0, 0, {})), RunStatus::partial);
    // One failed case decides the status, although the passed count equals the total here.
    EXPECT_EQ(runStatus(makeRun("a", 3, 1, 3, {})), RunStatus::fail);
    EXPECT_EQ(runStatus(makeRun("a", 2, 0, 2, {})), RunStatus::pass);
    EXPECT_EQ(runStatus(makeRun("a", 1, 0, 2, {})), RunStatus::partial);

    // Without runs the rate is 0, so the division by the number of runs must not take place.
    EXPECT_EQ(TestHistoryStore(file).passRate(10), 0.0);
    // One pass, one failure and one partial run give 1 of 3, or 33.3 percent: a partial run counts
    // in the total but not as a pass. Asking for 10 runs when there are 3 divides by 3.
    auto store = storeOf(file, {makeRun("a", 1, 0, 1, {}, 1), makeRun("b", 0, 1, 1, {}, 2), makeRun("c", 0, 0, 1, {}, 4)});
    EXPECT_NEAR(store.passRate(10), 33.333333, 1e-5);
    EXPECT_EQ(store.passRate(1), 100.0);
    // The two newest runs took 1 and 2 seconds. Their mean of 1.5 is cut to 1, not rounded up.
    EXPECT_EQ(store.averageDuration(2), 1);
    EXPECT_EQ(store.averageDuration(0), 0);
}

// Mended: a run that errored, was stopped or was cut short after its cases had passed was
// kept with its counts alone and read as a pass. Its outcome is kept as result.json says it,
// and only "pass" (or no outcome, in older records) lets the counts make it a pass.
TEST_F(TestHistoryStoreTest, TheOutcomeDecidesWhetherARunWhoseCasesAllPassedPassed) {
    struct Case {
        std::optional<RunOutcome> outcome;
        RunStatus status;
    };
    // The counts are the same in each case, 2 passed of 2, so the outcome alone makes the
    // difference. Only a fail outcome gives a fail; the ones that merely ended early or found no
    // tests give partial.
    const Case cases[] = {
        {std::nullopt, RunStatus::pass},          {RunOutcome::pass, RunStatus::pass},
        {RunOutcome::fail, RunStatus::fail},      {RunOutcome::error, RunStatus::partial},
        {RunOutcome::stopped, RunStatus::partial}, {RunOutcome::incomplete, RunStatus::partial},
        {RunOutcome::noTests, RunStatus::partial},
    };
    for (const auto& c : cases) {
        // An absent outcome has no raw value to print, so the trace names it separately.
        SCOPED_TRACE(c.outcome ? rawValue(*c.outcome) : "(none)");
        EXPECT_EQ(runStatus(makeRun("a", 2, 0, 2, {}, 10, c.outcome)), c.status);
    }
    // An outcome never lifts counts that did not pass.
    EXPECT_EQ(runStatus(makeRun("a", 1, 1, 2, {}, 10, RunOutcome::pass)), RunStatus::fail);
    EXPECT_EQ(runStatus(makeRun("a", 1, 0, 2, {}, 10, RunOutcome::pass)), RunStatus::partial);
}

TEST_F(TestHistoryStoreTest, TheOutcomeIsWrittenLastAndReadBackAndOlderRecordsLoadWithout) {
    {
        TestHistoryStore store(file);
        auto stopped = summary("stopped");
        stopped.outcome = RunOutcome::stopped;
        store.record(stopped);
        store.record(summary("no outcome"));
    }
    auto text = readText(file);
    // The stopped run was recorded first and so stands last in the file. The text runs to the end
    // of the array to show that no key follows the outcome. It has no bundle id, so the outcome
    // comes right after the mode.
    EXPECT_NE(text.find("\"mode\": \"simulatorOnly\",\n    \"outcome\": \"stopped\"\n  }\n]"), std::string::npos)
        << "the one new key, after the others: " << text;
    EXPECT_EQ(text.find("\"outcome\""), text.rfind("\"outcome\"")) << "no outcome writes no key";
    TestHistoryStore store(file);
    ASSERT_EQ(store.runs().size(), 2u);
    EXPECT_EQ(store.runs()[0].outcome, std::nullopt);
    EXPECT_EQ(store.runs()[1].outcome, RunOutcome::stopped);
    EXPECT_EQ(store.skippedRecords(), 0u);

    // Each raw value result.json uses reads back; anything else is a bad record, not a pass.
    for (auto outcome : kAllRunOutcomes) {
        // The whole run is compared after the round trip, not just its outcome, so a raw value
        // that is written one way and read another fails here.
        auto run = makeRun("a", 1, 0, 1, {}, 1, outcome);
        EXPECT_EQ(tessik::json::decodeText<TestRun>(tessik::json::encodeText(run).value()).value(), run)
            << rawValue(outcome);
    }
    // Left without its closing brace, so that each case below can add an outcome, or none, and
    // close the object itself.
    const std::string record = R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","testName":"t","testPlan":"p","date":1,)"
                               R"("duration":3,"passed":1,"failed":0,"total":1,"model":"opus","mode":"devMode")";
    EXPECT_EQ(tessik::json::decodeText<TestRun>(record + "}").value().outcome, std::nullopt);
    EXPECT_EQ(tessik::json::decodeText<TestRun>(record + R"(,"outcome":null})").value().outcome, std::nullopt);
    // Matching is exact: other capitals, a longer word, an empty string and values that are not
    // strings all make the record fail. Reading them as no outcome would let the counts turn the
    // run into a pass.
    for (const char* bad : {R"("Pass")", R"("passed")", "\"\"", "1", "true"})
        EXPECT_FALSE(tessik::json::decodeText<TestRun>(record + ",\"outcome\":" + bad + "}").ok()) << bad;
}

// Every query reads a run that passed its cases but did not pass as not passed.
TEST_F(TestHistoryStoreTest, TheQueriesNeverCountARunThatDidNotPassAsAPass) {
    auto at = [](double seconds) { return tessik::Date::fromReferenceSeconds(seconds); };
    auto now = tessik::Date::now();
    // Five of the six runs have passing counts and an outcome that is no pass; the sixth, the
    // newest cart run, failed outright.
    auto store = storeOf(file, {
                                   makeRun("login", 2, 0, 2, now, 10, RunOutcome::error),
                                   makeRun("login", 2, 0, 2, now, 10, RunOutcome::stopped),
                                   makeRun("login", 2, 0, 2, now, 10, RunOutcome::incomplete),
                                   makeRun("cart", 0, 1, 1, at(300)),
                                   makeRun("cart", 2, 0, 2, at(200), 10, RunOutcome::error),
                                   makeRun("cart", 2, 0, 2, at(100), 10, RunOutcome::stopped),
                               });
    EXPECT_EQ(store.passRate(3), 0.0);
    // The newest cart run failed, but the two before it ended in an error and a stop. Neither is a
    // pass to fall back from, so this is no regression.
    EXPECT_TRUE(store.regressions().empty()) << "cart never passed";
    // Today's three login runs all land in the second count, which takes every run that is not a
    // pass. The cart runs lie outside the one day asked for.
    EXPECT_EQ(store.dailyTrend(1, now), (std::vector<DailyCount>{{now, 0, 3}}));
}

TEST_F(TestHistoryStoreTest, RegressionsAreTestsFailingAfterAPass) {
    auto at = [](double seconds) { return tessik::Date::fromReferenceSeconds(seconds); };
    auto store = storeOf(file, {
                                   makeRun("login", 0, 1, 1, at(300)),  // newest: fail
                                   makeRun("login", 0, 0, 1, at(200)),  // partial
                                   makeRun("login", 1, 0, 1, at(100)),  // pass
                                   makeRun("never", 0, 1, 1, at(500)),
                                   makeRun("never", 0, 1, 1, at(400)),
                                   makeRun("fixed", 1, 0, 1, at(700)),
                                   makeRun("fixed", 0, 1, 1, at(600)),
                                   makeRun("later", 0, 2, 2, at(900)),
                                   makeRun("later", 2, 0, 2, at(800)),
                               });
    // A result names the test, its last pass and its newest failure. For login the partial run at
    // 200 is stepped over to reach the pass at 100. "never" has no pass and "fixed" passes again,
    // so both are left out. "later" comes first although the file lists login before it.
    EXPECT_EQ(store.regressions(), (std::vector<Regression>{{"later", at(800), at(900)}, {"login", at(100), at(300)}}));
    auto login = store.runsFor("login");
    ASSERT_EQ(login.size(), 3u);
    EXPECT_EQ(login.front().date, at(300));
}

TEST_F(TestHistoryStoreTest, TheDailyTrendFollowsTheLocalCalendar) {
    // The value is copied into a string at once, because setenv may invalidate the pointer that
    // getenv returned.
    const char* oldZone = std::getenv("TZ");
    std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "America/New_York", 1);
    // setenv alone doesn't make the C library take up the new zone, so tzset must run before a
    // local day is worked out.
    tzset();
    // 2026-03-09 13:00 in New York, the day after clocks went forward.
    auto now = tessik::Date::fromUnixSeconds(1773075600);
    // The runs lie 1, 2, 27 and 240 hours back: two today, one at 10:00 yesterday, and one ten
    // days ago that falls outside the seven days.
    const double hour = 3600;
    auto store = storeOf(file, {
                                   makeRun("a", 1, 0, 1, tessik::Date::fromUnixSeconds(now.unixSeconds() - hour)),
                                   makeRun("b", 0, 0, 1, tessik::Date::fromUnixSeconds(now.unixSeconds() - 2 * hour)),
                                   makeRun("c", 0, 1, 1, tessik::Date::fromUnixSeconds(now.unixSeconds() - 27 * hour)),
                                   makeRun("old", 1, 0, 1, tessik::Date::fromUnixSeconds(now.unixSeconds() - 240 * hour)),
                               });
    auto trend = store.dailyTrend(7, now);
    ASSERT_EQ(trend.size(), 7u);
    // Today comes last. The partial run counts with those that did not pass, so the day shows one
    // of each.
    EXPECT_EQ(trend.back(), (DailyCount{now, 1, 1}));
    // The clocks changed at 2:00 that night, so 13:00 yesterday is already summer time and a full
    // 24 hours back.
    EXPECT_EQ(trend[5], (DailyCount{tessik::Date::fromUnixSeconds(now.unixSeconds() - 24 * hour), 0, 1}));
    // Six calendar days back at the same clock time crosses the change of the clocks.
    EXPECT_EQ(trend.front(), (DailyCount{tessik::Date::fromUnixSeconds(now.unixSeconds() - 6 * 24 * hour + hour), 0, 0}));
    EXPECT_TRUE(store.dailyTrend(0, now).empty());
    // The zone belongs to the whole process, so it is put back for later tests. A variable that
    // was unset is removed again, since an empty TZ is not the same as none.
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(LibraryRecordsTest, SavedCasesCodeByTheirRules) {
    // Has the required fields only. Its empty tag list is still written, because a case without
    // "tags" does not decode, as the first case below shows.
    SavedTestCase bare{tessik::Uuid::random(), "Login", "log in", std::nullopt, std::nullopt, {}, std::nullopt,
                       std::nullopt, tessik::Date::fromReferenceSeconds(725760000.25)};
    auto text = tessik::json::encodeText(bare).value();
    for (const char* absent : {"playbook", "figmaUrl", "recordedFlow", "lastResult"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(tessik::json::decodeText<SavedTestCase>(text).value(), bare);

    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    };
    // An optional field may be missing, but one that is present must be whole: a step can do
    // without coordinates, while coordinates with x alone make the entire case fail. Dates must be
    // numbers, not ISO text.
    const Case cases[] = {
        {"no tags", R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","name":"n","prompt":"p","createdAt":1})", false},
        {"ISO date", R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","name":"n","prompt":"p","tags":[],"createdAt":"2024-01-01T00:00:00Z"})", false},
        {"step with screen and action only",
         R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","name":"n","prompt":"p","tags":[],"createdAt":1,
            "recordedFlow":{"steps":[{"screen":"","action":"tap"}],"recordedAt":2}})", true},
        {"coordinates with x only",
         R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","name":"n","prompt":"p","tags":[],"createdAt":1,
            "recordedFlow":{"steps":[{"screen":"","action":"tap","coordinates":{"x":1}}],"recordedAt":2}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tessik::json::decodeText<SavedTestCase>(c.json).ok(), c.decodes);
    }
}

TEST(LibraryRecordsTest, AFullCaseWritesItsFieldsInOrderAndReadsBackEqual) {
    // Fills every field, in the order in which they are written, so the text can be compared whole
    // and not key by key.
    const std::string json =
        R"({"id":"5D9B5B0E-6E4A-4E55-9A0B-1C1D2E3F4A5B","name":"Checkout","prompt":"buy shoes","playbook":"pay by card",)"
        R"("figmaUrl":"https://figma.example/f","tags":["cart","smoke"],"recordedFlow":{"steps":[{"screen":"Home",)"
        R"("action":"swipe","label":"Shop","coordinates":{"x":120.5,"y":-3},"text":"hi","extra":{"direction":"up"}}],)"
        R"("recordedAt":725760000.125},"lastResult":{"passed":2,"total":3,"duration":95,"date":725760100.75},)"
        R"("createdAt":725760000.5})";
    auto decoded = tessik::json::decodeText<SavedTestCase>(json);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().createdAt.referenceSeconds(), 725760000.5);
    EXPECT_EQ(decoded.value().recordedFlow->steps[0].coordinates->x, 120.5);
    // Written back in field order, as the common coder writes numbers and slashes.
    std::string expected = json;
    // The coder writes each slash as \/. The 23 is the length of the address being replaced.
    expected.replace(expected.find("https://figma.example/f"), 23, R"(https:\/\/figma.example\/f)");
    // Coordinates are floating point, so the whole number -3 comes back as -3.0, while 120.5 stays
    // as it is.
    expected.replace(expected.find("\"y\":-3}"), 7, "\"y\":-3.0}");
    EXPECT_EQ(tessik::json::encodeText(decoded.value()).value(), expected);
}

}  // namespace
}  // namespace varnel
