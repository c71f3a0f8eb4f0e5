#include "network/ProbeNetworkInterceptor.h"

#include "LoopbackServer.h"
#include "SessionTesting.h"

#include "simkit/HookPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tessik::probe {
namespace {

using namespace simkit::net;
using namespace std::chrono_literals;
using companion::TransferableNetworkRequest;
using simkit::testing::LoopbackServer;

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

UrlRequest requestFor(const std::string& url, const char* method = nullptr) {
    UrlRequest request(*Url::parse(url));
    if (method) request.setMethod(std::string(method));
    return request;
}

// The events the interceptor queues and sends. Shared with it: it sends once the app's
// task is done, when the test may be over.
struct Events {
    std::atomic<bool> listening = true;
    std::mutex mutex;
    std::vector<ProbeState::SharedRequest> queued;
    std::vector<ProbeState::SharedRequest> sent;

    bool queue(ProbeState::SharedRequest record) {
        if (!listening) return false;
        std::lock_guard lock(mutex);
        queued.push_back(std::move(record));
        return true;
    }
    void sendQueued() {
        std::lock_guard lock(mutex);
        sent.insert(sent.end(), queued.begin(), queued.end());
        queued.clear();
    }
};

struct Interception {
    // Shared with the interceptor, which records an exchange after its app was told.
    std::shared_ptr<InterceptorStores> stores = std::make_shared<InterceptorStores>();
    ProbeMockRules& mocks = stores->mocks;
    ProbeInterceptRules& intercepts = stores->intercepts;
    ProbeState& state = stores->state;
    std::shared_ptr<Events> events = std::make_shared<Events>();
    // The context's optional hooks.
    struct Hooks {
        std::function<void(const UrlRequest&, const ExchangeOutcome&)> exchangeEnded;
        std::function<void(std::function<void()>)> later;
    };
    std::shared_ptr<const UrlProtocolClass> protocolClass = classWith({});

    Interception() = default;
    explicit Interception(Hooks hooks) : protocolClass(classWith(std::move(hooks))) {}

    std::shared_ptr<const UrlProtocolClass> classWith(Hooks hooks) {
        auto context = InterceptorStores::context(
            stores, [events = events](ProbeState::SharedRequest record) { return events->queue(std::move(record)); },
            [events = events] { events->sendQueued(); });
        context.exchangeEnded = std::move(hooks.exchangeEnded);
        context.later = std::move(hooks.later);
        return ProbeNetworkInterceptor::makeClass(std::make_shared<const InterceptorContext>(std::move(context)));
    }

    std::shared_ptr<SessionConfiguration> configuration() const {
        auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
        configuration->setProtocolClasses(ProtocolClassList{protocolClass});
        return configuration;
    }

    // Runs one task of a session made from `configuration` to its completion handler.
    TaskResult run(UrlRequest request, std::optional<Bytes> upload = std::nullopt,
                   std::shared_ptr<SessionConfiguration> configuration = nullptr) {
        return simkit::testing::runTask(Session::create(configuration ? *configuration : *this->configuration()),
                                        std::move(request), std::move(upload));
    }

    // The records once `count` are stored (each also sent as an event), bounded in time.
    std::vector<TransferableNetworkRequest> records(std::size_t count) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
            std::lock_guard lock(events->mutex);
            if (events->sent.size() >= count) break;
            std::this_thread::sleep_for(5ms);
        }
        auto stored = state.sharedHttpRequests();
        std::lock_guard lock(events->mutex);
        EXPECT_EQ(events->sent.size(), count);
        for (const auto& record : events->sent)
            EXPECT_NE(std::find(stored.begin(), stored.end(), record), stored.end()) << "an event of a record not stored";
        return state.httpRequests();
    }

    void addMock(const std::string& pattern, std::int64_t status, const std::string& body) {
        mocks.addRule(MockRule{Uuid::random(), "mock", pattern, "contains", std::nullopt, status, body, {}, Date::now()});
    }
    void addIntercept(const std::string& pattern, const std::string& name) {
        intercepts.addRule(InterceptRule{Uuid::random(), name, pattern, "contains", std::nullopt, Date::now()});
    }
};

