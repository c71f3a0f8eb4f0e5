// tools/call of tessik_screen_text end to end: the official MCP client library (Node) over
// standard I/O -> TessikMCP -> the real probe inside the sample app -> back. The client
// script times each call itself. Beside it, in turns within the same run, the probe's own
// round trip: command.screenText written on a plain socket and its reply read back on the
// same thread, with nothing between. The figures to quote are the two medians and `ratio`,
// the median of the rounds' tool call over raw round trip.

#include "SimulatorSession.h"

#include "MeasuredBinary.h"
#include "common/Discovery.h"
#include "common/JsonCoding.h"
#include "common/Process.h"
#include "companion/CompanionConnection.h"
#include "companion/CompanionMessage.h"
#include "companion/Frame.h"
#include "companion/Greeting.h"
#include "companion/models/ProbeCommands.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tessik;
using Clock = std::chrono::steady_clock;

// Each reported figure is the median of one value per round. With three rounds `median` picks
// index 3 / 2 = 1, the middle one; an even count would pick the upper of the two middle values.
constexpr int kRounds = 3;
// Used for the raw loop and handed to the client script, so both sides of the ratio rest on the
// same number of calls.
constexpr int kCallsPerRound = 1000;

// A blocking link to the probe that frames one command and reads frames until its reply.
class RawProbeLink {
public:
    // Returns only when the greeting is over: connect, read the probe's challenge, answer it from
    // the record's secret, then wait for the full sync. `screenText` relies on that order having
    // been completed.
    explicit RawProbeLink(const discovery::ServiceRecord& record) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(record.port);
        ::inet_pton(AF_INET, record.host == "localhost" ? "127.0.0.1" : record.host.c_str(), &address.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no connection to the probe");
        // Without TCP_NODELAY a small command frame could be held back until earlier data is
        // acknowledged, and that wait would be counted as round-trip time.
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        companion::greeting::ClientGreeting greeting(record.secret);
        auto challenge = json::decodeText<companion::RawCompanionMessage>(readUntil("event.hello", std::nullopt));
        // A challenge that could not be decoded passes its error on here, so the one check below
        // covers both failures.
        auto hello = challenge ? greeting.answer(challenge->payload) : Result<companion::RawCompanionMessage>(challenge.error());
        if (!hello) throw std::runtime_error("no hello for the probe: " + hello.error().message);
        send(hello->type, stringFromBytes(hello->payload), std::nullopt);
        // The sync's content is not used; reading it here keeps it out of the first round trip.
        readUntil("sync.full", std::nullopt);
    }
    ~RawProbeLink() { ::close(fd_); }
    // The destructor closes `fd_`, so a copy would close the same descriptor twice.
    RawProbeLink(const RawProbeLink&) = delete;
    RawProbeLink& operator=(const RawProbeLink&) = delete;

    // One command.screenText and its reply; the reply's body.
    std::string screenText() {
        // A new identifier for each call ties the reply to this command; a screenText reply to
        // another request is passed over.
        auto id = Uuid::random();
        send("command.screenText", {}, id);
        return readUntil("response.screenText", id);
    }

private:
    // The socket may take only part of a frame, so `rest` shrinks by what was taken: 200 of 300
    // bytes sent leaves 100 for the next pass. MSG_NOSIGNAL turns a closed peer into an error
    // return instead of a SIGPIPE that would end the benchmark.
    void send(std::string type, const std::string& payload, std::optional<Uuid> id) {
        companion::RawCompanionMessage message{std::move(type), bytesFromString(payload), Date::now(), id};
        auto frame = companion::encodeFrame(*message.encode());
        std::string_view rest = *frame;
        while (!rest.empty()) {
            auto n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("the probe closed the link");
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Returns the whole envelope as text, not only its payload. Frames that do not parse, have
    // another type or carry another identifier are dropped, so a caller cannot ask for them later.
    // Without an `id`, as in the greeting, the first frame of the type is taken.
    std::string readUntil(std::string_view type, const std::optional<Uuid>& id) {
        std::string body;
        for (;;) {
            // Buffered frames come first: one read can bring several, and blocking in recv while
            // the awaited one is already held could wait for data that never comes.
            while (decoder_.next(body) == companion::FrameDecoder::Status::Frame) {
                auto envelope = json::parse(body);
                if (!envelope || !envelope->is_object() || (*envelope)["type"] != type) continue;
                if (id && (*envelope)["requestId"] != id->toString()) continue;
                return body;
            }
            char chunk[65536];
            auto n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero means the peer closed the connection, a negative value an error; both end the
            // wait.
            if (n <= 0) throw std::runtime_error("the probe closed the link");
            // A chunk may stop in the middle of a frame. The decoder is a member, so such a
            // remainder, or frames after the one returned, stay for the next call.
            decoder_.append(std::string_view(chunk, static_cast<std::size_t>(n)));
        }
    }

    int fd_;
    companion::FrameDecoder decoder_;
};

// Takes a copy because it sorts; the caller's samples keep their order. For 1000 samples it
// returns index 500, and for none it returns 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ScreenTextToolCallRealProbe(benchmark::State& state) {
    // The client library, installed once into the build tree (as the end-to-end tests do).
    auto install = runProcess({.arguments = {CMAKE_PROGRAM, "-DSOURCE=" MCP_SDK_SOURCE, "-DTARGET=" MCP_SDK_DIR,
                                             "-DNPM=" NPM_PROGRAM, "-P", MCP_SDK_SOURCE "/install.cmake"},
                               .errorStream = ErrorStream::MergedIntoOutput,
                               .timeout = 300s});
    if (!install || !install->succeeded()) return state.SkipWithError("the MCP client library could not be installed");

    simulator::testing::SimulatorSession app({.name = "tessik-tools-bench", .discoveryFolder = "discovery"});
    if (!app.launchSampleAppWithProbe()) return state.SkipWithError("the sample app did not launch");
    discovery::DirectoryRegistry registry(*app.discoveryDirectory());
    auto records = registry.browse(companion::kBonjourType);
    // Launching does not mean the probe has advertised yet, so the registry is polled every 100 ms
    // for up to about 10 seconds.
    for (auto waited = 0ms; records.empty() && waited < 10s; waited += 100ms) {
        std::this_thread::sleep_for(100ms);
        records = registry.browse(companion::kBonjourType);
    }
    if (records.empty()) return state.SkipWithError("the probe advertised nothing");

    std::vector<double> toolCalls, rawTrips, ratios, toolP99;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<double> raw;
            {
                // The link lives in its own block so that it is closed before the client script
                // starts, and the tool calls do not share the probe with it.
                RawProbeLink link(records.back());
                // Twenty untimed calls let the new link settle before samples are taken.
                for (int i = 0; i < 20; ++i) link.screenText();
                for (int i = 0; i < kCallsPerRound; ++i) {
                    auto start = Clock::now();
                    benchmark::DoNotOptimize(link.screenText());
                    raw.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                }
            }
            auto run = runProcess({.arguments = {NODE_PROGRAM, MCP_SDK_DIR "/screen-text-bench.mjs", measuredTessikMCP(),
                                                 std::to_string(kCallsPerRound)},
                                   .environment = app.environment(),
                                   .timeout = 300s});
            if (!run || !run->succeeded()) return state.SkipWithError("the client script failed");
            auto output = run->standardOutput;
            // Anything printed before the figures is skipped by starting at the last opening
            // brace, which works only while the script prints them as one flat object.
            auto figures = json::parse(output.substr(output.rfind('{')));
            if (!figures) return state.SkipWithError("the client script printed no figures");
            double toolCall = (*figures)["median_us"].get<double>();
            toolCalls.push_back(toolCall);
            toolP99.push_back((*figures)["p99_us"].get<double>());
            rawTrips.push_back(median(raw));
            // Divided within the round, so that load which slows both sides largely cancels out.
            // The median of these is not the ratio of the medians: tool calls of 600, 800 and 900
            // over raw trips of 200, 400 and 300 give ratios 3, 2 and 3, so 3, while the medians
            // give 800 / 300, about 2.67.
            ratios.push_back(toolCall / median(raw));
        }
    }
    state.counters["calls"] = kRounds * kCallsPerRound;
    state.counters["median_us"] = median(toolCalls);
    // The middle of the rounds' 99th percentiles, not the 99th percentile of all calls pooled.
    state.counters["p99_us"] = median(toolP99);
    state.counters["raw_median_us"] = median(rawTrips);
    state.counters["ratio"] = median(ratios);
}
// One iteration, since the rounds repeat inside it; left to choose, the library could run the
// whole function again, install and launch included. The time it prints spans whole rounds, so the
// counters hold the results.
BENCHMARK(BM_ScreenTextToolCallRealProbe)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
