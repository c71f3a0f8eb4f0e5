#pragma once

#include <QObject>
#include <QStringList>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;
class QUrl;

// A gallery's whole life: reads --screenshots DIR and --shot NAME from the command line,
// loads `page` (a Window with `shotNames` and `showShot(name)`) and either runs it or
// saves its shots and quits. Nonzero when the page could not be shown or a shot saved.
int runGallery(QGuiApplication& app, QQmlApplicationEngine& engine, QUrl const& page);

// Walks the gallery through its shots (a page and the states of its components, as the
// gallery's `shotNames` list names them) and saves each rendered window as <name>.png,
// once the page's `shotReady` (where it has one) is true and the window has settled.
class GalleryShots : public QObject {
    Q_OBJECT

public:
    GalleryShots(QQuickWindow& window, QString directory, QStringList only);

    void start();

signals:
    // 0 when every shot was saved.
    void finished(int exitCode);

private:
    void waitForExposure(int waitedMs);
    void takeNext();
    void waitUntilReady(QString const& name, int waitedMs);

    QQuickWindow& window_;
    QString directory_;
    QStringList pending_;
    int failures_ = 0;
};
