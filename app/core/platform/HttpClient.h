#pragma once

// Blocking HTTP(S) calls for the core (backend, Messages API, status probes). Called from
// a worker, never the main thread. Every call has a time limit and a cap on the reply size.

#include "common/Result.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout{15000};
    std::size_t maxResponseBytes = 50'000'000;
    // When given and it turns true, the transfer stops within about 100 ms with the Error
    // "cancelled" (a user's Stop while a request is in flight).
    const std::atomic<bool>* abort = nullptr;
};

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// An http:// or https:// address without blanks or control characters: the only kind a
// setting may hand to a download.
bool isHttpAddress(std::string_view address);

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A reply of any status, or an Error: "timeout", "too-large", "cancelled", "transport", or
    // "unavailable" when no request can be sent at all (libcurl could not be loaded; the
    // message says why).
    virtual tessik::Result<HttpResponse> send(const HttpRequest& request) = 0;
};

class CurlHttpClient final : public HttpClient {
public:
    tessik::Result<HttpResponse> send(const HttpRequest& request) override;
};

}  // namespace varnel
