// What the network interceptor adds to the app's requests: one GET over loopback through a
// session without the probe and the same GET through the interceptor (forwarded over its
// private session and recorded), side by side; and one rule lookup among 100 rules.

#include "network/ProbeNetworkInterceptor.h"

#include "LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <future>

namespace tessik::probe {
namespace {

using namespace simkit::net;

struct Loopback {
    simkit::testing::LoopbackServer server{[](const auto&) {
        return simkit::testing::LoopbackServer::Reply{200, {{"Content-Type", "application/json"}}, R"({"items":[1,2,3]})"};
    }};
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    ProbeState state;
    std::shared_ptr<const UrlProtocolClass> interceptor = ProbeNetworkInterceptor::makeClass(
        std::make_shared<const InterceptorContext>(InterceptorContext{mocks, intercepts, state, [](companion::CompanionMessage) {}}));

    std::shared_ptr<Session> session(bool withProbe) const {
        auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
        if (withProbe) configuration->setProtocolClasses(ProtocolClassList{interceptor});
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

void getOverLoopback(benchmark::State& benchState, bool withProbe) {
    Loopback loopback;
    auto session = loopback.session(withProbe);
    auto url = *Url::parse(loopback.server.url("/api/products?page=2"));
    for (auto _ : benchState) runGet(*session, url);
}

void BM_GetWithoutProbe(benchmark::State& benchState) { getOverLoopback(benchState, false); }
// Real time: the benchmark thread mostly waits for other threads.
BENCHMARK(BM_GetWithoutProbe)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_GetThroughTheInterceptor(benchmark::State& benchState) { getOverLoopback(benchState, true); }
BENCHMARK(BM_GetThroughTheInterceptor)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

// 100 rules of every mode, none of which matches: the lookup goes through all of them.
void BM_MatchAgainst100Rules(benchmark::State& benchState) {
    ProbeMockRules rules;
    const char* kModes[] = {"contains", "prefix", "regex"};
    for (int n = 0; n < 100; ++n) {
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
BENCHMARK(BM_MatchAgainst100Rules)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessik::probe
