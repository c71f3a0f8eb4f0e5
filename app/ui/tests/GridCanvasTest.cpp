/*
 * Checks GridCanvas's static geometry as numbers, with nothing painted. The segment test takes its
 * expected fade from vignetteVisibility, whose own values the last test pins.
 */
#include "GridCanvas.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(GridCanvas, LinesEveryThirtyPointsStrictlyBelowTheExtent)
{
    struct Case {
        double extent;
        std::vector<double> lines;
    };
    // At 60 the line at 60 is left out, since it is not below the extent; 61 lets it in.
    Case const cases[] = {
        {0, {}},
        {-5, {}},
        {1, {0}},
        {59, {0, 30}},
        {60, {0, 30}},
        {61, {0, 30, 60}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extent);
        EXPECT_EQ(GridCanvas::linePositions(c.extent), c.lines);
    }
}

// Each line is a row of cell-long pieces; they fade with the vignette and are gone
// 600 points off the centre.
TEST(GridCanvas, SegmentsFadeWithTheVignette)
{
    auto const segments = GridCanvas::segments(1800, 1800);
    auto opacityAt = [&](double x, double y) {
        for (auto const& s : segments)
            if (s.rect.contains(x, y))
                return s.opacity;
        // Zero means that no piece covers the point, or that the piece there has faded out.
        return 0.0;
    };
    double const full = GridCanvas::kLineOpacity * GridCanvas::kLineWidth;
    EXPECT_DOUBLE_EQ(opacityAt(900.5, 915), full) << "a vertical line near the centre";
    EXPECT_DOUBLE_EQ(opacityAt(915, 900.5), full) << "a horizontal line near the centre";
    EXPECT_EQ(opacityAt(915, 915), 0) << "between lines";
    // The probe is the middle of its piece, 300.5 across and 15 down from the centre at 900, so
    // about 300.9 away.
    EXPECT_NEAR(opacityAt(1200.5, 915), full * GridCanvas::vignetteVisibility(std::hypot(300.5, 15)), 1e-12);
    EXPECT_EQ(opacityAt(1590.5, 915), 0) << "beyond 600 points";
    for (auto const& s : segments)
        EXPECT_TRUE(s.rect.width() == 1 || s.rect.height() == 1);
}

TEST(GridCanvas, VignetteStops)
{
    struct Case {
        double distance;
        double visible;
    };
    // 300 and 500 lie midway between stops: 0.7 is halfway from 1 to 0.4, and 0.2 halfway from 0.4
    // to 0.
    Case const cases[] = {{0, 1}, {200, 1}, {300, 0.7}, {400, 0.4}, {500, 0.2}, {600, 0}, {900, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(GridCanvas::vignetteVisibility(c.distance), c.visible, 1e-9);
    }
}

}  // namespace
