#pragma once

#include "net/HttpExchange.h"

#include "simkit/net/Session.h"
#include "simkit/net/UrlProtocol.h"

#include <cstdint>
#include <memory>

namespace simkit::net {

class SerialQueue;

// The queue on which loadings start and stop (the URL loading's own thread).
SerialQueue& loadingQueue();

// One attempt to load one request for a task: by a protocol class, or over the network.
// start() and stop() run on loadingQueue(); reports may come from any thread and reach
// the task tagged with the generation it gave this loading.
class Loading {
public:
    Loading(std::weak_ptr<SessionTask> task, std::uint64_t generation)
        : task_(std::move(task))
        , generation_(generation)
    {
    }
    virtual ~Loading() = default;

    virtual void start() = 0;
    // Also called after the loading finished or failed; must be safe then.
    virtual void stop() = 0;
    // The task will not follow the reported redirect; deliver the redirect answer itself.
    virtual void declineRedirect() {}

    // The loading for `request`: the first of `classes` that takes it (the protocol learns
    // `configuration`, its session's), else the network.
    static std::shared_ptr<Loading> make(std::weak_ptr<SessionTask> task, std::uint64_t generation,
        const UrlRequest& request, const ProtocolClassList& classes, std::shared_ptr<const SessionConfiguration> configuration,
        ExchangeTimeouts timeouts);

protected:
    void reportResponse(const HttpResponse& response);
    void reportData(const tessik::Bytes& data);
    void reportFinished();
    void reportFailure(const UrlError& error);
    void reportRedirect(UrlRequest request, const HttpResponse& response);

private:
    std::weak_ptr<SessionTask> task_;
    std::uint64_t generation_;
};

}  // namespace simkit::net
