#include "SpringCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::ds {
namespace {

// Qt 6.4 corrupts memory when it copies a BezierSpline easing of more than 8 segments
// (as every Behavior does); 8 Hermite segments follow the spring within 1%.
constexpr int kSegments = 8;

struct Motion {
    double omega;   // undamped angular frequency
    double zeta;    // damping fraction
};

Motion motionOf(double response, double dampingFraction)
{
    return {2 * std::numbers::pi / std::max(response, 1e-6), std::clamp(dampingFraction, 0.0, 1.0)};
}

// Velocity in fractions per second, used as the tangent of each Bezier segment.
double springVelocity(Motion m, double t)
{
    if (m.zeta >= 1.0)
        return m.omega * m.omega * t * std::exp(-m.omega * t);
    double const wd = m.omega * std::sqrt(1 - m.zeta * m.zeta);
    return std::exp(-m.zeta * m.omega * t) * (m.omega * m.omega / wd) * std::sin(wd * t);
}

}  // namespace

double springPosition(double response, double dampingFraction, double seconds)
{
    Motion const m = motionOf(response, dampingFraction);
    if (seconds <= 0)
        return 0;
    if (m.zeta >= 1.0)
        return 1 - (1 + m.omega * seconds) * std::exp(-m.omega * seconds);
    double const wd = m.omega * std::sqrt(1 - m.zeta * m.zeta);
    double const decay = std::exp(-m.zeta * m.omega * seconds);
    return 1 - decay * (std::cos(wd * seconds) + (m.zeta * m.omega / wd) * std::sin(wd * seconds));
}

SpringCurve makeSpringCurve(double response, double dampingFraction, double settleTolerance)
{
    Motion const m = motionOf(response, dampingFraction);
    // The envelope of the oscillation bounds the distance from the target.
    double amplitude = 1;
    if (m.zeta < 1.0) {
        double const wd = m.omega * std::sqrt(1 - m.zeta * m.zeta);
        amplitude = std::hypot(1.0, m.zeta * m.omega / wd);
    }
    double const decayRate = std::max(m.zeta, 0.05) * m.omega;
    double const duration = std::log(amplitude / settleTolerance) / decayRate;

    SpringCurve curve;
    curve.durationSeconds = duration;
    double const step = 1.0 / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        double const u0 = i * step;
        double const u1 = (i + 1) * step;
        double const p0 = springPosition(response, dampingFraction, u0 * duration);
        // The last point lands exactly on the target so the animation ends at rest.
        double const p1 = i + 1 == kSegments ? 1.0 : springPosition(response, dampingFraction, u1 * duration);
        double const d0 = springVelocity(m, u0 * duration) * duration;
        double const d1 = springVelocity(m, u1 * duration) * duration;
        curve.bezierCurve.insert(curve.bezierCurve.end(),
            {u0 + step / 3, p0 + d0 * step / 3, u1 - step / 3, p1 - d1 * step / 3, u1, p1});
    }
    return curve;
}

SpringCurve makeEaseOutCurve(double durationSeconds)
{
    return {durationSeconds, {0.0, 0.0, 0.58, 1.0, 1.0, 1.0}};
}

}  // namespace varnel::ds
