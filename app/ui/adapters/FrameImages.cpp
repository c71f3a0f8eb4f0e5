/*
 * Turns captured bytes into images and hands them to Qt Quick by device id. decodeFrame() wraps
 * the decoded picture in a QtFrame, imageOf() gets it back out, and the provider keeps the latest
 * image put() for each device. Qt Quick may ask for images from another thread, so the map is
 * touched only under the mutex.
 */
#include "adapters/FrameImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>

namespace varnel {

FramePtr decodeFrame(std::string_view bytes, PixelSize shownAt)
{
    // Wraps the caller's memory without copying it, so `bytes` must stay alive until the read
    // below is done.
    auto data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before decoding, because a scaled size only counts when it is set
    // before read().
    auto captured = reader.size();
    auto size = coverSize({captured.width(), captured.height()}, shownAt);
    if (size != PixelSize{captured.width(), captured.height()}) reader.setScaledSize(QSize(size.width, size.height));
    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;
    // The form the scene graph uploads without another conversion.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    return std::make_shared<QtFrame>(std::move(image));
}

QImage imageOf(const FramePtr& frame)
{
    // A null frame, or one of another DecodedFrame type, fails the cast and gives a null image.
    auto qt = std::dynamic_pointer_cast<const QtFrame>(frame);
    return qt ? qt->image : QImage();
}

FrameImageProvider::FrameImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

void FrameImageProvider::put(const QString& deviceId, const QImage& image)
{
    QMutexLocker lock(&mutex_);
    images_.insert(deviceId, image);
}

void FrameImageProvider::remove(const QString& deviceId)
{
    QMutexLocker lock(&mutex_);
    images_.remove(deviceId);
}

QImage FrameImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image;
    {
        // The lock covers only the lookup: the copied QImage shares its pixels, so the slow
        // scaling below runs without holding up put().
        QMutexLocker lock(&mutex_);
        // "abc/12" looks up "abc", so a device id must hold no slash; an unknown id gives a null
        // image.
        image = images_.value(id.section(QLatin1Char('/'), 0, 0));
    }
    // Qt expects the original size here, not the scaled one.
    if (size) *size = image.size();
    // Expanding covers the request and may exceed it: a 1000x2000 image asked for at 300x300 comes
    // out as 300x600.
    if (!image.isNull() && requestedSize.isValid() && requestedSize != image.size())
        return image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

}  // namespace varnel
