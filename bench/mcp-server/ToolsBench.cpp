// tools/call of tessik_screen_text end to end: the official MCP client library (Node) over
// standard I/O -> TessikMCP -> the real probe inside the sample app -> back. The client
// script times each call itself; this program launches the app, runs the script and
// reports its median and 99th percentile.

#include "SimulatorSession.h"

#include "common/JsonCoding.h"
#include "common/Process.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kCalls = 2000;

void BM_ScreenTextToolCallRealProbe(benchmark::State& state) {
    // The client library, installed once into the build tree (as the end-to-end tests do).
    auto install = tessik::runProcess({.arguments = {CMAKE_PROGRAM, "-DSOURCE=" MCP_SDK_SOURCE, "-DTARGET=" MCP_SDK_DIR,
                                                     "-DNPM=" NPM_PROGRAM, "-P", MCP_SDK_SOURCE "/install.cmake"},
                                       .errorStream = tessik::ErrorStream::MergedIntoOutput,
                                       .timeout = 300s});
    if (!install || !install->succeeded()) return state.SkipWithError("the MCP client library could not be installed");

    tessik::simulator::testing::SimulatorSession app({.name = "tessik-tools-bench", .discoveryFolder = "discovery"});
    if (!app.launchSampleAppWithProbe()) return state.SkipWithError("the sample app did not launch");

    for (auto _ : state) {
        auto run = tessik::runProcess({.arguments = {NODE_PROGRAM, MCP_SDK_DIR "/screen-text-bench.mjs", TESSIK_MCP_BINARY,
                                                     std::to_string(kCalls)},
                                       .environment = app.environment(),
                                       .timeout = 300s});
        if (!run || !run->succeeded()) return state.SkipWithError("the client script failed");
        auto output = run->standardOutput;
        auto figures = tessik::json::parse(output.substr(output.rfind('{')));
        if (!figures) return state.SkipWithError("the client script printed no figures");
        state.counters["calls"] = (*figures)["calls"].get<double>();
        state.counters["median_us"] = (*figures)["median_us"].get<double>();
        state.counters["p99_us"] = (*figures)["p99_us"].get<double>();
    }
}
BENCHMARK(BM_ScreenTextToolCallRealProbe)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
