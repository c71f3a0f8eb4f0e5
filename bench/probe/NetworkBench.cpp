// What the network interceptor adds to the app's requests, measured side by side in one
// run: batches of requests through a session without the probe and through the same
// session with the interceptor first, taking turns. The interceptor is wired as in the app:
// its state store keeps the crash report's context current, and each record's event is
// queued and then made on a thread of its own, as the server's I/O thread makes it before
// writing it to its clients. Reported: the median time per request of each side, the difference, and
// the processor time and thread wake-ups (voluntary context switches of the whole
// process) the probe adds per request.
//
// Two answers: one made in memory by a protocol class after the interceptor, so that the
// interceptor's own cost stands out, and a real GET over loopback. And one rule lookup
// among 10, 100 and 1,000 rules.

#include "crash/ProbeCrashHandler.h"
#include "network/ProbeNetworkInterceptor.h"

#include "LoopbackServer.h"
#include "ProcessUsage.h"
#include "simkit/RunLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace tessik::probe {
namespace {

using namespace simkit::net;

// A small JSON answer made at once on the loading thread, in place of the network.
class MemoryAnswer final : public UrlProtocol {
public:
    using UrlProtocol::UrlProtocol;
    static bool canInit(const UrlRequest&) { return true; }
    void startLoading() override {
        auto response = HttpResponse::create(*request().url(), 200, "HTTP/1.1", HeaderFields{{"Content-Type", "application/json"}});
        client()->didReceiveResponse(*this, *response, CacheStoragePolicy::NotAllowed);
        client()->didLoadData(*this, bytesFromString(R"({"items":[1,2,3]})"));
        client()->didFinishLoading(*this);
    }
    void stopLoading() override {}
};

// A run loop on a thread of its own.
class LoopThread {
public:
    LoopThread() {
        std::promise<simkit::RunLoop*> ready;
        thread_ = std::thread([&ready] {
            simkit::RunLoop loop;
            ready.set_value(&loop);
            loop.run();
        });
        loop_ = ready.get_future().get();
    }
    ~LoopThread() {
        loop_->stop();
        thread_.join();
    }
    simkit::RunLoop& loop() { return *loop_; }

private:
    simkit::RunLoop* loop_ = nullptr;
    std::thread thread_;
};

// Stands in for the server's I/O thread: makes each queued event there, and drops it.
class EventThread {
public:
    bool queue(ProbeState::SharedRequest record) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(record));
        return true;
    }
    void sendQueued() {
        thread_.loop().post([this] {
            std::vector<ProbeState::SharedRequest> queued;
            {
                std::lock_guard lock(mutex_);
                queued.swap(queued_);
            }
            for (const auto& record : queued)
                benchmark::DoNotOptimize(companion::CompanionMessage::make(companion::CompanionMessageType::eventHttpRequest, *record));
        });
    }

private:
    LoopThread thread_;
    std::mutex mutex_;
    std::vector<ProbeState::SharedRequest> queued_;
};

struct Interception {
    // Shared with the interceptor, which records an exchange after its app was told.
    std::shared_ptr<InterceptorStores> stores = std::make_shared<InterceptorStores>();
    ProbeMockRules& mocks = stores->mocks;
    ProbeInterceptRules& intercepts = stores->intercepts;
    ProbeState& state = stores->state;
    // Shared with the interceptor, which sends after a request's answer.
    std::shared_ptr<EventThread> events = std::make_shared<EventThread>();
    std::shared_ptr<const UrlProtocolClass> interceptor = ProbeNetworkInterceptor::makeClass(
        std::make_shared<const InterceptorContext>(InterceptorStores::context(
            stores, [events = events](ProbeState::SharedRequest record) { return events->queue(std::move(record)); },
            [events = events] { events->sendQueued(); })));

    Interception() {
        state.setContextObserver([this] { ProbeCrashHandler::followState(state); });
    }

    std::shared_ptr<Session> session(ProtocolClassList classes) const {
        auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
        configuration->setProtocolClasses(std::move(classes));
        return Session::create(*configuration);
    }
};

