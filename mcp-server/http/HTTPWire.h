#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::mcp::http {

inline constexpr std::uint16_t kDefaultPort = 8686;
// The largest request (headers and body together) the server reads.
inline constexpr std::size_t kMaxRequestBytes = 65536;
// The deepest JSON body the server parses.
inline constexpr int kMaxJsonDepth = 512;

// The port named by TESSIK_PORT's value (decimal, optional sign); the default when the
// value is absent or empty, and the default with a line on standard error when it is not
// a number from 1 to 65535.
std::uint16_t portFromEnvironment(const char* value, std::uint16_t fallback = kDefaultPort);

// Replies carry no CORS headers: the only page allowed is the API's own origin, which needs
// none, so no other page's script ever gets to read an answer.
// "HTTP/1.1 200 OK" with the JSON type and the length, then `body`.
std::string okReply(std::string_view body);
// "HTTP/1.1 204 No Content": the answer to OPTIONS.
std::string noContentReply();
// A refusal: the status line, a JSON body {"error": reason}; a 401 names the Bearer scheme.
std::string errorReply(int status, std::string_view reason);

// The `limit` of the log routes, read from the path as received: the first five characters
// after the last "limit=", as a decimal integer with optional sign; 20 otherwise.
std::int64_t limitFromPath(std::string_view path);
// The path with its query cut off (the whole path when it is all question marks).
std::string pathWithoutQuery(std::string_view path);

// Whether an Origin header names this API itself: "http://127.0.0.1:<port>" or
// "http://localhost:<port>", in any case. Pages on other local ports are other programs'.
bool isOwnOrigin(std::string_view origin, std::uint16_t port);
// Whether a Host header names this server: "127.0.0.1" or "localhost" in any case, with
// this server's port or none.
bool isOwnHost(std::string_view host, std::uint16_t port);

// Whether `text` nests arrays and objects no deeper than `limit` (strings skipped).
bool nestsAtMost(std::string_view text, int limit);

}  // namespace tessik::mcp::http
