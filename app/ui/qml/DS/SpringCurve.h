#pragma once

#include <vector>

namespace varnel::ds {

// A damped spring given as response (seconds per undamped oscillation) and damping
// fraction, turned into what Qt's animations take: a duration and a piecewise cubic
// Bezier easing curve through the spring's motion from 0 to 1.
struct SpringCurve {
    double durationSeconds = 0;
    // Control points in Qt's BezierSpline form: (c1x, c1y, c2x, c2y, endx, endy) per
    // segment, x being the fraction of the duration and y the fraction of the change.
    std::vector<double> bezierCurve;
};

// Position (0 at rest, 1 at the target) of the spring at `seconds` after its start.
double springPosition(double response, double dampingFraction, double seconds);

// The spring settles once its distance from the target stays below `settleTolerance`.
SpringCurve makeSpringCurve(double response, double dampingFraction, double settleTolerance = 0.001);

// The standard ease-out timing curve, cubic-bezier(0, 0, 0.58, 1).
SpringCurve makeEaseOutCurve(double durationSeconds);

}  // namespace varnel::ds
