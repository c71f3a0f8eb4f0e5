#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The named colours that models hand to views (status, badges, accents); QML turns one
// into its token with DS.color(value), so C++ never holds colour values of its own.
namespace DsColor {
Q_NAMESPACE
QML_NAMED_ELEMENT(DsColor)

enum Value {
    NeonGreen,
    NeonBlue,
    NeonPurple,
    NeonPink,
    NeonAmber,
    NeonRed,
    TextPrimary,
    TextSecondary,
    TextTertiary,
    TextGhost,
};
Q_ENUM_NS(Value)

}  // namespace DsColor