LoopbackServer::Reply echo(const LoopbackServer::Request& request) {
    return {200, {{"Content-Type", "text/plain; charset=utf-8"}}, request.body()};
}

// A loopback port nothing listens on.
std::uint16_t closedPort() {
    LoopbackServer gone(echo);
    return gone.port();
}

TEST(ProbeNetworkInterceptor, TakesHttpAndHttpsWithoutTheMarkerOnly) {
    struct Case {
        std::optional<std::string> url;
        bool marked;
        bool taken;
    } const kCases[] = {
        {"http://h/a", false, true},     {"HTTP://h/a", false, true},   {"https://h/a", false, true},
        {"http://h/a", true, false},     {"ws://h/a", false, false},    {"wss://h/a", false, false},
        {"file:///tmp/a", false, false}, {"ftp://h/a", false, false},   {"data:text/plain,hi", false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url.value_or("no URL"));
        UrlRequest request;
        if (c.url) request.setUrl(Url::parse(*c.url));
        if (c.marked) request.setProperty(ProbeNetworkInterceptor::kHandledProperty, true);
        EXPECT_EQ(ProbeNetworkInterceptor::canInit(request), c.taken);
    }
}

TEST(ProbeNetworkInterceptor, AMockBeatsAnInterceptAndIsRecordedAsMocked) {
    LoopbackServer server(echo);
    Interception f;
    f.state.setScreen("ProductList");
    f.addIntercept("/products", "no products");
    f.addMock("/products", 503, "no");
    auto result = f.run(requestFor(server.url("/products")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 503);
    EXPECT_EQ(text(result.data), "no");
    EXPECT_TRUE(server.requests().empty());

    auto records = f.records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].statusCode, 503);
    EXPECT_EQ(records[0].responseBody, bytesFromString("no"));
    EXPECT_TRUE(records[0].responseHeaders.empty());
    EXPECT_TRUE(records[0].isMocked);
    EXPECT_FALSE(records[0].isIntercepted);
    EXPECT_EQ(records[0].screenName, "ProductList");
    EXPECT_EQ(records[0].source, "URLSession");
}

TEST(ProbeNetworkInterceptor, AnEmptyMockBodyIsNoRecordedBody) {
    Interception f;
    f.addMock("/empty", 204, "");
    auto result = f.run(requestFor("http://127.0.0.1:9/empty"));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 204);
    EXPECT_TRUE(result.data.empty());
    EXPECT_EQ(f.records(1).at(0).responseBody, std::nullopt);
}

