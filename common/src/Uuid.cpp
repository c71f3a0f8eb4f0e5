/*
 * Makes, parses, prints and hashes 16-byte identifiers. Random and parsed ids both pass through
 * the constructor taking a byte array, whose order is the order of the printed digits. Parsing
 * takes hex digits of either case but printing writes upper case, so lower-case text comes back
 * changed.
 */
#include "common/Uuid.h"

#include <random>

namespace tessik {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    // Each thread seeds its own engine on first use, so concurrent calls share no state and need
    // no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; i += 8) {
        std::uint64_t n = engine();
        for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(n >> (j * 8));
    }
    // Keeps the low four random bits: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]);
        // In range: digit pairs start at 34 at the latest, so this reads index 35 at most.
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Two digits per byte put these hyphens at text positions 8, 13, 18 and 23, where
        // fromString expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes_[i] >> 4];
        text += kDigits[bytes_[i] & 0x0F];
    }
    return text;
}

bool Uuid::isNil() const {
    for (auto byte : bytes_)
        if (byte != 0) return false;
    return true;
}

}  // namespace tessik

std::size_t std::hash<tessik::Uuid>::operator()(const tessik::Uuid& uuid) const noexcept {
    std::size_t h = 1469598103934665603ull;
    // Xor before multiply makes the result depend on byte order; the unsigned product wraps.
    for (auto byte : uuid.bytes()) h = (h ^ byte) * 1099511628211ull;
    return h;
}
