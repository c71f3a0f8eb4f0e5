#pragma once

#include "common/JsonCoding.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tessik::mcp::http {

// One request as the routes see it.
struct HTTPRequest {
    std::string method;  // as received, case kept
    std::string path;    // the request target, query included
    json::Json body;     // the body's JSON object; empty when there is none or it is not one
};

// A request the server answers with an error status and no route.
struct Refusal {
    int status = 400;
    std::string reason;

    bool operator==(const Refusal&) const = default;
};

using ReadResult = std::variant<HTTPRequest, Refusal>;

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Checks a whole request read off the wire: a foreign Origin or Host is refused (403) so
// web pages and rebound DNS names cannot drive the server; a path or body that is not
// UTF-8, or a body nested deeper than JSON allows here, is malformed (400).
ReadResult interpretRequest(const BeastRequest& request, std::uint16_t port);

// Reads one request out of `bytes` with the server's limits: 413 past them, 400 when the
// bytes are not HTTP or end before the request does. For tests and the fuzzer.
ReadResult readRequest(std::string_view bytes, std::uint16_t port);

}  // namespace tessik::mcp::http
