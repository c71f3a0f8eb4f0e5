#pragma once

#include "simkit/net/HeaderFields.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"

#include "common/Base64.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace simkit::net {

// One whole HTTP response as read from the wire (body decoded from Content-Length,
// chunked or close-delimited framing).
struct HttpReply {
    int statusCode = 0;
    std::string httpVersion;
    HeaderFields headers;
    tessik::Bytes body;
};

struct ExchangeTimeouts {
    // Longest wait for any progress (connect, write, each read).
    std::chrono::nanoseconds idle;
    // Longest time for the whole exchange.
    std::chrono::nanoseconds total;
};

// One HTTP/1.1 exchange over TCP on the process's network thread: resolve, connect, send
// the request, read one response, close. Redirects are not followed here.
class HttpExchange {
public:
    using Done = std::function<void(std::variant<HttpReply, UrlError>)>;

    // `done` runs once on the network thread, unless cancel() came first.
    static std::shared_ptr<HttpExchange> start(const UrlRequest& request, ExchangeTimeouts timeouts, Done done);

    virtual ~HttpExchange() = default;
    virtual void cancel() = 0;
};

}  // namespace simkit::net
