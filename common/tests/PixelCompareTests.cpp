// The screenshot comparison's rule: anti-aliased edges may move by a fraction of a pixel,
// nothing else may change, however small.
#include "testing/PixelCompare.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessik::testing {
namespace {

constexpr int kSide = 20;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{34, 197, 94};

struct Picture {
    std::vector<Rgb> pixels = std::vector<Rgb>(kSide * kSide, kBlack);
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kSide + x)]; }
    Rgb operator()(int x, int y) const { return pixels[static_cast<std::size_t>(y * kSide + x)]; }
    // A filled square with a half-bright column at its right edge, as anti-aliasing draws one.
    Picture& square(int left, int top, int side, Rgb colour) {
        for (int y = top; y < top + side; ++y) {
            for (int x = left; x < left + side; ++x) at(x, y) = colour;
            at(left + side, y) = {colour.red / 2, colour.green / 2, colour.blue / 2};
        }
        return *this;
    }
};

long differing(const Picture& actual, const Picture& expected) {
    return differingPixels(kSide, kSide, actual, expected).count;
}

TEST(PixelCompareTest, EqualPicturesAndSmallChannelNoiseMatch) {
    Picture reference;
    reference.square(5, 5, 6, kGreen);
    EXPECT_EQ(differing(reference, reference), 0);
    Picture noisy = reference;
    noisy.at(7, 7) = {34 + kPixelChannelTolerance, 197 - kPixelChannelTolerance, 94};
    EXPECT_EQ(differing(noisy, reference), 0);
}

TEST(PixelCompareTest, AnEdgeMovedByOnePixelMatches) {
    Picture reference;
    reference.square(5, 5, 6, kGreen);
    Picture moved;
    moved.square(6, 5, 6, kGreen);
    EXPECT_EQ(differing(moved, reference), 0);
}

// What a share of all pixels let through: a 6 x 6 dot is 9 % of this picture but far less
// of a window; here and there it fails.
TEST(PixelCompareTest, AMissingDotAddedDotOrOneChangedPixelFails) {
    Picture withDot;
    withDot.square(5, 5, 3, kGreen);
    Picture without;
    auto gone = differingPixels(kSide, kSide, without, withDot);
    EXPECT_GT(gone.count, 0);
    EXPECT_EQ(gone.left, 5);
    EXPECT_EQ(gone.top, 5);
    EXPECT_GT(differing(withDot, without), 0);

    Picture onePixel;
    onePixel.at(12, 12) = {255, 0, 255};
    EXPECT_EQ(differing(onePixel, Picture()), 1);
}

TEST(PixelCompareTest, AColourChangeBeyondTheToleranceFails) {
    Picture reference;
    reference.square(5, 5, 6, kGreen);
    Picture recoloured;
    recoloured.square(5, 5, 6, {34, 197 - 2 * kPixelChannelTolerance, 94});
    EXPECT_GT(differing(recoloured, reference), 0);
}

}  // namespace
}  // namespace tessik::testing
