#include "http/HTTPRequest.h"

#include "http/HTTPWire.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <simdjson.h>

namespace tessik::mcp::http {

namespace beasthttp = boost::beast::http;

namespace {

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

bool isUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

json::Json bodyObject(std::string_view text) {
    if (text.empty()) return json::Json::object();
    auto parsed = json::parse(text);
    if (!parsed || !parsed.value().is_object()) return json::Json::object();
    return std::move(parsed).value();
}

}  // namespace

ReadResult interpretRequest(const BeastRequest& request, std::uint16_t port) {
    if (auto origin = request.find(beasthttp::field::origin);
        origin != request.end() && !isLocalOrigin(view(origin->value()))) {
        return Refusal{403, "Origin not allowed"};
    }
    if (auto host = request.find(beasthttp::field::host); host != request.end() && !isOwnHost(view(host->value()), port)) {
        return Refusal{403, "Host not allowed"};
    }
    std::string_view path = view(request.target());
    const std::string& body = request.body();
    if (!isUtf8(path) || !isUtf8(body)) return Refusal{400, "Request is not UTF-8"};
    if (!nestsAtMost(body, kMaxJsonDepth)) return Refusal{400, "Body nested too deeply"};
    return HTTPRequest{std::string(request.method_string()), std::string(path), bodyObject(body)};
}

ReadResult readRequest(std::string_view bytes, std::uint16_t port) {
    beasthttp::request_parser<beasthttp::string_body> parser;
    parser.header_limit(kMaxRequestBytes);
    parser.body_limit(kMaxRequestBytes);
    parser.eager(true);
    boost::beast::error_code error;
    while (!bytes.empty() && !parser.is_done()) {
        auto used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
        bytes.remove_prefix(used);
        if (error || used == 0) break;
    }
    if (error == beasthttp::error::body_limit || error == beasthttp::error::header_limit) {
        return Refusal{413, "Request too large"};
    }
    if (error && error != beasthttp::error::need_more) return Refusal{400, "Malformed request"};
    if (!parser.is_done()) return Refusal{400, "Request ends early"};
    return interpretRequest(parser.get(), port);
}

}  // namespace tessik::mcp::http
