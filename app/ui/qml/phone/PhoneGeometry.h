#pragma once

#include "../DS/DsColor.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The device column's geometry and dot colours for QML, from the core's rules.
class PhoneGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {frameWidth, frameHeight, screenWidth, screenHeight} of a mockup `width` wide.
    Q_INVOKABLE static QVariantMap mockup(double width);
    // {phoneWidth, phoneHeight, screenWidth, screenHeight} of a picker card's phone.
    Q_INVOKABLE static QVariantMap card(double phoneWidth);
    Q_INVOKABLE static double pickerPhoneWidth(double width, double height, int deviceCount);
    Q_INVOKABLE static double briefingMockupWidth(double width, double height);
    // The colour of a test case's dot by the status's raw value ("pass").
    Q_INVOKABLE static DsColor::Value dotColor(const QString& rawStatus);
};
