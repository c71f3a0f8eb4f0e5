// What capturing costs the app's main thread: recording one request or log line in the
// store and sending its event to a connected client that reads everything, including the
// send completion handled back on the main loop. And what the stores hold at their caps.

#include "log/LogLineParser.h"
#include "perf/ProbePerfMonitor.h"
#include "server/ProbeRuleCommands.h"
#include "server/ProbeServer.h"

#include "companion/BlockingGreeting.h"
#include "companion/models/ProbeCommands.h"

#include <benchmark/benchmark.h>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <ctime>
#include <malloc.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::TransferableLogEntry;
using companion::TransferableNetworkRequest;

class NoApp final : public AppEnvironment {
public:
    std::optional<std::string> bundleIdentifier() const override { return "com.example.bench"; }
    std::optional<std::string> infoText(const std::string&) const override { return std::nullopt; }
    std::string deviceName() const override { return "Bench"; }
    DefaultsMap userDefaults() const override { return {}; }
    bool hasClass(const std::string&) const override { return false; }
};

TransferableNetworkRequest sampleRequest() {
    TransferableNetworkRequest request;
    request.id = Uuid::random();
    request.timestamp = Date::now();
    request.url = "https://api.example.com/v1/products?page=2&size=20";
    request.host = "api.example.com";
    request.path = "/v1/products";
    request.method = "GET";
    request.requestHeaders = {{"Accept", "application/json"}, {"Authorization", "Bearer abc.def.ghi"}};
    request.statusCode = 200;
    request.responseHeaders = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    request.responseBody = Bytes(2048, 'x');
    request.duration = 0.123;
    request.mimeType = "application/json";
    request.screenName = "ProductList";
    request.source = "URLSession";
    return request;
}

TransferableLogEntry sampleLog() {
    auto parsed = parseLogLine("[INFO] Net.Client: GET /v1/products finished in 123 ms");
    return {Uuid::random(), Date::now(), parsed.level, parsed.category, parsed.message, "", 0, "ProductList"};
}

double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A client's first words: the greeting that proves it holds the secret of the server's
// discovery record. The server answers on its main loop, which the caller runs meanwhile.
void greetServer(boost::asio::ip::tcp::socket& socket, discovery::DirectoryRegistry& registry) {
    if (!companion::greeting::greet(socket, registry.browse(companion::kBonjourType).at(0).secret))
        throw std::runtime_error("the probe did not admit the bench's client");
}

// A server on a loop owned by the benchmark thread (its "main thread"), with one client
// that drains the socket on a thread of its own.
struct ConnectedServer {
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("probe-bench-" + std::to_string(::getpid()));
    simkit::RunLoop loop;
    discovery::DirectoryRegistry registry{directory / "registry"};
    ProbeState state;
    NoApp app;
    ProbeServer server{loop, registry, ProbeSyncBuilder(state, app), "Bench", ServerOptions{.markerPath = directory / "ready"}};
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
    std::thread drain;

    ConnectedServer() {
        std::filesystem::create_directories(directory);
        server.start();
        socket.connect({boost::asio::ip::address_v4::loopback(), server.port()});
        drain = std::thread([this] {
            greetServer(socket, registry);
            std::array<char, 65536> buffer;
            boost::system::error_code error;
            while (!error) socket.read_some(boost::asio::buffer(buffer), error);
        });
        while (!server.isConnected()) loop.runUntilIdle();
    }
    ~ConnectedServer() {
        socket.shutdown(boost::asio::socket_base::shutdown_both);
        drain.join();
        std::filesystem::remove_all(directory);
    }
};

void BM_RecordAndSendHttpRequest(benchmark::State& benchState) {
    ConnectedServer connected;
    auto request = sampleRequest();
    for (auto _ : benchState) {
        connected.state.addRequest(request);
        auto message = CompanionMessage::make(CompanionMessageType::eventHttpRequest, request);
        connected.server.send(*message);
        connected.loop.runUntilIdle();
    }
}
BENCHMARK(BM_RecordAndSendHttpRequest);

void BM_RecordAndSendLog(benchmark::State& benchState) {
    ConnectedServer connected;
    auto entry = sampleLog();
    for (auto _ : benchState) {
        connected.state.addLog(entry);
        auto message = CompanionMessage::make(CompanionMessageType::eventLog, entry);
        connected.server.send(*message);
        connected.loop.runUntilIdle();
    }
}
BENCHMARK(BM_RecordAndSendLog);

