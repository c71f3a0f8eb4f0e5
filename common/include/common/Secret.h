#pragma once

// Random secrets that let a server tell the user's own clients from other accounts': a
// secret kept in a file only the user can read, which a client shows to be served.

#include <optional>
#include <string>
#include <string_view>

namespace tessik::secret {

// 32 random bytes as 64 lowercase hexadecimal digits; none when the system gives no
// random bytes.
std::optional<std::string> random();

// Whether `text` has the form random() gives.
bool looksLikeSecret(std::string_view text);

// Whether `shown` is `expected`, compared in constant time; an empty `expected` admits
// nothing.
bool matches(std::string_view shown, std::string_view expected);

// HMAC-SHA256 of `text` keyed by `secret`, as 64 lowercase hexadecimal digits: shows that
// its maker holds the secret without giving it away. None when it cannot be computed.
std::optional<std::string> keyedDigest(std::string_view secret, std::string_view text);

}  // namespace tessik::secret
