#pragma once

#include "simkit/net/HeaderFields.h"
#include "simkit/net/Url.h"

#include <optional>
#include <string>

namespace simkit::net {

// The head of an HTTP response: where it came from, status, version and header fields.
class HttpResponse {
public:
    // Refuses a status outside 100 to 999.
    static std::optional<HttpResponse> create(Url url, int statusCode, std::string httpVersion, HeaderFields headers);

    const Url& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const std::string& httpVersion() const { return httpVersion_; }
    const HeaderFields& headers() const { return headers_; }
    // The media type of Content-Type, lower-cased, without parameters; absent without one.
    std::optional<std::string> mimeType() const;

private:
    HttpResponse(Url url, int statusCode, std::string httpVersion, HeaderFields headers);

    Url url_;
    int statusCode_;
    std::string httpVersion_;
    HeaderFields headers_;
};

}  // namespace simkit::net