// What one added rule costs the app's main thread with 2,000 rules in force (1,000 of each
// kind) and a client connected: the command handled, the rules event handed to the client.
// Each iteration adds a mock rule and removes it again; only the addition is timed, in
// processor time of the main thread.
void BM_RuleAddAt2000Rules(benchmark::State& benchState) {
    ConnectedServer connected;
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    ProbeRuleCommands commands(mocks, intercepts, [&](const CompanionMessage& message) { connected.server.send(message); });
    for (int n = 0; n < 1000; ++n) {
        mocks.addRule(MockRule{Uuid::random(), "Mock /api/v1/items/" + std::to_string(n), "/api/v1/items/" + std::to_string(n),
                               "contains", "GET", 200, R"({"items":[1,2,3],"page":1})", {{"Content-Type", "application/json"}},
                               Date::now()});
        intercepts.addRule(InterceptRule{Uuid::random(), "Intercept /login/" + std::to_string(n), "/login/" + std::to_string(n),
                                         "prefix", std::nullopt, Date::now()});
    }
    connected.loop.runUntilIdle();
    auto command = [](CompanionMessageType type, const std::string& json) {
        auto message = CompanionMessage::empty(type);
        message.payload = bytesFromString(json);
        return message;
    };
    for (auto _ : benchState) {
        auto id = Uuid::random();
        auto add = command(CompanionMessageType::commandAddMockRule,
                           R"({"urlPattern":"/api/v2/cart","statusCode":503,"id":")" + id.toString() + R"("})");
        auto started = threadCpuSeconds();
        commands.handle(add);
        connected.loop.runUntilIdle();
        benchState.SetIterationTime(threadCpuSeconds() - started);
        commands.handle(command(CompanionMessageType::commandRemoveMockRule, R"({"ruleId":")" + id.toString() + R"("})"));
        connected.loop.runUntilIdle();
    }
}
BENCHMARK(BM_RuleAddAt2000Rules)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// Heap taken by both stores filled to their caps with typical records (2 kB response
// bodies, one-line log messages).
void BM_StoresAtTheirCaps(benchmark::State& benchState) {
    for (auto _ : benchState) {
        auto before = ::mallinfo2().uordblks;
        auto state = std::make_unique<ProbeState>();
        for (std::size_t i = 0; i < ProbeState::kCapacity; ++i) {
            state->addRequest(sampleRequest());
            state->addLog(sampleLog());
        }
        auto after = ::mallinfo2().uordblks;
        benchState.counters["storesMB"] = static_cast<double>(after - before) / 1'048'576.0;
        benchmark::DoNotOptimize(state);
    }
}
BENCHMARK(BM_StoresAtTheirCaps)->Iterations(1);

