// Goal: a line written by the Claude Code child reaches the fix runner's `onOutput` with a
// median delay under 5 ms. The benchmark runs itself as the child: started with "-p", it
// writes assistant text lines carrying the monotonic time of their writing, 2 ms apart; the
// runner relays each text whole, and the delay is the time of the call minus that stamp.
// The reported time is the median delay of one run of 200 lines; p99 is a counter.

#include "core/fix/FixRunner.h"

#include "testing/TemporaryDirectory.h"

#include "StampedClaude.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 200;

void BM_ClaudeLineToOnOutput(benchmark::State& state) {
    tessik::testing::TemporaryDirectory logs("fix-bench");
    const std::string claude = bench::selfPath();
    for (auto _ : state) {
        std::vector<double> delays;
        delays.reserve(kLines);
        varnel::FixRunner runner({.linearMCPURL = "https://mcp.linear.app/mcp", .transcriptFolder = logs.path()});
        runner.runAutoApprove(claude, "bench", [&delays](const std::string& line) {
            auto now = bench::nowNanoseconds();
            if (line.rfind("[", 0) != 0) delays.push_back(static_cast<double>(now - std::stoll(line)) / 1e9);
        });
        if (delays.size() != kLines) {
            state.SkipWithError("lines were lost");
            break;
        }
        std::sort(delays.begin(), delays.end());
        state.SetIterationTime(delays[delays.size() / 2]);
        state.counters["p99_ms"] = delays[delays.size() * 99 / 100] * 1e3;
    }
}
BENCHMARK(BM_ClaudeLineToOnOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "-p") == 0) return bench::actAsStampedClaude(kLines, "", false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
