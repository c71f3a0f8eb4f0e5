#include "GridCanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(GridCanvas, LinesEveryThirtyPointsStrictlyBelowTheExtent)
{
    struct Case {
        double extent;
        std::vector<double> lines;
    };
    Case const cases[] = {
        {0, {}},
        {-5, {}},
        {1, {0}},
        {59, {0, 30}},
        {60, {0, 30}},
        {61, {0, 30, 60}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extent);
        EXPECT_EQ(GridCanvas::linePositions(c.extent), c.lines);
    }
}

// The grid is faint near the centre and gone 600 points off it; the background between
// the lines is never touched.
TEST(GridCanvas, LinesFadeWithTheVignette)
{
    QImage image(1800, 1800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GridCanvas::paintGrid(painter, image.width(), image.height());
    }
    auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    int const centreLine = alphaAt(900, 915);
    EXPECT_GT(centreLine, 0);
    EXPECT_LE(centreLine, 6);
    EXPECT_EQ(alphaAt(915, 915), 0) << "between lines";
    EXPECT_LT(alphaAt(1410, 915), centreLine) << "half way through the fade";
    EXPECT_EQ(alphaAt(1590, 915), 0) << "beyond 600 points";
}

}  // namespace
