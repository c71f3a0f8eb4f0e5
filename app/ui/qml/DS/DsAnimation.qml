import QtQuick

// A property animation that follows one of the DS motion tokens (spring or ease-out).
PropertyAnimation {
    property var motion: DS.quick

    duration: motion.duration * DS.animationScale
    easing.type: Easing.BezierSpline
    easing.bezierCurve: motion.bezierCurve
}
