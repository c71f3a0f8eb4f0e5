#pragma once

// The credential of TessikMCP's HTTP API. Loopback is shared by every account of the
// machine, so the API serves only a client that shows this token, which only the user can
// read: a random token in a 0600 file in the user's private folder (tmpDir()). Clients send
// it as "Authorization: Bearer <token>".

#include "common/Result.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::apitoken {

// "http-api-token" in `folder` (tmpDir() by default).
std::filesystem::path path();
std::filesystem::path path(const std::filesystem::path& folder);

// The token in the file, when the file is the user's own and no one else may read it.
std::optional<std::string> read();
std::optional<std::string> read(const std::filesystem::path& folder);

// The server's token: the one in the file when it can be trusted (so clients started
// earlier keep working), else a new random one, written first.
Result<std::string> loadOrCreate();

// A new random token in the file, in place of any earlier one: written just before a server
// starts, which then takes it, so a token that ever reached another program ends with
// the server it was made for.
Result<std::string> renew();

// Whether an Authorization header's value carries `token` (compared in constant time).
bool authorizes(std::string_view header, std::string_view token);

// The header value a client sends: "Bearer <token>".
std::string bearer(std::string_view token);

// The token a serving TessikMCP admits. Varnel writes a new token whenever it starts its own
// server, so a server started earlier (by hand) would refuse every client that reads the
// file: when a request shows another token than the one held, the file in `folder` is read
// again (trusted only as read() trusts it), and a token found there that differs from the
// one held replaces it. Without a folder the token is fixed. Safe from any thread.
class AdmittedToken {
public:
    explicit AdmittedToken(std::string token, std::optional<std::filesystem::path> folder = std::nullopt);
    // Whether an Authorization header's value carries the token.
    bool admits(std::string_view header);
    std::string current() const;

private:
    mutable std::mutex mutex_;
    std::string token_;
    std::optional<std::filesystem::path> folder_;
};

}  // namespace tessik::apitoken
