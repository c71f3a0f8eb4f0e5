// Round trips through a TessikMCP child process: write one request line, read its reply.
// Reports requests per second (items_per_second) and the median and 99th-percentile
// latency of one round trip.

#include "support/PipedProcess.h"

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
    return PipedProcess({.program = TESSIK_MCP_BINARY, .environment = {{"TESSIK_AXE_PATH", ""}}});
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

}  // namespace

BENCHMARK_MAIN();