// A status HTTP has no room for (the client sent it as it was) cannot be answered: the
// request fails, and the record says why; the app does not hang.
TEST(ProbeNetworkInterceptor, AMockWithAnImpossibleStatusFailsTheRequest) {
    Interception f;
    f.addMock("/odd", 0, "x");
    auto result = f.run(requestFor("http://127.0.0.1:9/odd"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "TessikProbe");
    auto record = f.records(1).at(0);
    EXPECT_TRUE(record.isMocked);
    EXPECT_EQ(record.statusCode, std::nullopt);
    EXPECT_EQ(record.errorDescription, result.error->localizedDescription);
}

TEST(ProbeNetworkInterceptor, AnInterceptedRequestFailsWithTheRulesName) {
    Interception f;
    f.addIntercept("/login", "no login");
    auto request = requestFor("http://127.0.0.1:9/login", "POST");
    request.setBody(bytesFromString(R"({"email":"a"})"));
    auto result = f.run(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "TessikProbe");
    EXPECT_EQ(result.error->code, -1);
    EXPECT_EQ(result.error->localizedDescription, "Request intercepted by rule: no login");

    auto record = f.records(1).at(0);
    EXPECT_TRUE(record.isIntercepted);
    EXPECT_FALSE(record.isMocked);
    EXPECT_EQ(record.statusCode, std::nullopt);
    EXPECT_TRUE(record.responseHeaders.empty());
    EXPECT_EQ(record.responseBody, std::nullopt);
    EXPECT_EQ(record.errorDescription, "Request intercepted by rule: no login");
    EXPECT_EQ(record.method, "POST");
    EXPECT_EQ(record.requestBody, bytesFromString(R"({"email":"a"})"));
}

TEST(ProbeNetworkInterceptor, AForwardedExchangeReachesTheAppWholeAndIsRecordedCut) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        return LoopbackServer::Reply{201, {{"Content-Type", "Application/JSON"}, {"X-Size", "5000"}},
                                     std::string(5000, 'r') + std::string(request.body().substr(0, 0))};
    });
    Interception f;
    f.state.setScreen("Cart");
    auto request = requestFor(server.url("/items?page=2"));
    request.headers().set("Accept", "application/json");
    auto result = f.run(request);
    ASSERT_FALSE(result.error) << result.error->localizedDescription;
    EXPECT_EQ(result.response->statusCode(), 201);
    EXPECT_EQ(result.data.size(), 5000u);
    EXPECT_EQ(server.requests().size(), 1u);

    auto record = f.records(1).at(0);
    EXPECT_EQ(record.url, server.url("/items?page=2"));
    EXPECT_EQ(record.host, "127.0.0.1");
    EXPECT_EQ(record.path, "/items");
    EXPECT_EQ(record.method, "GET");
    EXPECT_EQ(record.requestHeaders, (json::StringMap{{"Accept", "application/json"}}));
    EXPECT_EQ(record.requestBody, std::nullopt);
    EXPECT_EQ(record.statusCode, 201);
    EXPECT_EQ(record.responseHeaders.at("X-Size"), "5000");
    EXPECT_EQ(record.responseBody->size(), kRecordedResponseBodyLimit);
    EXPECT_EQ(record.mimeType, "application/json");
    EXPECT_FALSE(record.isMocked || record.isIntercepted || record.isEnvironmentRewritten);
    EXPECT_EQ(record.screenName, "Cart");
    EXPECT_EQ(record.errorDescription, std::nullopt);
    EXPECT_GE(record.duration, 0);
}

// With no client to hear it, an event was encoded and handed to the main loop for each
// request only to be dropped there; the record is stored all the same, for the next sync.
TEST(ProbeNetworkInterceptor, WithNoOneListeningARequestIsStoredButNoEventIsMade) {
    LoopbackServer server(echo);
    Interception f;
    f.events->listening = false;
    f.addMock("/mocked", 200, "{}");
    for (const char* path : {"/forwarded", "/mocked"}) ASSERT_FALSE(f.run(requestFor(server.url(path))).error);
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         f.state.httpRequests().size() < 2 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(f.state.httpRequests().size(), 2u);
    {
        std::lock_guard lock(f.events->mutex);
        EXPECT_TRUE(f.events->sent.empty() && f.events->queued.empty());
    }

    f.events->listening = true;
    ASSERT_FALSE(f.run(requestFor(server.url("/heard"))).error);
    EXPECT_EQ(f.records(1).size(), 3u);
}

