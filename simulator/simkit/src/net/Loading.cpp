/*
 * Carries out one attempt at a request for a session task and turns what comes back into reports
 * to that task. Loading::make picks a protocol class or the network; start() runs it, and results
 * flow through the report methods, tagged with the loading's generation. On a redirect the loading
 * keeps the answer: the task either stops it and starts another loading, or calls
 * declineRedirect(), which delivers the kept answer as final. Callbacks hold their loading weakly,
 * and a loading holds its task weakly, so an event arriving after its receiver is gone is dropped.
 */
#include "net/Loading.h"

#include "common/Text.h"

#include "simkit/net/SerialQueue.h"

#include <algorithm>
#include <mutex>

namespace simkit::net {
namespace {

// Hands a protocol's client calls to its loading, which it keeps only while loading: the
// protocol holds its client, and the client must not keep the protocol alive.
class ProtocolLoading;

class ClientBridge final : public UrlProtocolClient {
public:
    explicit ClientBridge(std::weak_ptr<ProtocolLoading> loading) : loading_(std::move(loading)) {}

    void didReceiveResponse(UrlProtocol&, const HttpResponse& response, CacheStoragePolicy) override;
    void didLoadData(UrlProtocol&, const tessik::Bytes& data) override;
    void didFinishLoading(UrlProtocol&) override;
    void didFail(UrlProtocol&, const UrlError& error) override;
    void wasRedirected(UrlProtocol&, const UrlRequest& request, const HttpResponse& response) override;

private:
    std::weak_ptr<ProtocolLoading> loading_;
};

// Lets a protocol object do the loading. protocol_ is used only by start() and stop(), which share
// one queue, so it has no lock; redirectResponse_ has one, because the protocol may report from
// any thread.
class ProtocolLoading final : public Loading, public std::enable_shared_from_this<ProtocolLoading> {
public:
    ProtocolLoading(std::weak_ptr<SessionTask> task, std::uint64_t generation,
        std::shared_ptr<const UrlProtocolClass> protocolClass, UrlRequest request,
        std::shared_ptr<const SessionConfiguration> configuration)
        : Loading(std::move(task), generation)
        , protocolClass_(std::move(protocolClass))
        , request_(std::move(request))
        , configuration_(std::move(configuration))
    {
    }

    void start() override
    {
        // The bridge gets a weak pointer, since a strong one would close the cycle loading,
        // protocol, client, loading. The protocol is stored before startLoading() so that a later
        // stop() finds it.
        protocol_ = protocolClass_->create(request_, std::make_shared<ClientBridge>(weak_from_this()), configuration_);
        protocol_->startLoading();
    }

    void stop() override
    {
        // Taking the pointer out makes a second stop() do nothing, and releases the protocol once
        // stopLoading() returns.
        if (auto protocol = std::exchange(protocol_, nullptr))
            protocol->stopLoading();
    }

    // A protocol that reported a redirect may have nothing more to report: the redirect
    // response is then the answer.
    void declineRedirect() override
    {
        std::optional<HttpResponse> response;
        {
            std::lock_guard lock(mutex_);
            // Taken out under the lock and reported after it. A second decline, or one without a
            // redirect, finds nothing and reports nothing.
            response = std::exchange(redirectResponse_, std::nullopt);
        }
        if (!response)
            return;
        // The redirect response is reported without data: the protocol's redirect call carries no
        // body.
        reportResponse(*response);
        reportFinished();
    }

private:
    friend class ClientBridge;

    void redirected(const UrlRequest& request, const HttpResponse& response)
    {
        {
            // Stored before the report, because the task's decline can come back through
            // declineRedirect() on another thread as soon as the redirect is reported.
            std::lock_guard lock(mutex_);
            redirectResponse_ = response;
        }
        reportRedirect(request, response);
    }

    std::shared_ptr<const UrlProtocolClass> protocolClass_;
    UrlRequest request_;
    std::shared_ptr<const SessionConfiguration> configuration_;
    std::shared_ptr<UrlProtocol> protocol_;
    std::mutex mutex_;
    std::optional<HttpResponse> redirectResponse_;
};

void ClientBridge::didReceiveResponse(UrlProtocol&, const HttpResponse& response, CacheStoragePolicy)
{
    if (auto loading = loading_.lock())
        loading->reportResponse(response);
}

void ClientBridge::didLoadData(UrlProtocol&, const tessik::Bytes& data)
{
    if (auto loading = loading_.lock())
        loading->reportData(data);
}

void ClientBridge::didFinishLoading(UrlProtocol&)
{
    if (auto loading = loading_.lock())
        loading->reportFinished();
}

void ClientBridge::didFail(UrlProtocol&, const UrlError& error)
{
    if (auto loading = loading_.lock())
        loading->reportFailure(error);
}

void ClientBridge::wasRedirected(UrlProtocol&, const UrlRequest& request, const HttpResponse& response)
{
    if (auto loading = loading_.lock())
        loading->redirected(request, response);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request a redirect leads to: the same request (headers and properties kept) at the
// new URL; 303, and 301/302 after a POST, continue as a GET without body.
UrlRequest redirectedRequest(const UrlRequest& request, Url location, int status)
{
    // A POST answered with 302 goes on as a GET, while with 307 it stays a POST with its body. A
    // PUT answered with 301 stays a PUT, and a HEAD answered with 303 stays a HEAD.
    UrlRequest next = request;
    next.setUrl(std::move(location));
    // Upper-cased for the comparison only; a request that keeps its method keeps its spelling too.
    auto method = tessik::asciiUppercased(request.effectiveMethod());
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.setMethod("GET");
        next.setBody(std::nullopt);
        // These two fields describe the body that was just dropped.
        next.headers().remove("Content-Type");
        next.headers().remove("Content-Length");
    }
    return next;
}

// Loads through one HttpExchange, which hands over the whole reply at once, so the task gets the
// body as a single piece of data.
class NetworkLoading final : public Loading, public std::enable_shared_from_this<NetworkLoading> {
public:
    NetworkLoading(std::weak_ptr<SessionTask> task, std::uint64_t generation, UrlRequest request, ExchangeTimeouts timeouts)
        : Loading(std::move(task), generation)
        , request_(std::move(request))
        , timeouts_(timeouts)
    {
    }

