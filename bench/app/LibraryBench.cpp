// Goals: a 500-run history loads in under 20 ms and records a run in under 30 ms; 1,000 saved
// cases with 50-step flows load in under 100 ms; extractAndSaveLessons over a 5,000-item feed
// in under 10 ms.

#include "core/library/TestHistoryStore.h"
#include "core/library/TestLibraryStore.h"

#include "testing/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using tessik::testing::TemporaryDirectory;

// A history file of 500 runs with plans of a few hundred characters.
fs::path fullHistory(const TemporaryDirectory& folder) {
    auto file = folder.path() / "test_history.json";
    if (fs::exists(file)) return file;
    TestHistoryStore store(file);
    std::string plan(300, 'p');
    for (std::size_t i = 0; i < TestHistoryStore::kMaxRuns; ++i)
        store.record({"run " + std::to_string(i), plan, 60, 3, 1, 4, "sonnet", "simulatorOnly", "com.tessik.SampleShop"});
    return file;
}

void BM_HistoryLoadOf500Runs(benchmark::State& state) {
    TemporaryDirectory folder("history-bench");
    auto file = fullHistory(folder);
    for (auto _ : state) {
        TestHistoryStore store(file);
        benchmark::DoNotOptimize(store.runs().data());
    }
}
BENCHMARK(BM_HistoryLoadOf500Runs)->Unit(benchmark::kMillisecond);

// The 501st run: the front insert, the cut to 500 and the whole file written.
void BM_HistoryRecordWith500Runs(benchmark::State& state) {
    TemporaryDirectory folder("history-bench");
    TestHistoryStore store(fullHistory(folder));
    for (auto _ : state)
        store.record({"one more", "plan", 60, 3, 1, 4, "sonnet", "simulatorOnly", "com.tessik.SampleShop"});
}
BENCHMARK(BM_HistoryRecordWith500Runs)->Unit(benchmark::kMillisecond);

void BM_LibraryLoadOf1000CasesWith50StepFlows(benchmark::State& state) {
    TemporaryDirectory folder("library-bench");
    std::vector<SavedTestCase> cases;
    for (int i = 0; i < 1000; ++i) {
        RecordedFlow flow{{}, tessik::Date::now()};
        for (int step = 0; step < 50; ++step)
            flow.steps.push_back({"Screen " + std::to_string(step), "tap", "Button " + std::to_string(step),
                                  RecordedFlow::FlowStep::Coords{195.5, 283.25}, std::nullopt, std::nullopt});
        cases.push_back({tessik::Uuid::random(), "Case " + std::to_string(i), "Sign in and check case " + std::to_string(i),
                         "Use the demo account", std::nullopt, {"smoke"}, std::move(flow), std::nullopt,
                         tessik::Date::now()});
    }
    std::ofstream(folder.path() / "test_library.json") << tessik::json::dumpPretty(tessik::json::encode(cases));
    std::ostringstream console;
    for (auto _ : state) {
        TestLibraryStore store(folder.path(), console);
        benchmark::DoNotOptimize(store.testCases().data());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder.path() / "test_library.json"));
}
BENCHMARK(BM_LibraryLoadOf1000CasesWith50StepFlows)->Unit(benchmark::kMillisecond);

// A long run's feed: tool calls, results and agent text, the report with the markers last.
std::vector<FeedItem> longFeed() {
    std::vector<FeedItem> items;
    for (int i = 0; i < 4'999; ++i) {
        switch (i % 3) {
        case 0: items.emplace_back(FeedItemType::toolCall, "tessik_tap", "{\"x\":195,\"y\":283}"); break;
        case 1: items.emplace_back(FeedItemType::toolResult, "Result", "Tapped at (195, 283) on Home; screen changed"); break;
        default: items.emplace_back(FeedItemType::agentText, "Agent", "[STEP] TC" + std::to_string(i % 40) + " checking the list"); break;
        }
    }
    items.emplace_back(FeedItemType::complete, "Final Report",
                       "## Report\n```\nLESSONS_JSON:[\"Catalogue: scroll to see the last row\"]\n```\n```\n"
                       "LESSONS_MAINTENANCE:\nRemove: [\"Old lesson\"]\nWhy: gone\n```");
    return items;
}

void BM_LessonsFromA5000ItemFeed(benchmark::State& state) {
    TemporaryDirectory folder("lessons-bench");
    std::ostringstream console;
    TestLibraryStore store(folder.path(), console);
    auto items = longFeed();
    for (auto _ : state) {
        store.extractAndSaveLessons(items);
        state.PauseTiming();
        // Back to no lessons, so every round learns and writes the lesson again.
        store.removeLesson(0, std::string(store.lessons().front()));
        store.dismissRemoval(0, std::string(store.pendingLessonRemovals().front().lesson));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LessonsFromA5000ItemFeed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel

BENCHMARK_MAIN();
