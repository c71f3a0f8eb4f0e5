// Round trips through a TessikMCP child process: write one request line, read its reply.
// Reports requests per second (items_per_second) and the median and 99th-percentile
// latency of one round trip. And the start of a stdio-only TessikMCP, as an agent starts it,
// beside a minimal C process that answers the same line (floor/stdio_floor.c).

#include "MeasuredBinary.h"
#include "support/PipedProcess.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tessik::testing::PipedProcess;
using Clock = std::chrono::steady_clock;

constexpr auto kReplyTimeout = std::chrono::seconds(10);

PipedProcess startServer() {
    return PipedProcess({.program = measuredTessikMCP(), .environment = {{"TESSIK_AXE_PATH", ""}}});
}

double percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

void roundTrips(benchmark::State& state, const std::string& request) {
    PipedProcess server = startServer();
    std::vector<double> latencies;
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        server.writeLine(request);
        auto reply = server.readLine(kReplyTimeout);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!reply) {
            state.SkipWithError("no reply");
            break;
        }
        replyBytes = reply->size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["median_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}

void BM_Ping(benchmark::State& state) { roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"); }
BENCHMARK(BM_Ping)->UseRealTime()->MinTime(2.0);

void BM_ToolsList(benchmark::State& state) { roundTrips(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"); }
BENCHMARK(BM_ToolsList)->UseRealTime()->MinTime(2.0);

// Many pings written before any reply is read: what the loop sustains when the client
// does not wait for each answer.
void BM_PingPipelined(benchmark::State& state) {
    PipedProcess server = startServer();
    const auto batch = static_cast<int>(state.range(0));
    std::string requests;
    for (int i = 0; i < batch; ++i) requests += R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
    for (auto _ : state) {
        server.write(requests);
        for (int i = 0; i < batch; ++i) {
            if (!server.readLine(kReplyTimeout)) {
                state.SkipWithError("no reply");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PingPipelined)->Arg(100)->UseRealTime()->MinTime(2.0);

double median(std::vector<double> values) { return percentile(values, 0.5); }

double childProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](timeval time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Start {
    double wallSeconds = 0;
    double processorSeconds = 0;
};

// From the start of the process to its end: initialize answered, then input closed.
Start startAndEnd(const std::string& program) {
    double processorBefore = childProcessorSeconds();
    auto start = Clock::now();
    PipedProcess process({.program = program, .environment = {{"TESSIK_AXE_PATH", ""}}});
    process.writeLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    if (!process.readLine(kReplyTimeout)) throw std::runtime_error("no reply to initialize");
    process.closeInput();
    if (!process.waitForExit(kReplyTimeout)) throw std::runtime_error("did not end with its input");
    return {std::chrono::duration<double>(Clock::now() - start).count(), childProcessorSeconds() - processorBefore};
}

// What every agent pays when it spawns TessikMCP (no HTTP: a pipe on standard input), as
// ratios to the floor's start, round by round in turn with it.
void BM_StartupAgainstFloor(benchmark::State& state) {
    std::vector<double> wall, processor, wallRatios, processorRatios;
    for (auto _ : state) {
        for (int round = 0; round < 20; ++round) {
            auto ours = startAndEnd(measuredTessikMCP());
            auto least = startAndEnd(STDIO_FLOOR_BINARY);
            wall.push_back(ours.wallSeconds * 1e3);
            processor.push_back(ours.processorSeconds * 1e3);
            wallRatios.push_back(ours.wallSeconds / least.wallSeconds);
            processorRatios.push_back(ours.processorSeconds / std::max(least.processorSeconds, 1e-4));
        }
    }
    state.counters["wall_ms"] = median(wall);
    state.counters["cpu_ms"] = median(processor);
    state.counters["wall_ratio"] = median(wallRatios);
    state.counters["cpu_ratio"] = median(processorRatios);
}
BENCHMARK(BM_StartupAgainstFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
