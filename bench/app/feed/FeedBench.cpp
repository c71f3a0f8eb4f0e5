// The live feed: an append to the list model at the end of a 5,000-item run (goal: under
// 10 µs), and a 2,000-line report classified and escaped (goal: under 5 ms).
#include "FeedRowModel.h"

#include "core/feed/MarkdownLines.h"
#include "core/model/FeedItem.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using varnel::FeedItem;
using varnel::FeedItemType;

// A run's rhythm: text, then a tool call and its result, now and then thinking.
FeedItem itemAt(int i)
{
    switch (i % 5) {
    case 0: return FeedItem(FeedItemType::agentText, "Checking step " + std::to_string(i), "Some prose of the agent");
    case 1: return FeedItem(FeedItemType::toolCall, "Reading screen layout", "@@mcp__TessikMCP__tessik_screen_html@@ ");
    case 2: return FeedItem(FeedItemType::toolResult, "Reading screen layout", "@@tessik_screen_html@@ [ok] <html>");
    case 3: return FeedItem(FeedItemType::thinking, "Thinking...");
    default: return FeedItem(FeedItemType::toolCall, "tap", "@@tap@@ x: 10\ny: 20");
    }
}

void BM_AppendAtTheEndOfALongRun(benchmark::State& state)
{
    std::vector<FeedItem> items;
    for (int i = 0; i < 5000 + static_cast<int>(state.max_iterations); ++i)
        items.push_back(itemAt(i));
    FeedRowModel model;
    for (int i = 0; i < 5000; ++i)
        model.append(items[static_cast<std::size_t>(i)]);
    std::size_t next = 5000;
    for (auto _ : state)
        model.append(items[next++ % items.size()]);
    state.SetLabel(std::to_string(model.rowCount()) + " rows");
}
BENCHMARK(BM_AppendAtTheEndOfALongRun)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ReportOfTwoThousandLines(benchmark::State& state)
{
    std::string report;
    char const* kLines[] = {"## Summary", "| Step | Result |", "|---|---|", "| Sign in | **PASS** |",
        "- Checkout FAIL: total shows `$0.00` after [the coupon](https://example.com)", "> *Note* seen twice", "---",
        "Plain line with <tags> & 'quotes' WARN"};
    for (int i = 0; i < 2000; ++i)
        report += std::string(kLines[i % 8]) + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(varnel::MarkdownLines::reportLines(report));
}
BENCHMARK(BM_ReportOfTwoThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
