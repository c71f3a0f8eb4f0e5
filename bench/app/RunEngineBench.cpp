// Goals: test-case recognition of a 64 KB item against 50 cases under 1 ms; 5,000 items
// appended and scanned under 200 ms; a run's finish with 500 history entries under 20 ms
// on the main thread.

#include "core/state/TestCaseTracking.h"

#include "varnel/testing/RunSession.h"

#include <benchmark/benchmark.h>

namespace varnel {
namespace {

std::vector<LiveTestCase> fiftyCases() {
    std::vector<LiveTestCase> cases;
    for (int i = 1; i <= 50; ++i) cases.push_back({"TC" + std::to_string(i), "case", TCStatus::pending, std::nullopt});
    return cases;
}

// About 64 KB of agent output: step lines, results and plain text naming the cases.
std::string bigItem() {
    std::string text;
    for (int line = 0; text.size() < 64 * 1024; ++line) {
        auto id = "TC" + std::to_string(line % 50 + 1);
        switch (line % 4) {
        case 0: text += "[STEP] " + id + " opening the screen and checking the layout\n"; break;
        case 1: text += "Looked at " + id + " and the product list, nothing unusual so far\n"; break;
        case 2: text += "\u2705 " + id + " PASS the sign-in button responds\n"; break;
        default: text += "tool output: {\"label\": \"Add to cart\", \"frame\": [0, 120, 390, 44]}\n"; break;
        }
    }
    return text;
}

void BM_RecognitionOf64KBItemWith50Cases(benchmark::State& state) {
    auto text = bigItem();
    for (auto _ : state) {
        auto cases = fiftyCases();
        trackTestCases(cases, text);
        benchmark::DoNotOptimize(cases);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecognitionOf64KBItemWith50Cases)->Unit(benchmark::kMicrosecond);

using testing::RunSession;

void BM_FiveThousandItemsAppendedAndScanned(benchmark::State& state) {
    RunSession session;
    RunScript script;
    script.steps.push_back({{}, FeedItem(FeedItemType::agentText, "Agent", "Test Cases Parsed\nTC1: a\nTC2: b\nTC3: c")});
    for (int i = 0; i < 5000; ++i)
        script.steps.push_back({{}, FeedItem(FeedItemType::agentText, "Agent",
                                             "[STEP] TC" + std::to_string(i % 3 + 1) + " tapping the next button\n" +
                                                 "the screen now shows the product list with 20 rows")});
    session.runners.runScript = script;
    for (auto _ : state) {
        state.PauseTiming();
        AppState app(session.services());
        app.setTestPlan("plan");
        app.runTest(session.settings);
        session.worker.runPending();  // the runner reports every item to the executor
        state.ResumeTiming();
        session.executor.runPending();  // items appended and scanned, then the finish
        state.PauseTiming();
        if (app.feedItems().size() < 5000) state.SkipWithError("items were lost");
        session.worker.runPending();
        session.executor.runPending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FiveThousandItemsAppendedAndScanned)->Unit(benchmark::kMillisecond);

void BM_FinishWith500HistoryEntries(benchmark::State& state) {
    RunSession session;
    for (std::size_t i = 0; i < TestHistoryStore::kMaxRuns; ++i)
        session.history.record({"run " + std::to_string(i), "plan", 60, 3, 1, 4, "sonnet", "simulatorOnly", "com.shop"});
    session.runners.runScript.steps.push_back(
        {{}, FeedItem(FeedItemType::agentText, "Agent", "TC1: sign in\nTC2: cart\nTC1 PASS\nTC2 FAIL")});
    AppState app(session.services());
    app.setTestPlan("plan");
    for (auto _ : state) {
        state.PauseTiming();
        app.runTest(session.settings);
        session.worker.runPending();
        state.ResumeTiming();
        session.executor.runPending();  // the item, then the finish with its history save
        state.PauseTiming();
        session.worker.runPending();  // the result file and navigation paths, off the main thread
        session.executor.runPending();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishWith500HistoryEntries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel
