/*
 * Checks spring curves against the spring's own motion, and the ease-out curve against fixed
 * control points. A curve is a flat list of six numbers per cubic segment, two control points and
 * the end point as x and y, with the first segment starting at (0, 0). splineValue reads such a
 * list back at a given x, so that it can be compared with springPosition at the matching time.
 * There x is a fraction of durationSeconds, and y is the position, with 1 as the target.
 */
#include "SpringCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnel::ds {
namespace {

// Evaluates one cubic Bezier segment of a BezierSpline at the given x by bisection.
double splineValue(std::vector<double> const& curve, double x)
{
    double startX = 0;
    double startY = 0;
    for (std::size_t i = 0; i + 5 < curve.size(); i += 6) {
        double const endX = curve[i + 4];
        // The last segment also takes an x past its end, so rounding cannot leave an x without a
        // segment.
        if (x <= endX || i + 6 >= curve.size()) {
            double const xs[] = {startX, curve[i], curve[i + 2], endX};
            double const ys[] = {startY, curve[i + 1], curve[i + 3], curve[i + 5]};
            auto at = [](double const* p, double t) {
                double const u = 1 - t;
                return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
            };
            double lo = 0;
            double hi = 1;
            // Bisection needs x to grow with t within the segment. Sixty halvings narrow t to
            // about 2^-60, far finer than the 0.01 tolerance below.
            for (int step = 0; step < 60; ++step) {
                double const mid = (lo + hi) / 2;
                (at(xs, mid) < x ? lo : hi) = mid;
            }
            return at(ys, (lo + hi) / 2);
        }
        startX = endX;
        startY = curve[i + 5];
    }
    return 1;
}

struct SpringCase {
    char const* name;
    double response;
    double damping;
};

constexpr SpringCase kTokens[] = {
    {"phaseTransition", 0.5, 0.85},
    {"springSnappy", 0.25, 0.85},
    {"springGentle", 0.35, 0.8},
    {"drawerSlide", 0.25, 0.92},
};

TEST(SpringCurve, FollowsTheSpringAndEndsAtRest)
{
    for (auto const& c : kTokens) {
        SCOPED_TRACE(c.name);
        SpringCurve const curve = makeSpringCurve(c.response, c.damping);
        ASSERT_GT(curve.durationSeconds, 0);
        ASSERT_EQ(curve.bezierCurve.size() % 6, 0U);
        EXPECT_EQ(curve.bezierCurve[curve.bezierCurve.size() - 2], 1.0);
        EXPECT_EQ(curve.bezierCurve.back(), 1.0);
        // Settled: the spring is within 0.1% of its target at the end of the duration.
        EXPECT_NEAR(springPosition(c.response, c.damping, curve.durationSeconds), 1.0, 0.001);
        for (double x = 0.02; x < 1; x += 0.02)
            EXPECT_NEAR(splineValue(curve.bezierCurve, x), springPosition(c.response, c.damping, x * curve.durationSeconds), 0.01)
                << "at " << x;
    }
}

TEST(SpringCurve, UnderdampedSpringsOvershootSlightly)
{
    double peak = 0;
    // A damping ratio of 0.85 overshoots by exp(-0.85 * pi / sqrt(1 - 0.85^2)), about 0.6%, so the
    // peak lies near 1.006.
    for (double t = 0; t < 1; t += 0.001)
        peak = std::max(peak, springPosition(0.25, 0.85, t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
}

TEST(SpringCurve, SettlingFollowsResponseAndDamping)
{
    double const drawer = makeSpringCurve(0.25, 0.92).durationSeconds;
    double const snappy = makeSpringCurve(0.25, 0.85).durationSeconds;
    double const phase = makeSpringCurve(0.5, 0.85).durationSeconds;
    EXPECT_LT(drawer, snappy);
    // With equal damping the duration scales with the response: 0.5 / 0.25 = 2.
    EXPECT_NEAR(phase, 2 * snappy, 1e-9);
    EXPECT_GT(drawer, 0.2);
    EXPECT_LT(phase, 1.0);
}

TEST(SpringCurve, QuickIsTheStandardEaseOut)
{
    SpringCurve const quick = makeEaseOutCurve(0.15);
    EXPECT_DOUBLE_EQ(quick.durationSeconds, 0.15);
    EXPECT_EQ(quick.bezierCurve, (std::vector<double>{0, 0, 0.58, 1, 1, 1}));
}

}  // namespace
}  // namespace varnel::ds
