/*
 * Converts between bytes and padded Base64 text in the standard alphabet. Encoding packs three
 * bytes into four digits of six bits; decoding shifts digits into an accumulator and takes a byte
 * out whenever eight bits are there. The decoding table is built at compile time from the encoding
 * alphabet, so the two cannot drift apart.
 */
#include "common/Base64.h"

#include <array>

namespace tessik {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kReverse = makeReverse();

}  // namespace

Bytes bytesFromString(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string stringFromBytes(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
    // Rounds up to whole groups of four and fills them with '=', so the tail below writes only its
    // digits: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, the last two left as padding.
    std::string out((size + 2) / 3 * 4, '=');
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out[o++] = kAlphabet[(n >> 18) & 63];
        out[o++] = kAlphabet[(n >> 12) & 63];
        out[o++] = kAlphabet[(n >> 6) & 63];
        out[o++] = kAlphabet[n & 63];
    }
    if (std::size_t rest = size - i; rest > 0) {
        std::uint32_t n = std::uint32_t{data[i]} << 16;
        if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
        out[o++] = kAlphabet[(n >> 18) & 63];
        out[o++] = kAlphabet[(n >> 12) & 63];
        if (rest == 2) out[o++] = kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t body = text.size() - padding;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < body; ++i) {
        std::int8_t value = kReverse[static_cast<unsigned char>(text[i])];
        // Also refuses a '=' before the counted padding, since that character has no table entry.
        if (value < 0) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // Keeps only the bits not yet used. For "TQ==", digits 19 and 16 make 1232; shifted
            // right by 4 that is 77, 'M', and 0 remains.
            accumulator &= (1u << bits) - 1;
        }
    }
    return out;
}

}  // namespace tessik
