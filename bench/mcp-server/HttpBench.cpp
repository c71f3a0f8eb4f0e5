// Requests per second through the HTTP API of a TessikMCP child process, 8 clients at once,
// a new connection per request (the server answers one request per connection and closes).

#include "RawHttp.h"
#include "common/ApiToken.h"
#include "support/HeldPort.h"

#include "common/Process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using tessik::mcp::http::testing::roundTrip;
using tessik::testing::HeldPort;

struct Server {
    std::uint16_t port = 0;
    std::unique_ptr<tessik::ChildProcess> process;
    std::string authorization;  // the header line with the API's token
};

// One server for every benchmark, started on a port that was free a moment ago.
Server& server() {
    static Server instance = [] {
        Server started;
        started.port = HeldPort().port();
        // Started as Varnel starts it: nothing on standard input, so it serves HTTP.
        auto child = tessik::ChildProcess::start(
            {.arguments = {TESSIK_MCP_BINARY}, .environment = {{"TESSIK_PORT", std::to_string(started.port)}}});
        if (!child) throw std::runtime_error("TessikMCP did not start: " + child.error().message);
        started.process = std::move(*child);
        for (int attempt = 0; attempt < 100; ++attempt) {
            try {
                if (auto token = tessik::apitoken::read()) {
                    started.authorization = "Authorization: " + tessik::apitoken::bearer(*token) + "\r\n";
                    if (roundTrip(started.port, "GET /status HTTP/1.1\r\n" + started.authorization + "\r\n")
                            .starts_with("HTTP/1.1 200"))
                        return started;
                }
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("TessikMCP did not serve HTTP");
    }();
    return instance;
}

void requests(benchmark::State& state, const std::string& request) {
    auto port = server().port;
    std::size_t failures = 0;
    for (auto _ : state) {
        if (!roundTrip(port, request).starts_with("HTTP/1.1 200 OK")) ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_HttpGetStatus(benchmark::State& state) {
    requests(state, "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server().port) + "\r\n" +
                        server().authorization + "\r\n");
}

void BM_HttpMcpPing(benchmark::State& state) {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    requests(state, "POST /mcp HTTP/1.1\r\n" + server().authorization + "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Bounded in count: a connection per request leaves sockets in TIME_WAIT.
BENCHMARK(BM_HttpGetStatus)->Threads(8)->Iterations(3000)->UseRealTime();
BENCHMARK(BM_HttpMcpPing)->Threads(8)->Iterations(3000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
