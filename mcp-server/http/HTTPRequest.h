#pragma once

#include "common/ApiToken.h"
#include "common/JsonCoding.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tessik::mcp::http {

// One request as the routes see it.
struct HTTPRequest {
    std::string method;  // as received, case kept
    std::string path;    // the request target, query included
    json::Json body;     // the body's JSON, whatever its kind; an empty object when there is none
    bool bodyIsJson = true;  // false when a body was sent and it is not JSON
};

// A request the server answers with an error status and no route.
struct Refusal {
    int status = 400;
    std::string reason;

    bool operator==(const Refusal&) const = default;
};

using ReadResult = std::variant<HTTPRequest, Refusal>;

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

// What a request must show to be served.
struct Admission {
    std::uint16_t port = 0;  // the server's own, for the Host and Origin checks
    std::shared_ptr<apitoken::AdmittedToken> token;  // the API's credential
};

// Checks a whole request read off the wire: a foreign Origin or Host (any of repeated
// ones) is refused (403) so web pages and rebound DNS names cannot drive the server; a
// request without the bearer token is refused (401), since every local account reaches
// loopback; a path or body that is not UTF-8, or a body nested deeper than JSON allows
// here, is malformed (400).
ReadResult interpretRequest(const BeastRequest& request, const Admission& admission);

// Reads one request out of `bytes` with the server's limits: 413 past them, 400 when the
// bytes are not HTTP or end before the request does. For tests and the fuzzer.
ReadResult readRequest(std::string_view bytes, const Admission& admission);

}  // namespace tessik::mcp::http
