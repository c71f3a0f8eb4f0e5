#pragma once

// A screenshot against its committed reference, with a tolerance for the small differences
// between Mesa versions (font hinting, blur rounding). With the update variable set, the
// screenshot is written over the reference instead (look at it before committing). A shot
// that differs is kept beside the test with a diff picture.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnel::testing {

// A pixel counts as changed when a channel differs by more than this...
inline constexpr int kChannelTolerance = 24;
// ...and a shot fails when more than this share of its pixels changed.
inline constexpr double kChangedPixelLimit = 0.005;

inline void expectMatchesReference(const QImage& shot, const std::filesystem::path& reference,
                                   const char* updateVariable, const std::string& keptPrefix)
{
    SCOPED_TRACE(reference.string());
    ASSERT_FALSE(shot.isNull());
    QImage const actual = shot.convertToFormat(QImage::Format_RGB32);
    QString const referencePath = QString::fromStdString(reference.string());
    if (std::getenv(updateVariable)) {
        actual.save(referencePath);
        return;
    }
    QImage const expected = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no reference " << reference;
    ASSERT_EQ(actual.size(), expected.size());
    QImage diff(actual.size(), QImage::Format_RGB32);
    diff.fill(Qt::black);
    long changed = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            QRgb const a = actual.pixel(x, y);
            QRgb const r = expected.pixel(x, y);
            int const delta = std::max(
                {std::abs(qRed(a) - qRed(r)), std::abs(qGreen(a) - qGreen(r)), std::abs(qBlue(a) - qBlue(r))});
            if (delta > kChannelTolerance) {
                ++changed;
                diff.setPixel(x, y, qRgb(255, 0, 255));
            }
        }
    }
    double const share = static_cast<double>(changed) / (actual.width() * actual.height());
    if (share > kChangedPixelLimit) {
        std::filesystem::path const kept = std::filesystem::current_path() / keptPrefix;
        actual.save(QString::fromStdString(kept.string() + "-actual.png"));
        diff.save(QString::fromStdString(kept.string() + "-diff.png"));
    }
    EXPECT_LE(share, kChangedPixelLimit) << changed << " pixels changed";
}

// How many pixels of `area` (in the image's pixels) are within `tolerance` of `colour` in
// every channel: a small feature's own pixels, which a share of all pixels cannot see.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    QRect const inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            QRgb const p = image.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

}  // namespace varnel::testing
