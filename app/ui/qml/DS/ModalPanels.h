#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Qt's own file and folder panels shown as the window's sheets are (ModalSheet): modal over
// the design's backdrop, so a click outside them reaches nothing and closes nothing; their
// buttons and Escape close them. Qt makes them closed by any click elsewhere, which went on
// to the control under it.
class ModalPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Every panel Qt has made for `window` so far; call it once a panel is open.
    Q_INVOKABLE static void makeModal(QQuickWindow* window, QQmlComponent* backdrop);
};
