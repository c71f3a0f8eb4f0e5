/*
 * Turns an incoming request into either an HTTPRequest for the routes or a Refusal with its
 * status. readRequest parses raw bytes and passes the finished message to interpretRequest, which
 * can also be called with a message parsed elsewhere. The checks run in a fixed order and the
 * first failure decides the answer: Origin, Host, credential, text encoding, nesting depth. Only
 * then does withBody parse the JSON, so a caller without the token cannot make the server parse
 * its body as JSON.
 */
#include "http/HTTPRequest.h"

#include "http/HTTPWire.h"

#include "common/ApiToken.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <simdjson.h>

#include <iterator>

namespace tessik::mcp::http {

namespace beasthttp = boost::beast::http;

namespace {

// Borrows the characters, so the result must not outlive the request it was taken from.
std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

bool isUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

// An empty text leaves an empty object and bodyIsJson true. Text that does not parse also leaves
// the empty object but sets bodyIsJson to false, which is how callers tell the two apart.
HTTPRequest withBody(HTTPRequest request, std::string_view text) {
    request.body = json::Json::object();
    if (text.empty()) return request;
    auto parsed = json::parse(text);
    request.bodyIsJson = parsed.ok();
    if (parsed) request.body = std::move(parsed).value();
    return request;
}

// Whether every header named `field` passes `check` (none at all passes).
template <typename Check>
bool allPass(const BeastRequest& request, beasthttp::field field, Check check) {
    // Headers may repeat, so the whole range is checked: one bad value among several good ones is
    // enough to fail.
    auto [first, last] = request.equal_range(field);
    for (auto it = first; it != last; ++it) {
        if (!check(view(it->value()))) return false;
    }
    return true;
}

}  // namespace

ReadResult interpretRequest(const BeastRequest& request, const Admission& admission) {
    if (!allPass(request, beasthttp::field::origin, [&](std::string_view origin) { return isOwnOrigin(origin, admission.port); })) {
        return Refusal{403, "Origin not allowed"};
    }
    if (!allPass(request, beasthttp::field::host, [&](std::string_view host) { return isOwnHost(host, admission.port); })) {
        return Refusal{403, "Host not allowed"};
    }
    // Exactly one Authorization header is accepted; none or two give 401. The emptiness test must
    // come first, because std::next may not step past the end of an empty range. A null token
    // refuses everyone.
    auto credentials = request.equal_range(beasthttp::field::authorization);
    if (credentials.first == credentials.second || std::next(credentials.first) != credentials.second ||
        !admission.token || !admission.token->admits(view(credentials.first->value()))) {
        return Refusal{401, "Unauthorized"};
    }
    std::string_view path = view(request.target());
    const std::string& body = request.body();
    if (!isUtf8(path) || !isUtf8(body)) return Refusal{400, "Request is not UTF-8"};
    // Measured on the raw text, before the JSON parser sees it.
    if (!nestsAtMost(body, kMaxJsonDepth)) return Refusal{400, "Body nested too deeply"};
    // Method and path are copied into strings here, so the result no longer depends on the Beast
    // message.
    return withBody(HTTPRequest{std::string(request.method_string()), std::string(path)}, body);
}

ReadResult readRequest(std::string_view bytes, const Admission& admission) {
    beasthttp::request_parser<beasthttp::string_body> parser;
    parser.header_limit(kMaxRequestBytes);
    parser.body_limit(kMaxRequestBytes);
    // Lets one put go on from the headers into the body instead of stopping between them.
    parser.eager(true);
    boost::beast::error_code error;
    while (!bytes.empty() && !parser.is_done()) {
        auto used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
        bytes.remove_prefix(used);
        // An unfinished request can consume nothing; without the zero test the loop would spin on
        // the same bytes.
        if (error || used == 0) break;
    }
    if (error == beasthttp::error::body_limit || error == beasthttp::error::header_limit) {
        return Refusal{413, "Request too large"};
    }
    // need_more means the input was cut short, not that it was wrong, so it falls through to the
    // "ends early" answer below.
    if (error && error != beasthttp::error::need_more) return Refusal{400, "Malformed request"};
    if (!parser.is_done()) return Refusal{400, "Request ends early"};
    return interpretRequest(parser.get(), admission);
}

}  // namespace tessik::mcp::http
