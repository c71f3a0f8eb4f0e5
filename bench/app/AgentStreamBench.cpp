// Goals: a 20,000-event Claude Code transcript holding 50 one-megabyte screenshot results maps
// to feed items in under 2 s (the transcript is built in memory; the time is the mapping
// alone), and a line the Claude Code tool writes reaches the run's item callback with a
// median delay under 1 ms. For the delay the benchmark runs itself as the tool: started with
// the tool's arguments it writes assistant texts carrying the monotonic time of their
// writing, 2 ms apart; the delay is the time of the callback minus that stamp.
// BM_MapBurstIntoTheLog, without a goal of its own, gives the reading thread's share of the
// window benchmark's burst.

#include "core/agent/AgentService.h"
#include "core/agent/ClaudeStreamMapper.h"

#include "testing/TemporaryDirectory.h"

#include "BurstLines.h"
#include "StampedClaude.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>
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

// The window benchmark's burst as its fake agent writes it, through the mapper and into the
// session log as a run does (the log held over the read, written at its end).
void BM_MapBurstIntoTheLog(benchmark::State& state) {
    constexpr int kLines = 5000;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(varnel::bench::burstLine(i).dump());
    tessik::testing::TemporaryDirectory tmp("burst-bench");
    std::ostringstream console;
    varnel::SessionLogger log(tmp.path(), console);
    log.startSession("bench", {});
    std::vector<varnel::FeedItem> items;
    items.reserve(kLines);
    for (auto _ : state) {
        items.clear();
        varnel::ClaudeStreamMapper mapper([&items](varnel::FeedItem item) { items.push_back(std::move(item)); }, &log);
        log.holdWrites();
        for (const auto& line : lines) mapper.mapLine(line);
        log.flush();
    }
    if (items.size() != kLines) state.SkipWithError("lines were lost");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLines);
}
BENCHMARK(BM_MapBurstIntoTheLog)->Unit(benchmark::kMillisecond);

constexpr int kStampedLines = 200;
constexpr char kStampPrefix[] = "stamp ";

class NoPreparation final : public varnel::DevicePreparation {
public:
    void prepare(const varnel::TestConfig&, varnel::PreparedRun&, const varnel::ItemCallback&) override {}
};

void BM_ClaudeLineToItem(benchmark::State& state) {
    tessik::testing::TemporaryDirectory tmp("agent-stream-bench");
    auto& logger = varnel::SessionLogger::shared();
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<double> delays;
        delays.reserve(kStampedLines);
        varnel::AgentService service({[](const varnel::TestConfig&, std::function<bool()>) {
                                          return std::make_unique<NoPreparation>();
                                      },
                                      logger,
                                      [] { return varnel::MCPService::HealOutcome{}; },
                                      {[] { return std::optional<std::string>(); },
                                       [] { return std::optional<std::string>(); }},
                                      tmp.path()});
        varnel::TestConfig config;
        config.testPlan = "bench";
        config.claudePath = bench::selfPath();
        config.testTimeoutMinutes = 0;
        service.run(config, [&](varnel::FeedItem item) {
            const auto now = bench::nowNanoseconds();
            const auto& text = item.detail() ? *item.detail() : item.title();
            if (text.rfind(kStampPrefix, 0) != 0) return;
            std::lock_guard lock(mutex);
            delays.push_back(static_cast<double>(now - std::stoll(text.substr(sizeof kStampPrefix - 1))) / 1e9);
        });
        if (delays.size() != kStampedLines) {
            state.SkipWithError("lines were lost");
            break;
        }
        std::sort(delays.begin(), delays.end());
        state.SetIterationTime(delays[delays.size() / 2]);
        state.counters["p99_ms"] = delays[delays.size() * 99 / 100] * 1e3;
    }
}
BENCHMARK(BM_ClaudeLineToItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--output-format") == 0) return bench::actAsStampedClaude(kStampedLines, kStampPrefix, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
