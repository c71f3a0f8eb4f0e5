#pragma once

#include "simkit/net/HeaderFields.h"
#include "simkit/net/InputStream.h"
#include "simkit/net/Url.h"

#include "common/Base64.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace simkit::net {

// A value a protocol class attaches to a request, such as a flag that marks it as seen.
using RequestProperty = std::variant<bool, std::int64_t, double, std::string>;

// One HTTP request: URL, method, header fields, a body given as bytes or as a stream,
// a time-out, and per-request properties that travel with every copy of the request
// (also into the request a redirect makes from it).
class UrlRequest {
public:
    UrlRequest() = default;
    explicit UrlRequest(Url url) : url_(std::move(url)) {}

    const std::optional<Url>& url() const { return url_; }
    void setUrl(std::optional<Url> url) { url_ = std::move(url); }

    // Absent when never set; the loading treats absent as "GET".
    const std::optional<std::string>& method() const { return method_; }
    std::string effectiveMethod() const { return method_.value_or("GET"); }
    void setMethod(std::optional<std::string> method) { method_ = std::move(method); }

    const HeaderFields& headers() const { return headers_; }
    HeaderFields& headers() { return headers_; }
    void setHeaders(HeaderFields headers) { headers_ = std::move(headers); }

    // Bytes and stream exclude each other: setting one clears the other.
    const std::optional<tessik::Bytes>& body() const { return body_; }
    void setBody(std::optional<tessik::Bytes> body);
    bool hasBodyStream() const { return streamContents_ != nullptr; }
    // A new stream at the start of the body each call; null when the request has none.
    std::shared_ptr<InputStream> bodyStream() const;
    void setBodyStream(tessik::Bytes contents);
    // The bytes to send, from the body or the stream.
    tessik::Bytes bodyBytes() const;

    // Seconds without progress before the loading gives up; absent means the session's.
    const std::optional<double>& timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(std::optional<double> seconds) { timeoutInterval_ = seconds; }

    // Absent when the key was never set.
    std::optional<RequestProperty> property(const std::string& key) const;
    void setProperty(const std::string& key, RequestProperty value) { properties_[key] = std::move(value); }
    void removeProperty(const std::string& key) { properties_.erase(key); }

private:
    std::optional<Url> url_;
    std::optional<std::string> method_;
    HeaderFields headers_;
    std::optional<tessik::Bytes> body_;
    std::shared_ptr<const tessik::Bytes> streamContents_;
    std::optional<double> timeoutInterval_;
    std::map<std::string, RequestProperty> properties_;
};

}  // namespace simkit::net
