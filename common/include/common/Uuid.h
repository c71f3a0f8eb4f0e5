#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// A 128-bit identifier. Text form is the canonical 8-4-4-4-12 layout in upper case;
// parsing accepts either case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A random (version 4) UUID.
    static Uuid random();
    // The UUID of a 36-character hyphenated text, or none.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tessik

template <>
struct std::hash<tessik::Uuid> {
    std::size_t operator()(const tessik::Uuid& uuid) const noexcept;
};
