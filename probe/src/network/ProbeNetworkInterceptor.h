#pragma once

// Sees every HTTP(S) request the app makes through URL loading. Registered once at start-up
// and put first in every session configuration the app takes from the two factories, it
// answers a request from the first matching mock rule, refuses it on the first matching
// intercept rule, or else forwards it over a private session of its own. Each exchange
// becomes one record in the state store and one "event.httpRequest", both made after the
// app is told the exchange ended, and off the thread that told it: the app's answer never
// waits for the probe's bookkeeping.
//
// Forwarded requests carry the marker "com.tessik.probe.handled", so the probe never takes
// its own traffic, and go out with the app session's configuration minus the interceptor.
// A redirect is reported to the app and ends the private task: the app's task takes the
// next hop, which is loaded (and recorded) on its own, so nothing is fetched twice.

#include "network/NetworkRecord.h"
#include "network/ProbeRules.h"
#include "state/ProbeState.h"

#include "companion/CompanionMessage.h"
#include "simkit/MethodTable.h"
#include "simkit/net/Session.h"
#include "simkit/net/UrlProtocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tessik::probe {

// Where the interceptor looks up rules, stores records and sends their events. The stores
// are shared with every interceptor made over the context: an exchange is recorded after
// its app was told, when whoever made the stores may be done with them.
struct InterceptorContext {
    std::shared_ptr<ProbeMockRules> mocks;
    std::shared_ptr<ProbeInterceptRules> intercepts;
    std::shared_ptr<ProbeState> state;
    // Queues a stored record's event, in the order of the calls, when anyone is listening;
    // false when no one is (a client that comes later finds the record in its full sync).
    std::function<bool(ProbeState::SharedRequest)> queueEvent;
    // Sends what was queued.
    std::function<void()> sendQueuedEvents;
    // Told of each exchange as it ends, before its app is, with the request (the app's own)
    // and how it ended. Absent: no one is told.
    std::function<void(const simkit::net::UrlRequest&, const ExchangeOutcome&)> exchangeEnded;
    // Runs an exchange's bookkeeping (its record and event) later, on another thread, so
    // that the thread that told the app goes back to sleep at once: an app thread the
    // telling woke may be queued on its processor. Absent: at once, on that thread.
    std::function<void(std::function<void()>)> later;
};

// Stores of their own, for an interceptor class over other stores than the process's.
struct InterceptorStores {
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    ProbeState state;

    // A context over `stores`, which it shares, without the optional hooks.
    static InterceptorContext context(const std::shared_ptr<InterceptorStores>& stores,
                                      std::function<bool(ProbeState::SharedRequest)> queueEvent,
                                      std::function<void()> sendQueuedEvents);
};

class ProbeNetworkInterceptor final : public simkit::net::UrlProtocol,
                                      public simkit::net::SessionDelegate,
                                      public std::enable_shared_from_this<ProbeNetworkInterceptor> {
public:
    static constexpr char kHandledProperty[] = "com.tessik.probe.handled";
    static constexpr char kClassName[] = "ProbeNetworkInterceptor";
    static constexpr char kErrorDomain[] = "TessikProbe";
    static constexpr char kDefaultFactory[] = "probe_defaultConfig";
    static constexpr char kEphemeralFactory[] = "probe_ephemeralConfig";

    // The process's class: the shared rule stores and state store, events through the shared server.
    static std::shared_ptr<const simkit::net::UrlProtocolClass> sharedClass();
    // A class of its own over `context`.
    static std::shared_ptr<const simkit::net::UrlProtocolClass> makeClass(std::shared_ptr<const InterceptorContext> context);

    // Registers the shared class with URL loading, then installSwizzle(); once per start-up.
    static void install();
    // Exchanges the factories of the shared method table, once per process.
    static void installSwizzle();
    // Adds the factories "probe_defaultConfig" and "probe_ephemeralConfig" to `methods` and
    // exchanges them with the platform's, so that every configuration lists `protocolClass` first.
    static void exchangeFactories(simkit::MethodTable& methods,
                                  std::shared_ptr<const simkit::net::UrlProtocolClass> protocolClass);
    // Puts `protocolClass` first in `configuration`'s classes unless it is there already.
    static void injectProbeInterceptor(simkit::net::SessionConfiguration& configuration,
                                       const std::shared_ptr<const simkit::net::UrlProtocolClass>& protocolClass);

    // HTTP and HTTPS requests (any letter case) without the marker.
    static bool canInit(const simkit::net::UrlRequest& request);

    ProbeNetworkInterceptor(simkit::net::UrlRequest request, std::shared_ptr<simkit::net::UrlProtocolClient> client,
                            std::shared_ptr<const simkit::net::SessionConfiguration> sessionConfiguration,
                            std::shared_ptr<const InterceptorContext> context,
                            std::shared_ptr<const simkit::net::UrlProtocolClass> protocolClass);

    void startLoading() override;
    void stopLoading() override;

    // The private session's callbacks, on the thread that reports them (see forwardingQueue()).
    void didReceiveResponse(simkit::net::Session&, simkit::net::SessionTask&, const simkit::net::HttpResponse& response,
                            std::function<void(simkit::net::ResponseDisposition)> completion) override;
    void didReceiveData(simkit::net::Session&, simkit::net::SessionTask&, const Bytes& data) override;
    void willPerformRedirection(simkit::net::Session&, simkit::net::SessionTask& task,
                                const simkit::net::HttpResponse& redirectResponse, simkit::net::UrlRequest newRequest,
                                std::function<void(std::optional<simkit::net::UrlRequest>)> completion) override;
    void didComplete(simkit::net::Session&, simkit::net::SessionTask&, const std::optional<simkit::net::UrlError>& error) override;

private:
    void serveMockResponse(const MockRule& rule);
    void refuse(const InterceptRule& rule);
    void forward(std::optional<Bytes> body);
    // The app session's configuration without this class; the default one when there is none.
    simkit::net::SessionConfiguration forwardingConfiguration() const;
    // Ends the exchange: tells the app through `tell` (when it has a client), then has
    // the exchange's record stored and its event sent.
    void finish(const std::optional<simkit::net::UrlError>& error,
                const std::function<void(simkit::net::UrlProtocolClient&)>& tell);
    // Stores the exchange's record; true when its event was queued.
    bool recordRequest();

    std::shared_ptr<const InterceptorContext> context_;
    std::shared_ptr<const simkit::net::UrlProtocolClass> protocolClass_;

    std::shared_ptr<simkit::net::Session> internalSession_;
    std::shared_ptr<simkit::net::SessionTask> internalTask_;
    std::optional<Bytes> requestBody_;
    ExchangeOutcome outcome_;
    // The app's screen when the exchange ended.
    std::optional<std::string> screenName_;
    std::chrono::steady_clock::time_point startTime_;
    // Set once the redirect went to the app: the private task's end is not this exchange's.
    bool redirected_ = false;
};

}  // namespace tessik::probe
