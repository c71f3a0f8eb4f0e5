#pragma once

// A screenshot against its reference, pixel by pixel. The only difference allowed is
// anti-aliasing at an edge that moved by a fraction of a pixel: a pixel that differs from
// the one at its place passes when a pixel within 1 pixel of that place in the other picture
// matches it, both ways round. No share of the pixels may differ, so a small feature that
// is missing (a dot, a pulse, a badge) fails its test like a large one.

#include <algorithm>
#include <cstdlib>

namespace tessik::testing {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A pixel matches another when no channel differs by more than this (0 to 255).
inline constexpr int kPixelChannelTolerance = 16;

inline bool matches(Rgb a, Rgb b, int tolerance = kPixelChannelTolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// The pixels that differ and the box around them (empty when none does).
struct PixelDifference {
    long count = 0;
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive
    int bottom = -1;
};

// `actual(x, y)` and `expected(x, y)` give the pixels of two pictures of width x height;
// `differs(x, y)`, when given, is told each pixel that differs.
template <typename ActualAt, typename ExpectedAt, typename Differs>
PixelDifference differingPixels(int width, int height, ActualAt actual, ExpectedAt expected, Differs differs,
                                int tolerance = kPixelChannelTolerance) {
    auto nearby = [&](auto picture, int x, int y, Rgb colour) {
        for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                if (matches(picture(nx, ny), colour, tolerance)) return true;
        return false;
    };
    PixelDifference difference;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb const a = actual(x, y);
            Rgb const e = expected(x, y);
            if (matches(a, e, tolerance)) continue;
            if (nearby(expected, x, y, a) && nearby(actual, x, y, e)) continue;
            if (difference.count++ == 0) {
                difference.left = difference.right = x;
                difference.top = difference.bottom = y;
            }
            difference.left = std::min(difference.left, x);
            difference.right = std::max(difference.right, x);
            difference.top = std::min(difference.top, y);
            difference.bottom = std::max(difference.bottom, y);
            differs(x, y);
        }
    }
    return difference;
}

template <typename ActualAt, typename ExpectedAt>
PixelDifference differingPixels(int width, int height, ActualAt actual, ExpectedAt expected) {
    return differingPixels(width, height, actual, expected, [](int, int) {});
}

}  // namespace tessik::testing
