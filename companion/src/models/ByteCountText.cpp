/*
 * Turns a byte count into short text in steps of 1,024, so 1,572,864 becomes "1.5 MB". It chooses
 * the largest unit that the count reaches, rounds to that unit's decimals and trims trailing
 * zeros. Zero and counts below 1,024 have their own wording.
 */
#include "companion/models/ByteCountText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tessik::companion {

namespace {

// The decimals are an upper limit, since trailing zeros are removed after formatting.
struct Unit {
    std::string_view name;
    int decimals;
};

// Index k stands for 1,024^k bytes.
constexpr std::array<Unit, 7> kUnits{{
    {"bytes", 0}, {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2},
}};

std::string withoutTrailingZeros(std::string number) {
    // Without a point the zeros belong to the number itself: "100" must not shrink to "1".
    if (number.find('.') == std::string::npos) return number;
    while (number.back() == '0') number.pop_back();
    // "2.00" has become "2." by now and ends as "2".
    if (number.back() == '.') number.pop_back();
    return number;
}

std::string formatFixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return withoutTrailingZeros(buffer.data());
}

}  // namespace

std::string memoryByteCountText(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    // The magnitude as unsigned, so the most negative count has one too.
    std::uint64_t magnitude = bytes < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(bytes)
                                        : static_cast<std::uint64_t>(bytes);
    std::string sign = bytes < 0 ? "-" : "";
    if (magnitude < 1024) return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    // Counts below 1,024 have already returned, so KB is the smallest unit left. The largest shift
    // in the loop is 60, which fits in 64 bits.
    std::size_t unit = 1;
    while (unit + 1 < kUnits.size() && magnitude >= (std::uint64_t{1} << (10 * (unit + 1)))) ++unit;
    for (;;) {
        double value = std::ldexp(static_cast<double>(magnitude), -10 * static_cast<int>(unit));
        double scale = std::pow(10.0, kUnits[unit].decimals);
        double rounded = std::round(value * scale) / scale;
        // Rounding can reach the next unit: 1,048,575 bytes is about 1,023.999 KB, rounds to 1,024
        // and is worked out again as "1 MB".
        if (rounded >= 1024 && unit + 1 < kUnits.size()) {
            ++unit;
            continue;
        }
        return sign + formatFixed(rounded, kUnits[unit].decimals) + " " + std::string(kUnits[unit].name);
    }
}

}  // namespace tessik::companion
