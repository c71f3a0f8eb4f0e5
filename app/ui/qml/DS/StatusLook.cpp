/*
 * Maps a test case's status to a colour and to symbol names through one switch per look. The
 * QML-facing methods first turn the raw string into a status with statusOf, then use these same
 * switches.
 */
#include "StatusLook.h"

using varnel::TCStatus;

DsColor::Value StatusLook::colorOf(TCStatus status)
{
    switch (status) {
    case TCStatus::pending: return DsColor::TextGhost;
    case TCStatus::running: return DsColor::NeonBlue;
    case TCStatus::pass: return DsColor::NeonGreen;
    case TCStatus::fail: return DsColor::NeonRed;
    case TCStatus::warn:
    case TCStatus::skip: return DsColor::NeonAmber;
    }
    // Reached only by a value outside the listed cases, which then looks pending; without a
    // default label, compilers can warn when a new status is not handled.
    return DsColor::TextGhost;
}

QString StatusLook::railIconOf(TCStatus status)
{
    switch (status) {
    case TCStatus::pending: return QStringLiteral("circle");
    case TCStatus::running: return {};
    case TCStatus::pass: return QStringLiteral("checkmark");
    case TCStatus::fail: return QStringLiteral("xmark");
    // Warn and skip share a symbol here, as they share a colour.
    case TCStatus::warn:
    case TCStatus::skip: return QStringLiteral("minus");
    }
    return QStringLiteral("circle");
}

QString StatusLook::cardIconOf(TCStatus status)
{
    switch (status) {
    case TCStatus::pending: return QStringLiteral("circle");
    case TCStatus::running: return QStringLiteral("circle.dotted");
    case TCStatus::pass: return QStringLiteral("checkmark.circle.fill");
    case TCStatus::fail: return QStringLiteral("xmark.circle.fill");
    case TCStatus::warn:
    case TCStatus::skip: return QStringLiteral("exclamationmark.circle.fill");
    }
    return QStringLiteral("circle");
}

TCStatus StatusLook::statusOf(QString const& rawValue)
{
    // An unrecognised string falls back to pending instead of failing.
    return varnel::tcStatusFromRaw(rawValue.toStdString()).value_or(TCStatus::pending);
}
