#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Our own symbol set: one SVG per system-symbol name the views use, drawn on a 24-unit
// box in `currentColor` with strokes of 1.5 units.
class IconSet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Every symbol name, sorted.
    Q_INVOKABLE static QStringList names();
    Q_INVOKABLE static bool contains(QString const& name);
    // The symbol's SVG in `color`, its strokes scaled to `weight` (a font weight: 100
    // ultra-light to 700 bold); empty for an unknown name.
    static QByteArray svg(QString const& name, QColor const& color, int weight);
};