// The full sync of a store of 500 requests with 60 kB bodies each, trimmed to one frame and
// encoded: what a connecting client costs the server's I/O thread at worst.
void BM_FullSyncOfAFullStoreOfLargeBodies(benchmark::State& benchState) {
    companion::ProbeFullSyncPayload payload;
    for (int n = 0; n < 500; ++n) {
        auto request = sampleRequest();
        request.requestBody = Bytes(60'000, 'q');
        request.responseBody = Bytes(60'000, 'r');
        payload.httpRequests.push_back(std::move(request));
    }
    for (auto _ : benchState) {
        auto message = fitFullSync(payload, companion::kMaxFrameBodySize);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_FullSyncOfAFullStoreOfLargeBodies)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a connecting client costs the main thread when the store is at its worst (500
// requests with 60 kB bodies each): the longest single turn of the main loop from the
// connection until the client has read the whole full sync. Only the snapshot is taken
// on the main thread; trimming and encoding happen on the server's I/O thread.
void BM_MainThreadStallDuringTheWorstFullSync(benchmark::State& benchState) {
    ConnectedServer connected;
    for (int n = 0; n < 500; ++n) {
        auto request = sampleRequest();
        request.requestBody = Bytes(60'000, 'q');
        request.responseBody = Bytes(60'000, 'r');
        connected.state.addRequest(std::move(request));
    }
    double worstTurn = 0;
    double worstTurnCpu = 0;
    for (auto _ : benchState) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::address_v4::loopback(), connected.server.port()});
        std::atomic<bool> synced = false;
        std::thread reader([&] {
            greetServer(socket, connected.registry);
            std::array<std::uint8_t, companion::kFrameHeaderSize> header;
            boost::asio::read(socket, boost::asio::buffer(header));
            std::uint64_t length = 0;
            for (auto byte : header) length = length << 8 | byte;
            std::string body(length, '\0');
            boost::asio::read(socket, boost::asio::buffer(body));
            synced = true;
        });
        double longest = 0;
        double longestCpu = 0;
        while (!synced) {
            auto started = std::chrono::steady_clock::now();
            auto startedCpu = threadCpuSeconds();
            auto ran = connected.loop.runUntilIdle();
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            longestCpu = std::max(longestCpu, threadCpuSeconds() - startedCpu);
            if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        reader.join();
        socket.close();
        benchState.SetIterationTime(longest);
        worstTurn = std::max(worstTurn, longest);
        worstTurnCpu = std::max(worstTurnCpu, longestCpu);
    }
    // Wall time includes the main thread waiting for a core on a loaded machine; the CPU
    // time is what the sync itself took from it.
    benchState.counters["worstTurnMs"] = worstTurn * 1000;
    benchState.counters["worstTurnCpuMs"] = worstTurnCpu * 1000;
}
BENCHMARK(BM_MainThreadStallDuringTheWorstFullSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The kilobytes of the process's resident set: now, and its peak since resetPeakResidentSet().
std::uint64_t residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stoull(line.substr(std::strlen(field)));
    return 0;
}
void resetPeakResidentSet() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What a new client waits for and what the app holds meanwhile, with the store full: 500
// requests with bodies of `bodyKb` kB each way (60 kB: more than one frame holds, so the
// sync is trimmed; 20 kB: it fits whole). Timed from the end of the greeting to the first
// and to the last byte of the sync; the memory is the peak of the resident set over what it was.
void BM_FullSyncToANewClient(benchmark::State& benchState) {
    auto bodySize = static_cast<std::size_t>(benchState.range(0)) * 1000;
    ConnectedServer connected;
    for (int n = 0; n < 500; ++n) {
        auto request = sampleRequest();
        request.requestBody = Bytes(bodySize, 'q');
        request.responseBody = Bytes(bodySize, 'r');
        connected.state.addRequest(std::move(request));
    }
    ::malloc_trim(0);
    double firstByte = 0;
    double lastByte = 0;
    double addedMb = 0;
    double syncMb = 0;
    for (auto _ : benchState) {
        resetPeakResidentSet();
        auto before = residentKb("VmRSS:");
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::address_v4::loopback(), connected.server.port()});
        std::atomic<bool> synced = false;
        std::thread reader([&] {
            greetServer(socket, connected.registry);
            auto started = std::chrono::steady_clock::now();
            std::array<std::uint8_t, companion::kFrameHeaderSize> header;
            boost::asio::read(socket, boost::asio::buffer(header, 1));
            firstByte = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            boost::asio::read(socket, boost::asio::buffer(header.data() + 1, header.size() - 1));
            std::uint64_t length = 0;
            for (auto byte : header) length = length << 8 | byte;
            // Read and let go, as a client that decodes as it reads would.
            std::array<char, 65536> buffer;
            for (std::uint64_t left = length; left > 0;)
                left -= boost::asio::read(socket, boost::asio::buffer(buffer, std::min<std::uint64_t>(left, buffer.size())));
            lastByte = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            syncMb = static_cast<double>(length) / 1e6;
            synced = true;
        });
        while (!synced) {
            if (connected.loop.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        reader.join();
        socket.close();
        connected.loop.runUntilIdle();
        auto peak = residentKb("VmHWM:");
        addedMb = std::max(addedMb, peak > before ? static_cast<double>(peak - before) / 1024.0 : 0.0);
        benchState.SetIterationTime(firstByte);
    }
    benchState.counters["firstByteMs"] = firstByte * 1000;
    benchState.counters["lastByteMs"] = lastByte * 1000;
    benchState.counters["syncMB"] = syncMb;
    benchState.counters["peakAddedMB"] = addedMb;
    benchState.counters["storeMB"] = static_cast<double>(2 * bodySize * 500) / 1e6;
}
BENCHMARK(BM_FullSyncToANewClient)->Arg(60)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tessik::probe
