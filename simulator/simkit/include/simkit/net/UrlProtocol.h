#pragma once

#include "simkit/net/HttpResponse.h"
#include "simkit/net/SessionConfiguration.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"

#include "common/Base64.h"

#include <memory>
#include <string>
#include <vector>

namespace simkit::net {

class UrlProtocol;

// What a request's answer may be kept as. The loading keeps nothing; the value is passed on.
enum class CacheStoragePolicy { Allowed = 0, AllowedInMemoryOnly = 1, NotAllowed = 2 };

// How a protocol hands its results to the loading that created it. Callable from any
// thread; calls made after the loading stopped the protocol are ignored.
class UrlProtocolClient {
public:
    virtual ~UrlProtocolClient() = default;
    virtual void didReceiveResponse(UrlProtocol& protocol, const HttpResponse& response, CacheStoragePolicy policy) = 0;
    virtual void didLoadData(UrlProtocol& protocol, const tessik::Bytes& data) = 0;
    virtual void didFinishLoading(UrlProtocol& protocol) = 0;
    virtual void didFail(UrlProtocol& protocol, const UrlError& error) = 0;
    // The request continues at `request`. When the task follows, the loading stops this
    // protocol and starts a new loading of `request`; when it declines, this protocol's
    // further results are delivered as the answer, or the redirect response itself when
    // the protocol reports nothing more.
    virtual void wasRedirected(UrlProtocol& protocol, const UrlRequest& request, const HttpResponse& redirectResponse) = 0;
};

// One loading of one request by a protocol class. The loading creates an instance per
// request and calls startLoading() and later stopLoading() on its loading thread.
class UrlProtocol {
public:
    UrlProtocol(UrlRequest request, std::shared_ptr<UrlProtocolClient> client,
        std::shared_ptr<const SessionConfiguration> sessionConfiguration = nullptr)
        : request_(std::move(request))
        , client_(std::move(client))
        , sessionConfiguration_(std::move(sessionConfiguration))
    {
    }
    virtual ~UrlProtocol() = default;
    UrlProtocol(const UrlProtocol&) = delete;
    UrlProtocol& operator=(const UrlProtocol&) = delete;

    virtual void startLoading() = 0;
    virtual void stopLoading() = 0;

    // The request this instance was created for.
    const UrlRequest& request() const { return request_; }
    // May be null; then results go nowhere.
    const std::shared_ptr<UrlProtocolClient>& client() const { return client_; }
    // The configuration of the session whose task this loading serves; null when the
    // protocol was made outside a session.
    const std::shared_ptr<const SessionConfiguration>& sessionConfiguration() const { return sessionConfiguration_; }

private:
    UrlRequest request_;
    std::shared_ptr<UrlProtocolClient> client_;
    std::shared_ptr<const SessionConfiguration> sessionConfiguration_;
};

// A kind of protocol: decides which requests it takes and makes the instance that loads
// one. Sessions list classes in their configuration and try them in order before the
// network; classes are compared by identity.
class UrlProtocolClass {
public:
    virtual ~UrlProtocolClass() = default;
    virtual const std::string& name() const = 0;
    virtual bool canInit(const UrlRequest& request) const = 0;
    virtual UrlRequest canonicalRequest(const UrlRequest& request) const { return request; }
    virtual std::shared_ptr<UrlProtocol> create(UrlRequest request, std::shared_ptr<UrlProtocolClient> client,
        std::shared_ptr<const SessionConfiguration> sessionConfiguration) const = 0;

    // The classes the shared session consults (besides its configuration's), in the
    // order of registration, the latest first.
    static void registerClass(std::shared_ptr<const UrlProtocolClass> protocolClass);
    static void unregisterClass(const std::shared_ptr<const UrlProtocolClass>& protocolClass);
    static std::vector<std::shared_ptr<const UrlProtocolClass>> registeredClasses();
};

// The class of a protocol type P that has `static bool canInit(const UrlRequest&)`, an
// optional `static UrlRequest canonicalRequest(const UrlRequest&)`, and a constructor
// taking (UrlRequest, std::shared_ptr<UrlProtocolClient>, std::shared_ptr<const SessionConfiguration>).
template <typename P>
class UrlProtocolClassOf final : public UrlProtocolClass {
public:
    static std::shared_ptr<const UrlProtocolClass> make(std::string name)
    {
        return std::make_shared<UrlProtocolClassOf>(std::move(name));
    }
    explicit UrlProtocolClassOf(std::string name) : name_(std::move(name)) {}

    const std::string& name() const override { return name_; }
    bool canInit(const UrlRequest& request) const override { return P::canInit(request); }
    UrlRequest canonicalRequest(const UrlRequest& request) const override
    {
        if constexpr (requires { P::canonicalRequest(request); })
            return P::canonicalRequest(request);
        else
            return request;
    }
    std::shared_ptr<UrlProtocol> create(UrlRequest request, std::shared_ptr<UrlProtocolClient> client,
        std::shared_ptr<const SessionConfiguration> sessionConfiguration) const override
    {
        return std::make_shared<P>(std::move(request), std::move(client), std::move(sessionConfiguration));
    }

private:
    std::string name_;
};

}  // namespace simkit::net