void runGet(Session& session, const Url& url) {
    std::promise<void> done;
    session.dataTask(UrlRequest(url), [&done](const TaskResult& result) {
        benchmark::DoNotOptimize(result.data.size());
        done.set_value();
    })->resume();
    done.get_future().wait();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Side {
    std::vector<double> seconds;  // the latest batch's
    std::vector<double> batchMedians;
    ProcessUsage used;
    std::size_t count = 0;
};

constexpr int kBatch = 50;

void runBatch(Session& session, const Url& url, Side& side) {
    auto before = ProcessUsage::now();
    side.seconds.clear();
    for (int i = 0; i < kBatch; ++i) {
        auto started = std::chrono::steady_clock::now();
        runGet(session, url);
        side.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    auto after = ProcessUsage::now();
    side.used.cpuSeconds += after.cpuSeconds - before.cpuSeconds;
    side.used.wakeups += after.wakeups - before.wakeups;
    side.count += kBatch;
    side.batchMedians.push_back(median(side.seconds));
}

// Each iteration: one batch without the probe, then one with it. The iteration time is the
// probe batch's median; the counters say what the probe adds. The added time is the median
// over iterations of each pair's difference, so that a spell of load on the shared machine
// weighs on both sides of a pair alike.
void compareSides(benchmark::State& benchState, Session& plain, Session& probed, const Url& url) {
    Side sides[2];
    std::vector<double> added;
    for (auto _ : benchState) {
        runBatch(plain, url, sides[0]);
        runBatch(probed, url, sides[1]);
        added.push_back(sides[1].batchMedians.back() - sides[0].batchMedians.back());
        benchState.SetIterationTime(sides[1].batchMedians.back());
    }
    auto count = static_cast<double>(sides[1].count);
    benchState.counters["plainUs"] = median(sides[0].batchMedians) * 1e6;
    benchState.counters["probedUs"] = median(sides[1].batchMedians) * 1e6;
    benchState.counters["addedUs"] = median(added) * 1e6;
    benchState.counters["addedCpuUs"] = (sides[1].used.cpuSeconds - sides[0].used.cpuSeconds) / count * 1e6;
    benchState.counters["addedWakeups"] = (sides[1].used.wakeups - sides[0].used.wakeups) / count;
}

void BM_InterceptedRequestAnsweredInMemory(benchmark::State& benchState) {
    Interception interception;
    auto memory = UrlProtocolClassOf<MemoryAnswer>::make("MemoryAnswer");
    auto plain = interception.session({memory});
    auto probed = interception.session({interception.interceptor, memory});
    compareSides(benchState, *plain, *probed, *Url::parse("http://api.example.com/api/products?page=2"));
}
BENCHMARK(BM_InterceptedRequestAnsweredInMemory)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(100);

void BM_InterceptedGetOverLoopback(benchmark::State& benchState) {
    simkit::testing::LoopbackServer server{[](const auto&) {
        return simkit::testing::LoopbackServer::Reply{200, {{"Content-Type", "application/json"}}, R"({"items":[1,2,3]})"};
    }};
    Interception interception;
    auto plain = interception.session({});
    auto probed = interception.session({interception.interceptor});
    compareSides(benchState, *plain, *probed, *Url::parse(server.url("/api/products?page=2")));
}
BENCHMARK(BM_InterceptedGetOverLoopback)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);

// 10, 100 and 1,000 rules of every mode, none of which matches the request: each lookup
// is one request's, against the same request with no rules.
void BM_MatchAgainstRules(benchmark::State& benchState) {
    ProbeMockRules rules;
    const char* kModes[] = {"contains", "prefix", "regex"};
    for (int n = 0; n < benchState.range(0); ++n) {
        auto mode = kModes[n % 3];
        auto pattern = std::string(mode) == "regex" ? "/api/v" + std::to_string(n) + "/items/\\d+$"
                       : std::string(mode) == "prefix" ? "https://other" + std::to_string(n) + ".example.com/"
                                                       : "/endpoint-" + std::to_string(n);
        rules.addRule(MockRule{Uuid::random(), "rule", pattern, mode, n % 2 ? std::optional<std::string>("GET") : std::nullopt,
                               200, "{}", {}, Date::now()});
    }
    for (auto _ : benchState) {
        RequestKey request("https://api.example.com/api/v2/products?page=2&size=20", "GET");
        benchmark::DoNotOptimize(rules.findMatch(request));
    }
}
BENCHMARK(BM_MatchAgainstRules)->ArgName("rules")->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessik::probe
