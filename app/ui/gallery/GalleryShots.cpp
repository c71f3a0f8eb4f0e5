#include "GalleryShots.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>

namespace {

// Frames to let pass after a change, so effects and loaders have settled.
constexpr int kSettleMs = 250;

}  // namespace

GalleryShots::GalleryShots(QQuickWindow& window, QString directory, QStringList only)
    : window_(window)
    , directory_(std::move(directory))
{
    for (QVariant const& shot : window_.property("shotNames").toList()) {
        QString const name = shot.toString();
        if (only.isEmpty() || only.contains(name))
            pending_.append(name);
    }
}

void GalleryShots::start()
{
    if (!QDir().mkpath(directory_)) {
        qWarning("ds-gallery: cannot create %s", qUtf8Printable(directory_));
        emit finished(1);
        return;
    }
    QTimer::singleShot(kSettleMs, this, &GalleryShots::takeNext);
}

void GalleryShots::takeNext()
{
    if (pending_.isEmpty()) {
        emit finished(failures_ == 0 ? 0 : 1);
        return;
    }
    QString const name = pending_.takeFirst();
    QMetaObject::invokeMethod(&window_, "showShot", Q_ARG(QVariant, name));
    QTimer::singleShot(kSettleMs, this, [this, name] {
        QImage const image = window_.grabWindow();
        QString const path = QDir(directory_).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            qWarning("ds-gallery: could not save %s", qUtf8Printable(path));
            ++failures_;
        }
        takeNext();
    });
}
