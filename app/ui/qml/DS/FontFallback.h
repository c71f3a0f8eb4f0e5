#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Which font draws the glyphs a design family lacks. The system's own fallback takes the
// first font that has a glyph, which draws emoji such as "⚠️" in black and white; a family
// named here is tried first.
class FontFallback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Before any text in `families` is laid out.
    Q_INVOKABLE void prefer(const QStringList& families, const QString& fallback) const;
};
