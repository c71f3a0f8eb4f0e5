#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Hands the design tokens their animations: a spring or an ease-out curve as a duration in
// milliseconds and a BezierSpline easing curve ({duration, bezierCurve}).
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantMap spring(double response, double dampingFraction) const;
    Q_INVOKABLE QVariantMap easeOut(double seconds) const;
};
