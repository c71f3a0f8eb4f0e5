#pragma once

#include <QObject>
#include <QStringList>

class QQuickWindow;

// Walks the gallery through its shots (a page and the states of its components, as the
// gallery's `shots` list names them) and saves each rendered window as <name>.png.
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

    QQuickWindow& window_;
    QString directory_;
    QStringList pending_;
    int failures_ = 0;
};
