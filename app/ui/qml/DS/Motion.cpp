/*
 * Converts the curves computed in SpringCurve into maps that QML can read, for both springs and
 * ease-outs.
 */
#include "Motion.h"

#include "SpringCurve.h"

#include <cmath>

namespace {

QVariantMap toAnimation(varnel::ds::SpringCurve const& curve)
{
    QVariantList points;
    points.reserve(static_cast<qsizetype>(curve.bezierCurve.size()));
    for (double p : curve.bezierCurve)
        points.append(p);
    // Seconds become whole milliseconds, rounded to the nearest: 0.3506 s gives 351. The control
    // points keep their order, six numbers per segment.
    return {{QStringLiteral("duration"), static_cast<int>(std::lround(curve.durationSeconds * 1000))},
        {QStringLiteral("bezierCurve"), points}};
}

}  // namespace

QVariantMap Motion::spring(double response, double dampingFraction) const
{
    return toAnimation(varnel::ds::makeSpringCurve(response, dampingFraction));
}

QVariantMap Motion::easeOut(double seconds) const
{
    return toAnimation(varnel::ds::makeEaseOutCurve(seconds));
}
