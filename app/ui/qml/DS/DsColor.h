#pragma once

#include "core/model/DsColor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The core's named colours as QML sees them; QML turns one into its token with
// DS.color(value), so C++ never holds colour values of its own.
namespace DsColor {
Q_NAMESPACE
QML_NAMED_ELEMENT(DsColor)

enum Value {
    NeonGreen = static_cast<int>(varnel::DsColor::neonGreen),
    NeonBlue = static_cast<int>(varnel::DsColor::neonBlue),
    NeonPurple = static_cast<int>(varnel::DsColor::neonPurple),
    NeonPink = static_cast<int>(varnel::DsColor::neonPink),
    NeonAmber = static_cast<int>(varnel::DsColor::neonAmber),
    NeonRed = static_cast<int>(varnel::DsColor::neonRed),
    TextPrimary = static_cast<int>(varnel::DsColor::textPrimary),
    TextSecondary = static_cast<int>(varnel::DsColor::textSecondary),
    TextTertiary = static_cast<int>(varnel::DsColor::textTertiary),
    TextGhost = static_cast<int>(varnel::DsColor::textGhost),
    StandardBlue = static_cast<int>(varnel::DsColor::standardBlue),
    StandardPurple = static_cast<int>(varnel::DsColor::standardPurple),
    StandardGreen = static_cast<int>(varnel::DsColor::standardGreen),
    StandardOrange = static_cast<int>(varnel::DsColor::standardOrange),
    StandardRed = static_cast<int>(varnel::DsColor::standardRed),
    StandardSecondary = static_cast<int>(varnel::DsColor::standardSecondary),
};
Q_ENUM_NS(Value)

inline Value fromCore(varnel::DsColor color) { return static_cast<Value>(color); }

}  // namespace DsColor