// Deliberately not as the platform does it. There a forwarded exchange's record is made and
// its event handed to the main loop before the app is told the exchange ended. Here, however
// an exchange ends, the app is told first and the record stored and its event sent after:
// the app's answer never waits for the probe's bookkeeping. The stores are the interceptor's
// too, so a record still lands when whoever made them let go as the app got its answer.
TEST(ProbeNetworkInterceptor, TheAppIsToldBeforeAnExchangeIsRecordedAndTheStoresOutliveTheirMaker) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        if (request.target() == "/old") return LoopbackServer::Reply{302, {{"Location", "/new"}}, ""};
        return echo(request);
    });
    const struct Case {
        const char* name;
        std::string url;
        std::size_t records;
    } kCases[] = {
        {"forwarded", server.url("/forwarded"), 1},
        {"forwarded and failed", "http://127.0.0.1:" + std::to_string(closedPort()) + "/gone", 1},
        {"redirected, each hop", server.url("/old"), 2},
        {"mocked", server.url("/mocked"), 1},
        {"mocked with no valid status", server.url("/odd"), 1},
        {"refused", server.url("/refused"), 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Interception f;
        f.addMock("/mocked", 200, "{}");
        f.addMock("/odd", 0, "x");
        f.addIntercept("/refused", "no");
        std::shared_ptr<SessionTask> task;
        std::atomic<int> storedEarly = 0;
        f.state.setContextObserver([&state = f.state, &task, &storedEarly] {
            // Told of its hop's end: the task went on to the next URL, or completed.
            auto url = state.sharedHttpRequests().back()->url;
            if (task->state() != SessionTask::State::Completed && task->currentRequest().url()->absoluteString() == url)
                ++storedEarly;
        });
        std::promise<void> answered;
        task = Session::create(*f.configuration())->dataTask(requestFor(c.url), [&](const TaskResult&) { answered.set_value(); });
        task->resume();
        ASSERT_EQ(answered.get_future().wait_for(10s), std::future_status::ready);
        EXPECT_EQ(f.records(c.records).size(), c.records);
        EXPECT_EQ(storedEarly, 0) << "a record stored before the app was told";
    }

    auto f = std::make_unique<Interception>();
    auto events = f->events;
    std::weak_ptr<InterceptorStores> stores = f->stores;
    std::promise<void> answered;
    Session::create(*f->configuration())->dataTask(requestFor(server.url("/late")), [&](const TaskResult&) {
        answered.set_value();
    })->resume();
    answered.get_future().wait();
    f.reset();
    auto sent = [&events] {
        std::lock_guard lock(events->mutex);
        return events->sent;
    };
    for (auto deadline = std::chrono::steady_clock::now() + 5s; sent().empty() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0]->url, server.url("/late"));
    for (auto deadline = std::chrono::steady_clock::now() + 5s; !stores.expired() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(stores.expired()) << "the stores outlived every interceptor";
}

// Deliberately not as the platform does it, as above; moreover in the app the bookkeeping is
// handed to another thread and runs a moment later, so that the thread that told the app goes
// back to sleep at once. The record still tells when the exchange ended, how long it took and
// on which screen, not when the bookkeeping got round to it; and the exchange is named (for a
// crash report) before the app hears of its end, not when its record is stored.
TEST(ProbeNetworkInterceptor, BookkeepingHandedOnForLaterStillRecordsTheExchangesEnd) {
    LoopbackServer server(echo);
    struct Held {
        std::mutex mutex;
        std::vector<std::function<void()>> work;
        std::vector<std::string> ended;
    };
    auto held = std::make_shared<Held>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The hooks reach `held` weakly: the work it holds keeps the interceptor, whose context
    // keeps the hooks, so a strong hold would keep all of them for good.
    Interception f(
        {.exchangeEnded =
             [weakHeld = std::weak_ptr(held), answered](const UrlRequest& request, const ExchangeOutcome& outcome) {
                 auto alive = weakHeld.lock();
                 if (!alive) return;
                 std::lock_guard lock(alive->mutex);
                 alive->ended.push_back(request.effectiveMethod() + " " + request.url()->absoluteString() + " " +
                                        std::to_string(outcome.response->statusCode()) +
                                        (*answered ? " after the app heard" : ""));
             },
         .later =
             [weakHeld = std::weak_ptr(held)](std::function<void()> work) {
                 auto alive = weakHeld.lock();
                 if (!alive) return;
                 std::lock_guard lock(alive->mutex);
                 alive->work.push_back(std::move(work));
             }});
    auto handedOn = [&held] {
        std::lock_guard lock(held->mutex);
        return held->work;
    };
    f.state.setScreen("Checkout");
    auto started = std::chrono::steady_clock::now();
    std::promise<void> done;
    Session::create(*f.configuration())->dataTask(requestFor(server.url("/pay"), "POST"), [&](const TaskResult& result) {
        EXPECT_FALSE(result.error);
        *answered = true;
        done.set_value();
    })->resume();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         handedOn().empty() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    auto work = handedOn();
    ASSERT_EQ(work.size(), 1u);
    auto heldAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto heldSince = Date::now();
    EXPECT_TRUE(f.state.httpRequests().empty()) << "recorded before the bookkeeping ran";
    {
        std::lock_guard lock(held->mutex);
        EXPECT_EQ(held->ended, std::vector<std::string>{"POST " + server.url("/pay") + " 200"});
    }

    f.state.setScreen("Receipt");  // the app moved on meanwhile
    std::this_thread::sleep_for(20ms);
    work.front()();
    auto records = f.records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].screenName, "Checkout");
    EXPECT_LE(records[0].timestamp.referenceSeconds(), heldSince.referenceSeconds());
    EXPECT_LE(records[0].duration, heldAfter);
}

