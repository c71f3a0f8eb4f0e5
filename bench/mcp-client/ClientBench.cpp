// Round-trip time of one command.screenText request: the client frames the command, the
// peer answers on loopback, the client decodes and formats the reply and releases the
// waiting caller. The peer is FakeProbe; median and 99th percentile are reported as
// counters (microseconds).

#include "FakeProbe.h"
#include "client/TessikClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace tessik::client {
namespace {

using namespace std::chrono_literals;

void BM_ScreenTextRoundTrip(benchmark::State& state) {
    testing::FakeProbe probe({});
    probe.answer("command.screenText", "response.screenText",
                 R"({"screen":"ProductListViewController","lines":["Products","Lamp","$19.99","Chair","$49.00","Add to cart"]})");
    TessikClient client({.readyMarker = std::filesystem::temp_directory_path() / "tessik-bench-marker",
                         .log = [](std::string_view) {}});
    client.connectDirectTCP("127.0.0.1", probe.port(), 5000ms);
    if (!client.hasSynced()) {
        state.SkipWithError("no connection to the fake probe");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto text = client.requestScreenText(3000ms);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(text);
        state.SetIterationTime(elapsed);
        micros.push_back(elapsed * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_ScreenTextRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace tessik::client

BENCHMARK_MAIN();