    void start() override
    {
        // The callback holds the loading weakly, so an exchange still running does not keep a
        // dropped loading alive. It does not use exchange_, which may not be assigned yet when it
        // runs.
        exchange_ = HttpExchange::start(request_, timeouts_, [weak = weak_from_this()](auto outcome) {
            if (auto self = weak.lock())
                self->exchanged(std::move(outcome));
        });
    }

    void stop() override
    {
        // Cancels an exchange in progress. After the reply has been handed over, the cancel has no
        // callback left to hold back.
        if (auto exchange = std::exchange(exchange_, nullptr))
            exchange->cancel();
    }

    void declineRedirect() override
    {
        // The kept answer is moved out first, so a repeated decline delivers nothing.
        if (redirectAnswer_)
            deliver(std::exchange(redirectAnswer_, std::nullopt).value());
    }

private:
    struct Answer {
        HttpResponse response;
        tessik::Bytes body;
    };

    void exchanged(std::variant<HttpReply, UrlError> outcome)
    {
        if (auto* error = std::get_if<UrlError>(&outcome)) {
            reportFailure(*error);
            return;
        }
        auto& reply = std::get<HttpReply>(outcome);
        // Fails for a status outside the range HttpResponse accepts, such as 42, which is then
        // reported as a bad server response.
        auto response = HttpResponse::create(*request_.url(), reply.statusCode, reply.httpVersion, reply.headers);
        if (!response) {
            reportFailure(UrlError::loading(UrlError::BadServerResponse));
            return;
        }
        auto location = reply.headers.value("Location");
        // Location is resolved against the request's URL, so a relative one works. Without the
        // field, with another status, or when it does not resolve, the reply is delivered as an
        // ordinary answer.
        auto target = location && isRedirect(reply.statusCode) ? request_.url()->resolve(*location) : std::nullopt;
        if (target) {
            // Kept before the redirect is reported, since declining it may lead to
            // declineRedirect() on the loading queue right away. The response is copied because
            // the report below still needs it.
            redirectAnswer_ = Answer {*response, std::move(reply.body)};
            reportRedirect(redirectedRequest(request_, std::move(*target), reply.statusCode), *response);
            return;
        }
        deliver(Answer {std::move(*response), std::move(reply.body)});
    }

    // Keeps the order the task expects: response, then data, then finish. An empty body produces
    // no data report.
    void deliver(const Answer& answer)
    {
        reportResponse(answer.response);
        if (!answer.body.empty())
            reportData(answer.body);
        reportFinished();
    }

    UrlRequest request_;
    ExchangeTimeouts timeouts_;
    std::shared_ptr<HttpExchange> exchange_;
    std::optional<Answer> redirectAnswer_;
};

}  // namespace

// The queue is never destroyed, so its thread is not joined at process exit and late posts still
// find it.
SerialQueue& loadingQueue()
{
    static SerialQueue* queue = new SerialQueue("simkit.url-loading");
    return *queue;
}

std::shared_ptr<Loading> Loading::make(std::weak_ptr<SessionTask> task, std::uint64_t generation,
    const UrlRequest& request, const ProtocolClassList& classes, std::shared_ptr<const SessionConfiguration> configuration,
    ExchangeTimeouts timeouts)
{
    // Order decides: the first class that accepts the request wins, and null entries are skipped.
    // The protocol gets the canonical form of the request, the network the request as given.
    for (const auto& protocolClass : classes) {
        if (protocolClass && protocolClass->canInit(request))
            return std::make_shared<ProtocolLoading>(std::move(task), generation, protocolClass,
                protocolClass->canonicalRequest(request), std::move(configuration));
    }
    return std::make_shared<NetworkLoading>(std::move(task), generation, request, timeouts);
}

// This and the other reports do not check whether the loading is still current; the task does, by
// comparing the generation.
void Loading::reportResponse(const HttpResponse& response)
{
    if (auto task = task_.lock())
        task->loadingReceivedResponse(generation_, response);
}

void Loading::reportData(const tessik::Bytes& data)
{
    if (auto task = task_.lock())
        task->loadingReceivedData(generation_, data);
}

void Loading::reportFinished()
{
    if (auto task = task_.lock())
        task->loadingFinished(generation_);
}

void Loading::reportFailure(const UrlError& error)
{
    if (auto task = task_.lock())
        task->loadingFailed(generation_, error);
}

void Loading::reportRedirect(UrlRequest request, const HttpResponse& response)
{
    if (auto task = task_.lock())
        task->loadingRedirected(generation_, std::move(request), response);
}

}  // namespace simkit::net
