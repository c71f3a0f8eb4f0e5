/*
 * Takes over HTTP and HTTPS loads, one object per request, and leaves a record of each exchange
 * that ends. The exchanged factories put the interceptor's class into new configurations,
 * canInit() decides which requests it takes, and startLoading() picks a mock, a refusal or a
 * private session. All these paths fill outcome_ and meet in finish(), which tells the app first
 * and then has the record stored and its event queued. The marker set in forward() and tested in
 * canInit() keeps a private request from being taken again. Once redirected_ is set, later
 * callbacks of the private task no longer touch the outcome.
 */
#include "network/ProbeNetworkInterceptor.h"

#include "common/Text.h"

#include "ProbeLog.h"

#include "simkit/HookPoints.h"

#include <algorithm>
#include <limits>

namespace tessik::probe {

using namespace simkit::net;

namespace {

using Factory = std::shared_ptr<SessionConfiguration>();

// Hands the same context to every instance it creates, so classes over different stores can exist
// side by side. create() uses shared_from_this(), so an object of this class must be owned by a
// shared_ptr, as makeClass() arranges. The instance needs that pointer to take the class out of
// its forwarding configuration.
class InterceptorClass final : public UrlProtocolClass, public std::enable_shared_from_this<InterceptorClass> {
public:
    explicit InterceptorClass(std::shared_ptr<const InterceptorContext> context) : context_(std::move(context)) {}

