// Goals: one item appended to a 10,000-item feed, with the canvas's refresh of its cached
// values, under 20 us; the report found in a 10,000-item feed whose final report is 200 KB
// under 2 ms; the report object cut out of an agent's text that is not all ASCII at a cost
// linear in its size (per megabyte); the debrief's summary of a 10,000-item feed whose final
// report is 200 KB, with its bug lines, under 1 ms.

#include "core/canvas/CanvasModel.h"
#include "core/canvas/DebriefSummary.h"
#include "core/model/TestReportParser.h"

#include "varnel/testing/FeedFixtures.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/ManualWorker.h"

#include <benchmark/benchmark.h>

namespace varnel {
namespace {

using namespace testing::FeedFixtures;

FeedItem nthItem(int i) {
    switch (i % 4) {
    case 0: return toolCall("mcp__TessikMCP__tap", {{"x", std::to_string(i)}, {"y", "200"}});
    case 1: return toolResult("mcp__TessikMCP__tap", "ok", "Tapped");
    case 2: return agentText("[STEP] TC1 looking at the screen " + std::to_string(i));
    default: return thinking();
    }
}

// The canvas during a run (the report is not searched then), fed by the run state.
void BM_AppendToA10000ItemFeed(benchmark::State& state) {
    testing::RunSession session;
    session.runners.runScript.holdUntilReleased = false;
    AppState appState{session.services()};
    ManualWorker worker;
    CanvasModel canvas{{session.executor, worker, appState, session.settings, {}, {}, {}, {}, {}, {}, {}, {}}};
    appState.setTestPlan("Sign in");
    appState.runTest(session.settings);
    for (int i = 0; i < 10000; ++i) appState.appendFeedItem(nthItem(i));
    int i = 0;
    for (auto _ : state) {
        appState.appendFeedItem(nthItem(i++));
        benchmark::DoNotOptimize(canvas.fields().cachedCompletedSteps);
    }
}
BENCHMARK(BM_AppendToA10000ItemFeed)->Unit(benchmark::kMicrosecond);

std::string bigReport() {
    std::string markdown = "# Test Report\n";
    while (markdown.size() < 200 * 1024) markdown += "- [PASS] TC1 the product list shows every item with its price 🐛\n";
    std::string steps;
    for (int i = 0; i < 200; ++i) {
        if (!steps.empty()) steps += ',';
        steps += R"({"description":"TC)" + std::to_string(i) + R"(: check","status":"pass","details":"fine"})";
    }
    return markdown + "\nREPORT_JSON:{\"status\":\"pass\",\"summary\":\"ok\",\"steps\":[" + steps + "]}\n";
}

void BM_ParseTestReportOf10000Items(benchmark::State& state) {
    std::vector<FeedItem> items;
    for (int i = 0; i < 9999; ++i) items.push_back(nthItem(i));
    items.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, bigReport()));
    for (auto _ : state) benchmark::DoNotOptimize(TestReportParser::parseTestReport(items));
}
BENCHMARK(BM_ParseTestReportOf10000Items)->Unit(benchmark::kMillisecond);

// A report object of `megabytes` after the marker, its strings not all ASCII (accents,
// emoji, a combining mark): the shape that once had the text cut into characters.
std::string nonAsciiReport(std::size_t megabytes) {
    std::string steps;
    for (int i = 0; steps.size() < megabytes * 1024 * 1024; ++i) {
        if (!steps.empty()) steps += ',';
        steps += R"({"description":"TC)" + std::to_string(i) +
                 R"(: le café s’ouvre 🐛","status":"pass","details":"✅ prix affiché, e)" "\u0301" R"( {\"}"})";
    }
    return "# Rapport 🧪\nREPORT_JSON:{\"status\":\"pass\",\"summary\":\"ok ✅\",\"steps\":[" + steps + "]}\n";
}

// The scan alone, per megabyte of the text after the marker.
void BM_ExtractReportJSONAfterNonAsciiText(benchmark::State& state) {
    auto text = nonAsciiReport(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TestReportParser::extractJSONAfterMarker("REPORT_JSON:", text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractReportJSONAfterNonAsciiText)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// As a run ends: the report found in a feed whose final report is that text, decoded.
void BM_ParseTestReportAfterNonAsciiText(benchmark::State& state) {
    std::vector<FeedItem> items;
    for (int i = 0; i < 99; ++i) items.push_back(nthItem(i));
    items.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, nonAsciiReport(static_cast<std::size_t>(state.range(0)))));
    for (auto _ : state) benchmark::DoNotOptimize(TestReportParser::parseTestReport(items));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * items.back().detail()->size()));
}
BENCHMARK(BM_ParseTestReportAfterNonAsciiText)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The report has no decoded bug list, so its text is scanned for bug lines every time.
void BM_DebriefSummaryOf10000Items(benchmark::State& state) {
    std::vector<FeedItem> items;
    for (int i = 0; i < 9999; ++i) items.push_back(nthItem(i));
    std::string report = "# Test Report\n";
    for (int i = 0; report.size() < 200 * 1024; ++i)
        report += i % 20 == 0 ? "🐛 BUG-" + std::to_string(i) + ": the cart empties after going back\n"
                              : "- [PASS] TC1 the product list shows every item with its price\n";
    items.push_back(FeedItem(FeedItemType::complete, kFinalReportTitle, report + "REPORT_JSON:{\"status\":\"fail\"}"));
    std::vector<LiveTestCase> cases;
    for (int i = 0; i < 50; ++i) cases.push_back({"TC" + std::to_string(i), "case", i % 7 ? TCStatus::pass : TCStatus::fail, {}});
    std::optional<TestReport> decoded = TestReport{"fail", "summary", {}, std::nullopt};
    for (auto _ : state) benchmark::DoNotOptimize(DebriefSummary::of(items, cases, decoded, RunOutcome::fail));
}
BENCHMARK(BM_DebriefSummaryOf10000Items)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel
