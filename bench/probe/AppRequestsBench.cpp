// What the probe adds to each request in the app, and what rules add, measured in app
// processes side by side in one run. Copies of a stand-in app (probe_requesting_app) GET the
// same small JSON answer from a loopback server, each timing its own requests from their
// start to the answer on its main thread. Four sides:
//   plain     without the probe;
//   probed    with the probe preloaded (this build's shipped one, or BENCH_TESSIK_PROBE's);
//   watched   with the probe and a client connected that reads everything, as TessikMCP is;
//   ruled     as watched, with N mock rules in force (a third each contains, prefix and
//             regular expression, none of which matches the request).
// Each side is three app processes, taken in turn: a process keeps its threads' places on
// the processors for its life, and one process a side made a run's figure a matter of where
// its four processes happened to sit.
// BM_RequestInTheApp: each iteration runs one batch of 50 requests back to back through one
// session in each side, in an order that turns. BM_RequestAsTheSampleAppMakesIt: each
// iteration runs one request in plain, probed and watched, in an order that turns, made as
// the sample app (and a real app) makes it: after an idle pause, through a session of its
// own. A figure added is the median over iterations of the difference of two batches'
// medians, so a spell of load weighs on both sides alike; a ratio is the median over
// iterations of a side's batch median over plain's. The cost of the probe is probed (and
// watched) over plain; the cost of the rules is ruled over watched, the same request with no
// rules.

#include "LoopbackServer.h"
#include "SimulatorSession.h"

#include "common/Discovery.h"
#include "companion/CompanionConnection.h"
#include "companion/CompanionMessage.h"
#include "companion/Frame.h"
#include "companion/BlockingGreeting.h"
#include "companion/models/ProbeCommands.h"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tessik::probe {
namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::string measuredProbe() {
    const char* other = std::getenv("BENCH_TESSIK_PROBE");
    return other != nullptr && *other != '\0' ? other : simulator::testing::probeLibrary();
}

struct Batch {
    double medianUs = 0;
    double cpuUs = 0;  // per request
    double switches = 0;  // per request
};

// One stand-in app process, talked to over its standard input and output.
class AppProcess {
public:
    AppProcess(const std::string& name, const std::string& url, bool withProbe)
        : folder_(fs::temp_directory_path() / ("probe-app-bench-" + std::to_string(::getpid()) + "-" + name)) {
        fs::create_directories(folder_ / "registry");
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            auto equals = text.find('=');
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        variables["HOME"] = folder_.string();
        variables["TESSIK_TMP_DIR"] = folder_.string();
        variables["TESSIK_DISCOVERY_DIR"] = (folder_ / "registry").string();
        variables.erase("LD_PRELOAD");
        if (withProbe) variables["LD_PRELOAD"] = measuredProbe();
        std::vector<std::string> texts;
        for (const auto& [key, value] : variables) texts.push_back(key + "=" + value);
        std::vector<char*> environment;
        for (auto& text : texts) environment.push_back(text.data());
        environment.push_back(nullptr);

        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        auto log = (folder_ / "app.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string program = REQUESTING_APP;
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};
        int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        toApp_ = ::fdopen(input[1], "w");
        fromApp_ = ::fdopen(output[0], "r");
        if (failed != 0 || readLine() != "ready") throw std::runtime_error("the stand-in app did not start: see " + log);
    }
    ~AppProcess() {
        std::fclose(toApp_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::fclose(fromApp_);
        fs::remove_all(folder_);
    }

    const fs::path& folder() const { return folder_; }

    // `count` requests back to back through one session; with `pause`, each after that idle
    // pause through a session of its own.
    Batch run(int count, std::optional<std::chrono::milliseconds> pause = std::nullopt) {
        if (pause)
            std::fprintf(toApp_, "%d %d\n", count, static_cast<int>(pause->count()));
        else
            std::fprintf(toApp_, "%d\n", count);
        std::fflush(toApp_);
        std::istringstream line(readLine());
        std::vector<double> times;
        Batch batch;
        for (std::string word; line >> word;) {
            if (word.starts_with("cpu="))
                batch.cpuUs = std::stod(word.substr(4)) / count;
            else if (word.starts_with("switches="))
                batch.switches = std::stod(word.substr(9)) / count;
            else
                times.push_back(std::stod(word));
        }
        batch.medianUs = median(times);
        return batch;
    }

private:
    std::string readLine() {
        std::string line;
        for (int c; (c = std::fgetc(fromApp_)) != EOF && c != '\n';) line += static_cast<char>(c);
        return line;
    }

    fs::path folder_;
    pid_t pid_ = -1;
    std::FILE* toApp_ = nullptr;
    std::FILE* fromApp_ = nullptr;
};

// A client of an app's probe that says hello, reads everything it is sent, and adds rules.
class ProbeClient {
public:
    explicit ProbeClient(const AppProcess& app) {
        discovery::DirectoryRegistry registry(app.folder() / "registry");
        std::vector<discovery::ServiceRecord> records;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             records.empty() && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            records = registry.browse(companion::kBonjourType);
        if (records.empty()) throw std::runtime_error("the probe did not advertise itself");
        socket_.connect({boost::asio::ip::address_v4::loopback(), records.at(0).port});
        if (!companion::greeting::greet(socket_, records.at(0).secret))
            throw std::runtime_error("the probe did not admit the bench's client");
        drain_ = std::thread([this] {
            std::array<char, 65536> buffer;
            std::string tail;
            boost::system::error_code error;
            while (!error) {
                auto size = socket_.read_some(boost::asio::buffer(buffer), error);
                // Only the awaited reply's identifier is looked for, across reads.
                std::lock_guard lock(mutex_);
                if (awaited_.empty()) continue;
                tail.append(buffer.data(), size);
                if (tail.find(awaited_) != std::string::npos) {
                    awaited_.clear();
                    tail.clear();
                    replied_.notify_all();
                } else if (tail.size() > awaited_.size()) {
                    tail.erase(0, tail.size() - awaited_.size());
                }
            }
        });
    }
    ~ProbeClient() {
        boost::system::error_code ignored;
        socket_.shutdown(boost::asio::socket_base::shutdown_both, ignored);
        drain_.join();
    }

    // Waits until the probe has handled every command sent before: commands are handled in
    // order on the main loop, so the reply to one sent now comes after them.
    void settle() {
        auto command = companion::CompanionMessage::empty(companion::CompanionMessageType::commandScreenText);
        command.requestId = Uuid::random();
        {
            std::lock_guard lock(mutex_);
            awaited_ = command.requestId->toString();
        }
        write(command);
        std::unique_lock lock(mutex_);
        if (!replied_.wait_for(lock, std::chrono::seconds(120), [this] { return awaited_.empty(); }))
            throw std::runtime_error("the probe did not answer");
    }

    // Rule number `n` of the mix: a third each contains, prefix and regular expression.
    void addRule(int n) {
        auto message = companion::CompanionMessage::empty(companion::CompanionMessageType::commandAddMockRule);
        std::string pattern = n % 3 == 0   ? "/endpoint-" + std::to_string(n)
                              : n % 3 == 1 ? "https://other" + std::to_string(n) + ".example.com/"
                                           : "/api/v" + std::to_string(n) + "/items/\\\\d+$";
        std::string mode = n % 3 == 0 ? "contains" : n % 3 == 1 ? "prefix" : "regex";
        message.payload = bytesFromString(R"({"urlPattern":")" + pattern + R"(","matchMode":")" + mode +
                                          R"(","responseBody":"{}")" + (n % 2 ? R"(,"httpMethod":"GET")" : "") + "}");
        write(message);
    }

private:
    void write(const companion::CompanionMessage& message) {
        auto frame = companion::encodeFrame(*message.encode(companion::KindSet::Probe));
        boost::asio::write(socket_, boost::asio::buffer(*frame));
    }

    std::mutex mutex_;
    std::condition_variable replied_;
    std::string awaited_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
    std::thread drain_;
};

// One way of running the app, in several processes that take turns.
struct Side {
    static constexpr int kCopies = 3;

    Side(const std::string& name, const std::string& url, bool withProbe, bool withClient) {
        for (int copy = 0; copy < kCopies; ++copy) {
            apps.push_back(std::make_unique<AppProcess>(name + std::to_string(copy), url, withProbe));
            if (withClient) clients.push_back(std::make_unique<ProbeClient>(*apps.back()));
        }
    }

    AppProcess& inTurn(std::size_t turn) { return *apps[turn % apps.size()]; }

    std::vector<std::unique_ptr<AppProcess>> apps;
    std::vector<std::unique_ptr<ProbeClient>> clients;
};

struct Apps {
    simkit::testing::LoopbackServer server{[](const auto&) {
        return simkit::testing::LoopbackServer::Reply{200, {{"Content-Type", "application/json"}}, R"({"items":[1,2,3]})"};
    }};
    std::string url = server.url("/api/products?page=2");
    Side plain{"plain", url, false, false};
    Side probed{"probed", url, true, false};
    Side watched{"watched", url, true, true};
    Side ruled{"ruled", url, true, true};
    int rules = 0;

    static Apps& shared() {
        static auto* apps = new Apps;
        return *apps;
    }
    void setRules(int count) {
        // In steps, each handled before the next: a reply finds room among the sends in flight.
        for (; rules < count; rules = std::min(count, rules + 40)) {
            for (auto& ruler : ruled.clients) {
                for (int n = rules; n < std::min(count, rules + 40); ++n) ruler->addRule(n);
                ruler->settle();
            }
        }
        // Warm every process and let the rules land before the clock starts.
        for (auto* side : {&plain, &probed, &watched, &ruled})
            for (auto& app : side->apps) app->run(20);
    }
};

// Each side's batches; the i-th of every side ran in the same turn.
using Batches = std::map<const Side*, std::vector<Batch>>;

// Runs one batch in each of `sides` per iteration, in an order that turns, each in the
// side's process whose turn it is; the iteration time is the `timed` side's batch median.
Batches runInTurns(benchmark::State& benchState, const std::vector<Side*>& sides, const Side& timed,
                   const std::function<Batch(AppProcess&)>& runBatch) {
    Batches batches;
    std::size_t turn = 0;
    for (auto _ : benchState) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            auto* side = sides[(i + turn) % sides.size()];
            batches[side].push_back(runBatch(side->inTurn(turn)));
        }
        ++turn;
        benchState.SetIterationTime(batches[&timed].back().medianUs / 1e6);
    }
    return batches;
}

// The median over turns of `side`'s figure less `base`'s.
double added(const Batches& batches, const Side& side, const Side& base, double Batch::*field) {
    std::vector<double> differences;
    for (std::size_t i = 0; i < batches.at(&side).size(); ++i)
        differences.push_back(batches.at(&side)[i].*field - batches.at(&base)[i].*field);
    return median(differences);
}

// The median over turns of `side`'s batch median over `base`'s.
double ratio(const Batches& batches, const Side& side, const Side& base) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < batches.at(&side).size(); ++i)
        ratios.push_back(batches.at(&side)[i].medianUs / batches.at(&base)[i].medianUs);
    return median(ratios);
}

// What the probe adds, without and with a client, to the same app without it.
void reportProbeCost(benchmark::State& benchState, const Batches& batches, const Apps& apps) {
    std::vector<double> plain;
    for (const auto& batch : batches.at(&apps.plain)) plain.push_back(batch.medianUs);
    benchState.counters["plainUs"] = median(plain);
    for (auto [name, side] : {std::pair{"probe", &apps.probed}, std::pair{"watched", &apps.watched}}) {
        std::string prefix = name;
        benchState.counters[prefix + "AddsUs"] = added(batches, *side, apps.plain, &Batch::medianUs);
        benchState.counters[prefix + "AddsRatio"] = ratio(batches, *side, apps.plain);
        benchState.counters[prefix + "AddsCpuUs"] = added(batches, *side, apps.plain, &Batch::cpuUs);
        benchState.counters[prefix + "AddsSwitches"] = added(batches, *side, apps.plain, &Batch::switches);
    }
}

void BM_RequestInTheApp(benchmark::State& benchState) {
    constexpr int kBatch = 50;
    auto& apps = Apps::shared();
    apps.setRules(static_cast<int>(benchState.range(0)));
    auto batches = runInTurns(benchState, {&apps.plain, &apps.probed, &apps.watched, &apps.ruled}, apps.probed,
                              [](AppProcess& app) { return app.run(kBatch); });
    reportProbeCost(benchState, batches, apps);
    benchState.counters["rulesAddUs"] = added(batches, apps.ruled, apps.watched, &Batch::medianUs);
}
BENCHMARK(BM_RequestInTheApp)->ArgName("rules")->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

// The sample app's own pattern, with an idle pause of the argument's milliseconds before
// each request: the app's threads (and the probe's) are asleep when it starts. One request
// a side in each turn, so that the three of a turn meet the same load.
void BM_RequestAsTheSampleAppMakesIt(benchmark::State& benchState) {
    std::chrono::milliseconds pause(benchState.range(0));
    auto& apps = Apps::shared();
    for (auto* side : {&apps.plain, &apps.probed, &apps.watched})
        for (auto& app : side->apps) app->run(5, pause);
    auto batches = runInTurns(benchState, {&apps.plain, &apps.probed, &apps.watched}, apps.watched,
                              [pause](AppProcess& app) { return app.run(1, pause); });
    reportProbeCost(benchState, batches, apps);
}
BENCHMARK(BM_RequestAsTheSampleAppMakesIt)->ArgName("pauseMs")->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
}  // namespace tessik::probe