// Deliberately not as the platform does it: a forwarded request's callbacks run on the thread
// that reports them, not on a serial queue of the private session's own (that hop cost
// more than the rest of the interception). Requests from many threads at once, and one
// the app cancels while it is forwarded, must still each be answered and recorded once.
TEST(ProbeNetworkInterceptor, ForwardedCallbacksRunWhereTheyAreReportedAndEachRequestIsRecordedOnce) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        return LoopbackServer::Reply{200, {}, std::string(request.target())};
    });
    Interception f;
    auto session = Session::create(*f.configuration());
    constexpr int kThreads = 6;
    constexpr int kEach = 10;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                auto path = "/r/" + std::to_string(t) + "/" + std::to_string(n);
                auto result = simkit::testing::runTask(session, requestFor(server.url(path)));
                if (result.error || text(result.data) != path) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    auto records = f.records(kThreads * kEach);
    std::set<std::string> urls;
    for (const auto& record : records) urls.insert(record.url);
    EXPECT_EQ(urls.size(), static_cast<std::size_t>(kThreads * kEach));

    LoopbackServer stalled([](const LoopbackServer::Request&) { return LoopbackServer::Reply{.stall = true}; });
    Interception cancelled;
    std::promise<TaskResult> ended;
    auto task = Session::create(*cancelled.configuration())->dataTask(requestFor(stalled.url("/slow")),
                                                                      [&ended](const TaskResult& result) { ended.set_value(result); });
    task->resume();
    for (auto deadline = std::chrono::steady_clock::now() + 5s; stalled.requests().empty() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    task->cancel();
    auto result = ended.get_future().get();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, UrlError::Cancelled);
    auto record = cancelled.records(1).at(0);
    EXPECT_EQ(record.url, stalled.url("/slow"));
    EXPECT_TRUE(record.errorDescription.has_value());
}

TEST(ProbeNetworkInterceptor, BodiesAndStreamedUploadsGoOutWholeAndAreRecordedUpToTheCap) {
    LoopbackServer server(echo);
    Interception f;
    Bytes large(70'000, 'q');
    auto sent = f.run(requestFor(server.url("/data"), "PUT"), std::nullopt);
    auto put = requestFor(server.url("/data"), "PUT");
    put.setBody(large);
    auto withBody = f.run(put);
    auto upload = f.run(requestFor(server.url("/upload"), "POST"), large);
    ASSERT_FALSE(withBody.error || upload.error || sent.error);
    EXPECT_EQ(withBody.data.size(), large.size());
    EXPECT_EQ(upload.data.size(), large.size());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].body().size(), large.size());

    auto records = f.records(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].requestBody, std::nullopt);
    EXPECT_EQ(records[1].requestBody->size(), kRecordedRequestBodyLimit);
    EXPECT_EQ(records[2].requestBody->size(), kRecordedRequestBodyLimit);
    EXPECT_EQ(records[2].url, server.url("/upload"));
}

TEST(ProbeNetworkInterceptor, AFailedForwardIsRecordedWithTheErrorTheAppGets) {
    Interception f;
    auto result = f.run(requestFor("http://127.0.0.1:" + std::to_string(closedPort()) + "/x"));
    ASSERT_TRUE(result.error);
    auto record = f.records(1).at(0);
    EXPECT_EQ(record.errorDescription, result.error->localizedDescription);
    EXPECT_EQ(record.statusCode, std::nullopt);
    EXPECT_TRUE(record.responseHeaders.empty());
}

