// Requests per second through the HTTP API of a TessikMCP child process, 8 clients at once,
// a new connection per request (the server answers one request per connection and closes),
// beside a minimal C server of the same shape (floor/http_floor.c) in the same run: rounds
// alternate between the two, and the figure to quote is `ratio`, TessikMCP's rate over the
// floor's, the median of the rounds.

#include "MeasuredBinary.h"
#include "RawHttp.h"
#include "common/ApiToken.h"
#include "support/HeldPort.h"

#include "common/Process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessik::mcp::http::testing::roundTrip;
using tessik::testing::HeldPort;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 1000;  // per round; connections linger in TIME_WAIT
// An odd count leaves one middle sample, so each reported median comes from a round that was
// really measured.
constexpr int kRounds = 5;

struct Server {
    std::uint16_t port = 0;
    std::unique_ptr<tessik::ChildProcess> process;
};

// Turns a failed start into an exception, so callers get a running child or none at all. The
// caller owns the returned process.
std::unique_ptr<tessik::ChildProcess> startChild(std::vector<std::string> arguments,
                                                 std::map<std::string, std::optional<std::string>> environment = {}) {
    auto child = tessik::ChildProcess::start({.arguments = std::move(arguments), .environment = std::move(environment)});
    if (!child) throw std::runtime_error("could not start " + child.error().message);
    return std::move(*child);
}

// Waits until `request` on `port` is answered 200.
void waitUntilServing(std::uint16_t port, const std::string& request) {
    // Up to 100 tries with 50 ms pauses, so at least 5 seconds pass before giving up. A refused
    // connection is expected while the child is still starting, so exceptions count as "not yet",
    // as does a reply other than 200.
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            if (roundTrip(port, request).starts_with("HTTP/1.1 200")) return;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the server did not answer");
}

std::string authorization() {
    // Built once and then reused. If the token never appears, the throw leaves the static
    // uninitialised, and the next call polls again.
    static const std::string header = [] {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (auto token = tessik::apitoken::read()) return "Authorization: " + tessik::apitoken::bearer(*token) + "\r\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("TessikMCP wrote no API token");
    }();
    return header;
}

// Started as Varnel starts it: nothing on standard input, so it serves HTTP.
Server& tessikMCP() {
    // Started on first use and shared by both benchmarks, so the child's start-up is paid once.
    static Server instance = [] {
        Server started;
        // The temporary HeldPort ends with this statement, before the child is started on that
        // port number.
        started.port = HeldPort().port();
        started.process = startChild({measuredTessikMCP()}, {{"TESSIK_PORT", std::to_string(started.port)}});
        waitUntilServing(started.port, "GET /status HTTP/1.1\r\n" + authorization() + "\r\n");
        return started;
    }();
    return instance;
}

Server& floorServer() {
    static Server instance = [] {
        Server started;
        started.port = HeldPort().port();
        // hardware_concurrency() may return 0 when the count is unknown; the lower bound keeps
        // this argument at 2 or more.
        started.process = startChild({HTTP_FLOOR_BINARY, std::to_string(started.port),
                                      std::to_string(std::max(2u, std::thread::hardware_concurrency()))});
        waitUntilServing(started.port, "GET / HTTP/1.1\r\n\r\n");
        return started;
    }();
    return instance;
}

struct Round {
    double perSecond = 0;
    std::size_t failures = 0;
};

// kClients threads, each making kRequestsPerClient round trips.
Round measure(std::uint16_t port, const std::string& request) {
    // Shared by the client threads, hence atomic.
    std::atomic<std::size_t> failures{0};
    // The clock starts before the threads are created, so their creation counts in the time,
    // equally for both servers.
    auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            for (int n = 0; n < kRequestsPerClient; ++n) {
                try {
                    if (!roundTrip(port, request).starts_with("HTTP/1.1 200 OK")) ++failures;
                } catch (const std::exception&) {
                    // Caught inside the thread, because an exception leaving a thread function
                    // would terminate the whole benchmark.
                    ++failures;
                }
            }
        });
    }
    for (auto& client : clients) client.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The rate counts attempts, failed ones included: 8 × 1000 trips in 2 s give 4000 per second.
    // Read it together with `failures`.
    return {kClients * kRequestsPerClient / seconds, failures.load()};
}

// Takes a copy, so sorting leaves the caller's round order alone. Needs at least one value; with
// five it returns the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void againstFloor(benchmark::State& state, const std::string& request) {
    // Both servers are up before the timed loop begins, so their start-up stays out of the
    // measured time.
    auto& measured = tessikMCP();
    auto& floor = floorServer();
    std::vector<double> rates, floorRates, ratios;
    std::size_t failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The two runs of a round follow each other directly, so a slow spell on the machine
            // tends to touch both and partly cancels in their ratio.
            auto ours = measure(measured.port, request);
            auto least = measure(floor.port, request);
            rates.push_back(ours.perSecond);
            floorRates.push_back(least.perSecond);
            ratios.push_back(ours.perSecond / least.perSecond);
            failures += ours.failures + least.failures;
        }
    }
    state.counters["per_second"] = median(rates);
    state.counters["floor_per_second"] = median(floorRates);
    // The median of the per-round ratios, which can differ from `per_second` over
    // `floor_per_second`. Rounds of 100/200, 200/250 and 300/1000 have ratios 0.5, 0.8 and 0.3,
    // median 0.5, while the medians 200 and 250 would give 0.8.
    state.counters["ratio"] = median(ratios);
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_HttpGetStatus(benchmark::State& state) {
    againstFloor(state, "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(tessikMCP().port) + "\r\n" +
                            authorization() + "\r\n");
}

void BM_HttpMcpPing(benchmark::State& state) {
    // The same bytes go to both servers. Content-Length is taken from this string, so the body can
    // be edited without touching the headers.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    againstFloor(state, "POST /mcp HTTP/1.1\r\n" + authorization() + "Content-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
}

// One iteration already runs every round, 80,000 requests over both servers, so the library must
// not repeat it to fill its time. Real time is used because the work happens in client threads and
// child processes while this thread mostly waits in join().
BENCHMARK(BM_HttpGetStatus)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpMcpPing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
