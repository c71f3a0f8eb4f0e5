#pragma once

#include "DsColor.h"
#include "core/model/LiveTestCase.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one look of a live test case's status: its colour and the symbols the progress
// rail and the debrief card draw. Views pass the status's raw value ("pass"); a value the
// core does not know looks pending. DS.statusColor, DS.railIcon and DS.cardIcon use it.
class StatusLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static DsColor::Value colorOf(varnel::TCStatus status);
    // Empty for running: the rail shows a spinner there.
    static QString railIconOf(varnel::TCStatus status);
    static QString cardIconOf(varnel::TCStatus status);
    static varnel::TCStatus statusOf(QString const& rawValue);

    Q_INVOKABLE DsColor::Value color(QString const& rawValue) const { return colorOf(statusOf(rawValue)); }
    Q_INVOKABLE QString railIcon(QString const& rawValue) const { return railIconOf(statusOf(rawValue)); }
    Q_INVOKABLE QString cardIcon(QString const& rawValue) const { return cardIconOf(statusOf(rawValue)); }
};
