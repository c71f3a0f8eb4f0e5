// The cost of a long run of WebSocket events on the cached state, and the round-trip time
// of one on-demand request: the client frames the command, the peer
// answers on loopback, the client decodes and formats the reply and releases the waiting
// caller. Median and 99th percentile are reported as counters, in microseconds.
//
// Against FakeProbe: command.screenText. Against the real probe inside the sample app
// (launched through the stand-in simulator tools): command.screenText, which scans the
// key window on the app's main run loop, and command.perfSnapshot.

#include "FakeProbe.h"
#include "client/TessikClient.h"
#include "testing/TemporaryDirectory.h"
#ifdef WITH_REAL_PROBE
#include "SimulatorSession.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace tessik::client {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Times `request` once per iteration and reports median and 99th percentile.
void measureRoundTrips(benchmark::State& state, const std::function<std::string()>& request) {
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto text = request();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(text);
        state.SetIterationTime(elapsed);
        micros.push_back(elapsed * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_ScreenTextRoundTripFakeProbe(benchmark::State& state) {
    // Advertised, so that the client has the secret to greet it with.
    testing::TemporaryDirectory registryFolder("client-bench");
    testing::FakeProbe probe({.discoveryDirectory = registryFolder.path()});
    probe.answer("command.screenText", "response.screenText",
                 R"({"screen":"ProductListViewController","lines":["Products","Lamp","$19.99","Chair","$49.00","Add to cart"]})");
    discovery::DirectoryRegistry registry(registryFolder.path());
    TessikClient client({.registry = &registry, .log = [](std::string_view) {}});
    client.connectDirectTCP("127.0.0.1", probe.port(), 5000ms);
    if (!client.hasSynced()) return state.SkipWithError("no connection to the fake probe");
    measureRoundTrips(state, [&] { return client.requestScreenText(3000ms); });
}
BENCHMARK(BM_ScreenTextRoundTripFakeProbe)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A stream of WebSocket connection events, each a new connection: the cached list is
// capped, so each event costs the same however many came before.
void BM_WebSocketConnectionEvents(benchmark::State& state) {
    std::vector<companion::CompanionMessage> events;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        companion::TransferableWSConnection connection{Uuid::random(), "wss://shop.example/live", "shop.example", Date::now(),
                                                       "open", {}, std::nullopt, std::nullopt};
        events.push_back({companion::CompanionMessageType::eventWsConnection,
                          bytesFromString(*json::encodeText(connection)), Date::now(), std::nullopt});
    }
    for (auto _ : state) {
        TessikClient client({.log = [](std::string_view) {}});
        for (const auto& event : events) client.handleMessage(event);
        benchmark::DoNotOptimize(client.state().wsConnections.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WebSocketConnectionEvents)->Arg(80'000)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef WITH_REAL_PROBE
// Times `request` against the probe of a freshly launched sample app.
void measureRealProbe(benchmark::State& state, const std::function<std::string(TessikClient&)>& request) {
    // The sample app with the real probe, in a home of its own, shut down at the end.
    simulator::testing::SimulatorSession app({.name = "tessik-client-bench", .discoveryFolder = "discovery"});
    app.launchSampleAppWithProbe();
    discovery::DirectoryRegistry registry(*app.discoveryDirectory());
    TessikClient client({.registry = &registry, .log = [](std::string_view) {}});
    client.waitForConnection(8000ms);
    if (!client.hasSynced()) return state.SkipWithError("the sample app's probe did not sync");
    measureRoundTrips(state, [&] { return request(client); });
}

void BM_ScreenTextRoundTripRealProbe(benchmark::State& state) {
    measureRealProbe(state, [](TessikClient& client) { return client.requestScreenText(3000ms); });
}
BENCHMARK(BM_ScreenTextRoundTripRealProbe)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PerfSnapshotRoundTripRealProbe(benchmark::State& state) {
    measureRealProbe(state, [](TessikClient& client) { return client.requestPerfSnapshot(3000ms); });
}
BENCHMARK(BM_PerfSnapshotRoundTripRealProbe)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
#endif

}  // namespace
}  // namespace tessik::client

BENCHMARK_MAIN();
