#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesFromString(std::string_view text);
std::string stringFromBytes(const Bytes& bytes);

// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const Bytes& bytes) { return base64Encode(bytes.data(), bytes.size()); }
inline std::string base64Encode(std::string_view text) {
    return base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Strict decoding: only the standard alphabet, a length that is a multiple of four and
// padding only at the end. Anything else gives none.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace tessik
