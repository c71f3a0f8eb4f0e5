// Goal: a 20,000-event Claude Code transcript holding 50 one-megabyte screenshot results maps
// to feed items in under 2 s. The transcript is built in memory; the time is the mapping alone.

#include "core/agent/ClaudeStreamMapper.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> transcript() {
    constexpr int kEvents = 20000;
    constexpr int kScreenshots = 50;
    const std::string image(1024 * 1024, 'A');
    std::vector<std::string> lines;
    lines.reserve(kEvents);
    lines.push_back(R"({"type":"system","session_id":"bench"})");
    for (int i = 1; i < kEvents - 1; ++i) {
        if (i % (kEvents / kScreenshots) == 0) {
            lines.push_back(R"({"type":"tool_result","tool_name":"mcp__TessikMCP__screenshot","content":[{"type":"image","data":")" +
                            image + R"("}]})");
        } else if (i % 2 == 0) {
            lines.push_back(R"({"type":"assistant","message":{"usage":{"input_tokens":120,"output_tokens":40},"content":[{"type":"text","text":"Step )" +
                            std::to_string(i) + R"(: tapping Continue"},{"type":"tool_use","name":"mcp__TessikMCP__tap","input":{"label":"Continue"}}]}})");
        } else {
            lines.push_back(R"j({"type":"tool_result","tool_name":"mcp__TessikMCP__tap","content":"Tapped Continue at (120, 480)"})j");
        }
    }
    lines.push_back(R"({"type":"result","result":"Final report","duration_ms":600000,"num_turns":150})");
    return lines;
}

void BM_MapLongTranscript(benchmark::State& state) {
    const auto lines = transcript();
    for (auto _ : state) {
        std::size_t items = 0;
        varnel::ClaudeStreamMapper mapper([&items](varnel::FeedItem item) { benchmark::DoNotOptimize(item); ++items; });
        for (const auto& line : lines) mapper.mapLine(line);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_MapLongTranscript)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
