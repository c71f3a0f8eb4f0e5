#pragma once

// A screenshot against its committed reference, pixel by pixel (testing/PixelCompare.h):
// only anti-aliased edges may move, by a pixel, and channels may differ by the small amount
// Mesa versions give (font hinting, blur rounding). With TESSIK_UPDATE_REFERENCES set
// (testing/UpdateReferences.h), the screenshot is written over the reference instead (look at
// it before committing). A shot that differs is kept beside the test with a diff picture.

#include "testing/PixelCompare.h"
#include "testing/UpdateReferences.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace varnel::testing {

inline void expectMatchesReference(const QImage& shot, const std::filesystem::path& reference,
                                   const std::string& keptPrefix)
{
    SCOPED_TRACE(reference.string());
    ASSERT_FALSE(shot.isNull());
    QImage const actual = shot.convertToFormat(QImage::Format_RGB32);
    QString const referencePath = QString::fromStdString(reference.string());
    if (tessik::testing::updatingReferences()) {
        actual.save(referencePath);
        return;
    }
    QImage const expected = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no reference " << reference;
    ASSERT_EQ(actual.size(), expected.size());
    auto pixelOf = [](const QImage& image) {
        return [&image](int x, int y) {
            QRgb const p = image.pixel(x, y);
            return tessik::testing::Rgb{qRed(p), qGreen(p), qBlue(p)};
        };
    };
    // The shot dimmed, the differing pixels in magenta over it.
    QImage diff = actual;
    for (int y = 0; y < diff.height(); ++y)
        for (int x = 0; x < diff.width(); ++x) {
            QRgb const p = diff.pixel(x, y);
            diff.setPixel(x, y, qRgb(qRed(p) / 4, qGreen(p) / 4, qBlue(p) / 4));
        }
    auto const difference = tessik::testing::differingPixels(actual.width(), actual.height(), pixelOf(actual),
        pixelOf(expected), [&diff](int x, int y) { diff.setPixel(x, y, qRgb(255, 0, 255)); });
    if (difference.count > 0) {
        std::filesystem::path const kept = std::filesystem::current_path() / keptPrefix;
        actual.save(QString::fromStdString(kept.string() + "-actual.png"));
        diff.save(QString::fromStdString(kept.string() + "-diff.png"));
    }
    EXPECT_EQ(difference.count, 0) << difference.count << " pixels differ within x " << difference.left << ".."
                                   << difference.right << ", y " << difference.top << ".." << difference.bottom;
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

// The runs of columns of `area` (in the image's pixels) that hold ink, as [first, last]
// counted from the area's left edge: a column has ink where a pixel's brightest channel
// stands `contrast` above the area's darkest pixel (light text on the dark design).
inline std::vector<std::pair<int, int>> inkRuns(const QImage& image, const QRect& area, int contrast = 24)
{
    QRect const inside = area.intersected(image.rect());
    auto brightness = [&](int x, int y) {
        QRgb const p = image.pixel(x, y);
        return std::max({qRed(p), qGreen(p), qBlue(p)});
    };
    int darkest = 255;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) darkest = std::min(darkest, brightness(x, y));
    std::vector<std::pair<int, int>> runs;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool ink = false;
        for (int y = inside.top(); y <= inside.bottom() && !ink; ++y) ink = brightness(x, y) >= darkest + contrast;
        if (!ink) continue;
        int const column = x - inside.left();
        if (!runs.empty() && runs.back().second == column - 1) runs.back().second = column;
        else runs.push_back({column, column});
    }
    return runs;
}

}  // namespace varnel::testing
