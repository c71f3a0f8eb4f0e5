// The TessikMCP status probe the application runs before starting its server: against a
// refused port (nothing listens) and against the real server answering GET /status.

#include "core/mcp/MCPService.h"

#include "common/Process.h"
#include "testing/TemporaryDirectory.h"
#include "testing/UnusedPort.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using varnel::MCPService::probeStatus;
using varnel::MCPService::StatusProbe;

// The port is picked once and nothing is started on it, so each probe measures how fast a refused
// connection is recognised.
void BM_StatusProbeRefusedPort(benchmark::State& state) {
    int port = tessik::testing::unusedLoopbackPort();
    for (auto _ : state) {
        if (probeStatus(port) != StatusProbe::nothing) state.SkipWithError("something answered");
    }
}
BENCHMARK(BM_StatusProbeRefusedPort)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Times only probes of a server that is already up; its start and the wait for its first answer
// come before the measured loop.
void BM_StatusProbeRunningServer(benchmark::State& state) {
    tessik::testing::TemporaryDirectory home("status-probe-bench");
    int port = tessik::testing::unusedLoopbackPort();
    tessik::ChildProcessRequest request;
    request.arguments = {VARNEL_TESSIKMCP};
    // HOME and the temporary folder both point into `home`, which is declared before the server's
    // handle and so outlives it.
    request.environment = {{"TESSIK_PORT", std::to_string(port)}, {"HOME", home.path().string()},
                           {"TESSIK_TMP_DIR", home.path().string()}};
    auto server = tessik::ChildProcess::start(std::move(request));
    if (!server) {
        state.SkipWithError("TessikMCP did not start");
        return;
    }
    // Polls until the first proper answer, at most 200 times with 20 ms between, so up to 4 s of
    // sleeping plus the probes themselves. Running out is not reported here; the check in the
    // measured loop catches it.
    for (int i = 0; i < 200 && probeStatus(port) != StatusProbe::ours; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto _ : state) {
        if (probeStatus(port) != StatusProbe::ours) state.SkipWithError("the server did not answer as TessikMCP");
    }
}
BENCHMARK(BM_StatusProbeRunningServer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