    const std::string& name() const override { return name_; }
    bool canInit(const UrlRequest& request) const override { return ProbeNetworkInterceptor::canInit(request); }
    std::shared_ptr<UrlProtocol> create(UrlRequest request, std::shared_ptr<UrlProtocolClient> client,
                                        std::shared_ptr<const SessionConfiguration> sessionConfiguration) const override {
        return std::make_shared<ProbeNetworkInterceptor>(std::move(request), std::move(client),
                                                         std::move(sessionConfiguration), context_, shared_from_this());
    }

private:
    std::string name_ = ProbeNetworkInterceptor::kClassName;
    std::shared_ptr<const InterceptorContext> context_;
};

// Both rule stores are asked with this key; a request without a URL gives an empty URL string.
RequestKey keyOf(const UrlRequest& request) {
    return RequestKey(request.url() ? request.url()->absoluteString() : std::string(), request.effectiveMethod());
}

HeaderFields headerFields(const json::StringMap& map) {
    HeaderFields fields;
    for (const auto& [name, value] : map) fields.set(name, value);
    return fields;
}

// Runs the private sessions' callbacks at once on the thread that reports them (the
// loading thread, or the network's), so a forwarded answer reaches the app without a hop
// of its own: each hop woke a thread and cost more than the rest of the interception.
// One task's callbacks still never overlap: the session reports a task's response and data
// under the task's lock, and its completion only after them.
class ReportingThread final : public DelegateQueue {
public:
    void post(std::function<void()> work) override { work(); }
};

std::shared_ptr<DelegateQueue> forwardingQueue() {
    // One stateless queue serves all private sessions. It is never destroyed, so a session still
    // reporting while the process exits finds it alive.
    static auto* queue = new std::shared_ptr<DelegateQueue>(std::make_shared<ReportingThread>());
    return *queue;
}

}  // namespace

InterceptorContext InterceptorStores::context(const std::shared_ptr<InterceptorStores>& stores,
                                              std::function<bool(ProbeState::SharedRequest)> queueEvent,
                                              std::function<void()> sendQueuedEvents) {
    // Each pointer aims at one member but shares ownership of the whole InterceptorStores, so
    // holding just the state also keeps both rule stores alive.
    return InterceptorContext{{stores, &stores->mocks}, {stores, &stores->intercepts}, {stores, &stores->state},
                              std::move(queueEvent), std::move(sendQueuedEvents)};
}

std::shared_ptr<const UrlProtocolClass> ProbeNetworkInterceptor::makeClass(std::shared_ptr<const InterceptorContext> context) {
    return std::make_shared<InterceptorClass>(std::move(context));
}

void ProbeNetworkInterceptor::install() {
    UrlProtocolClass::registerClass(sharedClass());
    installSwizzle();
    probelog("[TessikProbe] Network interceptor installed\n");
}

void ProbeNetworkInterceptor::installSwizzle() {
    // Start-up runs on the main thread.
    static bool installed = false;
    // A second run over the same table would exchange the names again.
    if (installed) return;
    installed = true;
    exchangeFactories(simkit::MethodTable::shared(), sharedClass());
    probelog("[TessikProbe] URLSessionConfiguration swizzle installed\n");
}

void ProbeNetworkInterceptor::exchangeFactories(simkit::MethodTable& methods,
                                                std::shared_ptr<const UrlProtocolClass> protocolClass) {
    namespace hooks = simkit::hooks;
    const std::pair<const char*, const char*> kPairs[] = {{hooks::kDefaultSessionConfiguration, kDefaultFactory},
                                                          {hooks::kEphemeralSessionConfiguration, kEphemeralFactory}};
    for (const auto& [platform, probe] : kPairs) {
        // The factory keeps `methods` by reference, so the table must outlive it, and holds its
        // own share of the class.
        methods.add<Factory>(hooks::kSessionConfigurationClass, probe,
                             [&methods, probe = std::string(probe), protocolClass] {
                                 // After the exchange this name reaches the platform's own factory.
                                 auto configuration = methods.call<Factory>(hooks::kSessionConfigurationClass, probe);
                                 injectProbeInterceptor(*configuration, protocolClass);
                                 return configuration;
                             });
        // The probe's name has to be added before it can be exchanged. Afterwards an app asking
        // for the platform's name runs the lambda above, and the lambda's call by the probe's name
        // runs the platform's factory instead of itself.
        methods.exchange(hooks::kSessionConfigurationClass, platform, probe);
    }
}

void ProbeNetworkInterceptor::injectProbeInterceptor(SessionConfiguration& configuration,
                                                     const std::shared_ptr<const UrlProtocolClass>& protocolClass) {
    // No list counts as an empty one. With P as the class, [A, B] becomes [P, A, B], while [A, P]
    // keeps its order because only absence leads to an insert.
    auto classes = configuration.protocolClasses().value_or(ProtocolClassList{});
    if (std::find(classes.begin(), classes.end(), protocolClass) == classes.end())
        classes.insert(classes.begin(), protocolClass);
    configuration.setProtocolClasses(std::move(classes));
}

bool ProbeNetworkInterceptor::canInit(const UrlRequest& request) {
    if (!request.url() || request.url()->scheme().empty()) return false;
    auto scheme = tessik::asciiLowercased(request.url()->scheme());
    if (scheme != "http" && scheme != "https") return false;
    // The marker's presence counts, not its value: one set to false would keep the request out
    // too.
    return !request.property(kHandledProperty).has_value();
}

ProbeNetworkInterceptor::ProbeNetworkInterceptor(UrlRequest request, std::shared_ptr<UrlProtocolClient> client,
                                                 std::shared_ptr<const SessionConfiguration> sessionConfiguration,
                                                 std::shared_ptr<const InterceptorContext> context,
                                                 std::shared_ptr<const UrlProtocolClass> protocolClass)
    : UrlProtocol(std::move(request), std::move(client), std::move(sessionConfiguration)),
      context_(std::move(context)),
      protocolClass_(std::move(protocolClass)) {}

void ProbeNetworkInterceptor::startLoading() {
    // A steady clock, so a change of the wall clock during the exchange does not distort the
    // duration.
    startTime_ = std::chrono::steady_clock::now();
    // A body stream is read here, once, and the request goes on from these bytes.
    requestBody_ = requestBodyOf(request());

    // The body has been read by now whichever way is taken, so the records of mocked and refused
    // requests have it too.
    auto key = keyOf(request());
    // Mocks are asked first: a request that matches both a mock rule and an intercept rule is
    // answered, not refused.
    if (auto mock = context_->mocks->findMatch(key)) {
        serveMockResponse(*mock);
        return;
    }
    if (auto intercept = context_->intercepts->findMatch(key)) {
        refuse(*intercept);
        return;
    }
    forward(requestBody_);
}

void ProbeNetworkInterceptor::serveMockResponse(const MockRule& rule) {
    outcome_.isMocked = true;
    // There is a URL here because canInit() turns away requests without one.
    const auto& url = *request().url();
    auto status = rule.statusCode;
    std::optional<HttpResponse> response;
    // Checked before the cast, which could otherwise turn an impossible status into a plausible
    // one: 4,294,967,496 cut to 32 bits is 200.
    if (status >= std::numeric_limits<int>::min() && status <= std::numeric_limits<int>::max())
        response = HttpResponse::create(url, static_cast<int>(status), "HTTP/1.1", headerFields(rule.responseHeaders));
    if (!response) {
        // A status HTTP has no room for cannot be answered: the request fails instead.
        UrlError error{kErrorDomain, -2, "Mock rule " + rule.name + " has no valid status: " + std::to_string(status)};
        return finish(error, [&](UrlProtocolClient& client) { client.didFail(*this, error); });
    }
    // The outcome is filled before finish(), since the callback below reads the app's answer from
    // it, and the record is made from the same values.
    outcome_.response = std::move(response);
    outcome_.responseData = bytesFromString(rule.responseBody);
    finish(std::nullopt, [this](UrlProtocolClient& client) {
        client.didReceiveResponse(*this, *outcome_.response, CacheStoragePolicy::NotAllowed);
        client.didLoadData(*this, outcome_.responseData);
        client.didFinishLoading(*this);
    });
}

void ProbeNetworkInterceptor::refuse(const InterceptRule& rule) {
    // No response is set, so the record has the error text and the flag but no status.
    outcome_.isIntercepted = true;
    UrlError error{kErrorDomain, -1, "Request intercepted by rule: " + rule.name};
    finish(error, [&](UrlProtocolClient& client) { client.didFail(*this, error); });
}

void ProbeNetworkInterceptor::forward(std::optional<Bytes> body) {
    // Only this copy is marked; request() stays as the app made it, for the record and the hook.
    auto marked = request();
    marked.setProperty(kHandledProperty, true);
    // startLoading() has drained the stream, so the copy gets the collected bytes instead. A
    // stream that yielded nothing becomes an empty body.
    if (marked.hasBodyStream()) marked.setBodyStream(body.value_or(Bytes{}));
    internalSession_ = Session::create(forwardingConfiguration(), shared_from_this(), forwardingQueue());
    internalTask_ = internalSession_->dataTask(std::move(marked));
    // Started last, when both members are set: callbacks run directly on the reporting thread, and
    // stopLoading() must find the task and session to cancel.
    internalTask_->resume();
}

SessionConfiguration ProbeNetworkInterceptor::forwardingConfiguration() const {
    auto configuration = sessionConfiguration() ? *sessionConfiguration() : *SessionConfiguration::defaultConfiguration();
    if (auto classes = configuration.protocolClasses()) {
        // Works on a copy, so the app's configuration keeps the interceptor. Other protocol
        // classes stay in the list and still see the forwarded request.
        std::erase(*classes, protocolClass_);
        configuration.setProtocolClasses(std::move(classes));
    }
    return configuration;
}

void ProbeNetworkInterceptor::stopLoading() {
    // The members are emptied before the calls, so a repeated or nested stopLoading() finds
    // nothing left to cancel.
    if (auto task = std::exchange(internalTask_, nullptr)) task->cancel();
    if (auto session = std::exchange(internalSession_, nullptr)) session->invalidateAndCancel();
}

void ProbeNetworkInterceptor::didReceiveResponse(Session&, SessionTask&, const HttpResponse& response,
                                                 std::function<void(ResponseDisposition)> completion) {
    if (!redirected_) {
        outcome_.response = response;
        if (client()) client()->didReceiveResponse(*this, response, CacheStoragePolicy::NotAllowed);
    }
    // Answered after a redirect as well, so the task is not left waiting for a decision.
    completion(ResponseDisposition::Allow);
}

void ProbeNetworkInterceptor::didReceiveData(Session&, SessionTask&, const Bytes& data) {
    if (redirected_) return;
    // The data is kept whole until networkRecord() cuts it, so the exchangeEnded hook sees all of
    // it.
    outcome_.responseData.insert(outcome_.responseData.end(), data.begin(), data.end());
    if (client()) client()->didLoadData(*this, data);
}

void ProbeNetworkInterceptor::willPerformRedirection(Session&, SessionTask& task, const HttpResponse& redirectResponse,
                                                     UrlRequest newRequest,
                                                     std::function<void(std::optional<UrlRequest>)> completion) {
    // This hop ends here; the app's task decides whether to take the next one, which the
    // interceptor then loads and records on its own.
    redirected_ = true;
    outcome_.response = redirectResponse;
    // Comes after redirected_ is set, because cancelling may report the task's end, which
    // didComplete() must then ignore.
    task.cancel();
    completion(std::nullopt);
    // The new request may have inherited the marker from the forwarded one. Left on, canInit()
    // would turn the next hop away, and it would be neither matched against the rules nor
    // recorded.
    newRequest.removeProperty(kHandledProperty);
    // A redirect is not an error: a 302 is recorded with its status and no error text, and the hop
    // after it gets a record of its own.
    finish(std::nullopt, [&](UrlProtocolClient& client) { client.wasRedirected(*this, newRequest, redirectResponse); });
}

void ProbeNetworkInterceptor::didComplete(Session&, SessionTask&, const std::optional<UrlError>& error) {
    // Without this the cancelled task would reach finish() a second time and make a second record.
    if (redirected_) return;
    finish(error, [&](UrlProtocolClient& client) {
        if (error)
            client.didFail(*this, *error);
        else
            client.didFinishLoading(*this);
    });
}

// The common end of every path. Each call makes one record, so an exchange must come here just
// once, with its response and data already in outcome_.
void ProbeNetworkInterceptor::finish(const std::optional<UrlError>& error,
                                     const std::function<void(UrlProtocolClient&)>& tell) {
    // Told of its answer, the loading may let go of this instance.
    auto self = shared_from_this();
    // Taken before the app hears of the end and moves on (to another screen, say). Nothing
    // writes the outcome after this; the bookkeeping reads it, maybe on another thread.
    outcome_.error = error;
    outcome_.endedAt = Date::now();
    outcome_.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
    screenName_ = context_->state->currentScreen();
    // Runs before the app is told, so time spent in this hook delays the app's answer.
    if (context_->exchangeEnded) context_->exchangeEnded(request(), outcome_);
    // `tell` is used here and not kept for later, because the callers' lambdas capture their
    // locals by reference.
    if (client()) tell(*client());
    // Holds the instance by shared pointer, since the record is made from its members, perhaps
    // after the loading has let go of it.
    auto bookkeeping = [self] {
        if (self->recordRequest()) self->context_->sendQueuedEvents();
    };
    if (context_->later)
        context_->later(std::move(bookkeeping));
    else
        bookkeeping();
}

// Without a queueEvent function the record is still stored, and the result is false, so finish()
// sends nothing.
bool ProbeNetworkInterceptor::recordRequest() {
    auto& state = *context_->state;
    auto record = state.addRequest(networkRecord(request(), requestBody_, outcome_, screenName_));
    // Queued after the record is stored, so a client that comes meanwhile finds it in its sync.
    return context_->queueEvent && context_->queueEvent(std::move(record));
}

}  // namespace tessik::probe
