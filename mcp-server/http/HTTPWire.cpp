/*
 * Builds reply text and checks or picks apart pieces of a request, without touching a socket. The
 * functions keep no state between calls, so they can run on several threads at once and in any
 * order. Both the port setting and the log limit go through one strict integer parser, and each
 * falls back to a default when it yields nothing. The origin check strips the scheme and leaves
 * the rest to the host check, so both accept the same names and port.
 */
#include "http/HTTPWire.h"

#include "common/ErrorLine.h"
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tessik::mcp::http {

namespace {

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
    // Trailing characters and values beyond 64 bits both fail: "90 00" stops at the space, so it
    // gives nothing rather than 90.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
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
    // The range is tested on the 64-bit value, before narrowing: 70000 cast to 16 bits would pass
    // as 4464.
    if (!port || *port < 1 || *port > 65535) {
        writeErrorLine(fmt::format("[http] TESSIK_PORT '{}' is not a port number; using {}", value, fallback));
        return fallback;
    }
    return static_cast<std::uint16_t>(*port);
}

std::string okReply(std::string_view body) {
    return fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                       body.size(), body);
}

std::string noContentReply() { return "HTTP/1.1 204 No Content\r\n\r\n"; }

std::string errorReply(int status, std::string_view reason) {
    // `reason` goes into the JSON unescaped, so it must hold no quotes, backslashes or control
    // characters.
    auto body = fmt::format(R"({{"error":"{}"}})", reason);
    std::string_view challenge = status == 401 ? "WWW-Authenticate: Bearer\r\n" : "";
    return fmt::format("HTTP/1.1 {} {}\r\n{}Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", status,
                       reasonPhrase(status), challenge, body.size(), body);
}

std::int64_t limitFromPath(std::string_view path) {
    constexpr std::int64_t kDefaultLimit = 20;
    auto at = path.rfind("limit=");
    if (at == std::string_view::npos) return kDefaultLimit;
    // Five characters are taken whatever they are: "limit=123456" gives 12345, but
    // "limit=5&level=error" yields "5&lev", which does not parse, so 20.
    auto digits = path.substr(at + 6, 5);
    return parseSignedDecimal(digits).value_or(kDefaultLimit);
}

std::string pathWithoutQuery(std::string_view path) {
    // Leading question marks are dropped, not taken as the start of a query: "?a?b" gives "a".
    auto start = path.find_first_not_of('?');
    if (start == std::string_view::npos) return std::string(path);
    auto end = path.find('?', start);
    return std::string(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool isOwnOrigin(std::string_view origin, std::uint16_t port) {
    constexpr std::string_view kScheme = "http://";
    if (origin.size() < kScheme.size() || !equalsIgnoringCase(origin.substr(0, kScheme.size()), kScheme)) return false;
    auto host = origin.substr(kScheme.size());
    // The origin of a page names its port whenever it is not 80.
    return host.find(':') != std::string_view::npos && isOwnHost(host, port);
}

bool isOwnHost(std::string_view host, std::uint16_t port) {
    auto colon = host.rfind(':');
    auto name = host.substr(0, colon);
    // The port is compared as text, so a leading zero or an empty port after the colon is refused.
    if (colon != std::string_view::npos && host.substr(colon + 1) != std::to_string(port)) return false;
    return equalsIgnoringCase(name, "127.0.0.1") || equalsIgnoringCase(name, "localhost");
}

bool nestsAtMost(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and expose brackets
            // inside it to the count.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first bracket too deep: with a limit of 2, "[[[" fails at the third.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace tessik::mcp::http
