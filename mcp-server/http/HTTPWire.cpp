#include "http/HTTPWire.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>

namespace tessik::mcp::http {

namespace {

constexpr std::string_view kCorsHeaders =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, DELETE, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, Authorization\r\n";

// A decimal integer with an optional leading "+" or "-", all of `text`.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

}  // namespace

std::uint16_t portFromEnvironment(const char* value, std::uint16_t fallback) {
    if (value == nullptr || *value == '\0') return fallback;
    auto port = parseSignedDecimal(value);
    if (!port || *port < 1 || *port > 65535) {
        std::fprintf(stderr, "[http] TESSIK_PORT '%s' is not a port number; using %u\n", value, unsigned{fallback});
        return fallback;
    }
    return static_cast<std::uint16_t>(*port);
}

std::string okReply(std::string_view body) {
    return fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n{}Content-Length: {}\r\n\r\n{}",
                       kCorsHeaders, body.size(), body);
}

std::string noContentReply() { return fmt::format("HTTP/1.1 204 No Content\r\n{}\r\n", kCorsHeaders); }

std::string errorReply(int status, std::string_view reason) {
    auto body = fmt::format(R"({{"error":"{}"}})", reason);
    return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", status,
                       reasonPhrase(status), body.size(), body);
}

std::int64_t limitFromPath(std::string_view path) {
    constexpr std::int64_t kDefaultLimit = 20;
    auto at = path.rfind("limit=");
    if (at == std::string_view::npos) return kDefaultLimit;
    auto digits = path.substr(at + 6, 5);
    return parseSignedDecimal(digits).value_or(kDefaultLimit);
}

std::string pathWithoutQuery(std::string_view path) {
    auto start = path.find_first_not_of('?');
    if (start == std::string_view::npos) return std::string(path);
    auto end = path.find('?', start);
    return std::string(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool isLocalOrigin(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!origin.starts_with(scheme)) continue;
        auto host = origin.substr(scheme.size());
        for (std::string_view local : {"localhost", "127.0.0.1", "[::1]"}) {
            if (!host.starts_with(local)) continue;
            auto rest = host.substr(local.size());
            if (rest.empty()) return true;
            if (rest.front() != ':' || rest.size() < 2) return false;
            return rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
        }
    }
    return false;
}

bool isOwnHost(std::string_view host, std::uint16_t port) {
    return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
}

bool nestsAtMost(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace tessik::mcp::http
