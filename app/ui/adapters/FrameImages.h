#pragma once

#include "core/canvas/ScreenMirror.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <string_view>

namespace varnel {

// A decoded frame in Qt's image type.
class QtFrame final : public DecodedFrame {
public:
    explicit QtFrame(QImage decoded) : image(std::move(decoded)) {}
    QImage image;
};

// Decodes a capture's bytes (PNG, JPEG) into a frame at coverSize for `shownAt` (smoothly
// scaled down); none when they are not an image. Blocking: run on a worker.
FramePtr decodeFrame(std::string_view bytes, PixelSize shownAt);
// The Qt image of a frame made by decodeFrame (a null image for none).
QImage imageOf(const FramePtr& frame);

// Serves the frames by device id ("image://mirror/<id>/<serial>": what follows the id
// only makes each frame a new address). Handing over a frame shares its pixels.
class FrameImageProvider final : public QQuickImageProvider {
public:
    FrameImageProvider();

    void put(const QString& deviceId, const QImage& image);
    void remove(const QString& deviceId);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QMutex mutex_;
    QHash<QString, QImage> images_;
};

}  // namespace varnel
