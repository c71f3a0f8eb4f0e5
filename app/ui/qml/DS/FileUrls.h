#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// File URLs of the panels and local paths, both ways, the folder a panel starts in, the row
// Qt's folder panel highlights, and the name field and buttons of its save panel.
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
    // The name of the file `url` when it is a file there in `folder`; else empty.
    Q_INVOKABLE static QString fileNameIn(const QUrl& folder, const QUrl& url);
    // What `typed` in a save panel showing `folder` asks for (SaveName::choose): "kind" none,
    // folder, file or existingFile; the local "path" of the folder or file; the URL of the
    // "folder" to go into or that holds the file, and the file's "name".
    Q_INVOKABLE static QVariantMap saveChoice(const QUrl& folder, const QString& typed, const QString& suffix);
    // The list of Qt's own folder panel shown in `window`; none when no panel shows. The panel
    // sets its selection to the first subfolder in case-sensitive order while its list sorts
    // without case, so Open pressed without a click would give a folder the user never saw
    // highlighted: the list's highlighted row is the choice.
    Q_INVOKABLE static QQuickItem* shownFolderList(QQuickWindow* window);
    // The name field of Qt's own save panel shown in `window`; none when no such panel shows.
    Q_INVOKABLE static QQuickItem* shownNameField(QQuickWindow* window);
    // The row of buttons of Qt's own panel shown in `window`; none when no panel shows.
    Q_INVOKABLE static QQuickItem* shownButtonBox(QQuickWindow* window);
};
