#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The three phases of the main canvas: before, during and after a run.
namespace AppPhase {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppPhase)

enum Value { Briefing, Live, Debrief };
Q_ENUM_NS(Value)

}  // namespace AppPhase
