#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// File URLs of the panels and local paths, both ways, and the folder a panel starts in.
class FileUrls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QUrl home();
    // A local file's path (a bare absolute path counts); empty for any other URL.
    Q_INVOKABLE static QString localPath(const QUrl& url);
    Q_INVOKABLE static QUrl fromLocalPath(const QString& path);
    // The URL of `name` inside `folder`.
    Q_INVOKABLE static QUrl inFolder(const QUrl& folder, const QString& name);
};