// The redirect goes to the app, whose task loads the next hop through the interceptor
// again: each hop is fetched once and recorded once.
TEST(ProbeNetworkInterceptor, EachHopOfARedirectIsFetchedAndRecordedOnce) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        if (request.target() == "/old") return LoopbackServer::Reply{302, {{"Location", "/new"}}, ""};
        return LoopbackServer::Reply{200, {}, "catalogue"};
    });
    Interception f;
    auto result = f.run(requestFor(server.url("/old")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(result.response->url().absoluteString(), server.url("/new"));
    EXPECT_EQ(text(result.data), "catalogue");
    EXPECT_EQ(server.requests().size(), 2u);

    auto records = f.records(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].url, server.url("/old"));
    EXPECT_EQ(records[0].statusCode, 302);
    EXPECT_EQ(records[0].responseHeaders.at("Location"), "/new");
    EXPECT_EQ(records[1].url, server.url("/new"));
    EXPECT_EQ(records[1].statusCode, 200);
    EXPECT_EQ(records[1].responseBody, bytesFromString("catalogue"));
}

// A forwarded request goes out as the app's session would send it: its extra header
// fields and its time-outs.
TEST(ProbeNetworkInterceptor, AForwardedRequestKeepsTheAppSessionsConfiguration) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        if (request.target() == "/slow") return LoopbackServer::Reply{.stall = true};
        return echo(request);
    });
    Interception f;
    auto configuration = f.configuration();
    configuration->setHttpAdditionalHeaders({{"X-App", "shop"}});
    configuration->setTimeoutIntervalForRequest(0.3);
    auto fast = f.run(requestFor(server.url("/fast")), std::nullopt, configuration);
    ASSERT_FALSE(fast.error);
    EXPECT_EQ(server.requests().at(0)["X-App"], "shop");

    auto started = std::chrono::steady_clock::now();
    auto slow = f.run(requestFor(server.url("/slow")), std::nullopt, configuration);
    ASSERT_TRUE(slow.error);
    EXPECT_EQ(slow.error->code, UrlError::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ProbeNetworkInterceptor, TheExchangedFactoriesPutTheInterceptorFirstOnce) {
    using Factory = std::shared_ptr<SessionConfiguration>();
    namespace hooks = simkit::hooks;
    auto other = ProbeNetworkInterceptor::makeClass(nullptr);  // stands for any other class
    simkit::MethodTable methods;
    int made = 0;
    for (const char* name : {hooks::kDefaultSessionConfiguration, hooks::kEphemeralSessionConfiguration}) {
        methods.add<Factory>(hooks::kSessionConfigurationClass, name, [&made, other] {
            ++made;
            auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
            configuration->setProtocolClasses(ProtocolClassList{other});
            return configuration;
        });
    }
    Interception f;
    ProbeNetworkInterceptor::exchangeFactories(methods, f.protocolClass);
    for (const char* name : {hooks::kDefaultSessionConfiguration, hooks::kEphemeralSessionConfiguration}) {
        SCOPED_TRACE(name);
        auto configuration = methods.call<Factory>(hooks::kSessionConfigurationClass, name);
        EXPECT_EQ(configuration->protocolClasses(), (ProtocolClassList{f.protocolClass, other}));
        // Injecting again changes nothing.
        ProbeNetworkInterceptor::injectProbeInterceptor(*configuration, f.protocolClass);
        EXPECT_EQ(configuration->protocolClasses(), (ProtocolClassList{f.protocolClass, other}));
    }
    EXPECT_EQ(made, 2);

    auto absent = SessionConfiguration::create(SessionConfiguration::Kind::Ephemeral);
    absent->setProtocolClasses(std::nullopt);
    ProbeNetworkInterceptor::injectProbeInterceptor(*absent, f.protocolClass);
    EXPECT_EQ(absent->protocolClasses(), ProtocolClassList{f.protocolClass});
}

}  // namespace
}  // namespace tessik::probe
