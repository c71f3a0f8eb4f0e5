#include "GridCanvas.h"

#include <QPainter>

GridCanvas::GridCanvas(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &GridCanvas::linesChanged);
    connect(this, &QQuickItem::heightChanged, this, &GridCanvas::linesChanged);
}

std::vector<double> GridCanvas::linePositions(double extent)
{
    std::vector<double> positions;
    for (double offset = 0; offset < extent; offset += kSpacing)
        positions.push_back(offset);
    return positions;
}

void GridCanvas::paintGrid(QPainter& painter, double width, double height)
{
    // The vignette (clear within 200 points of the centre, the background at 0.6 at 400,
    // opaque from 600) only ever hides the grid, so it is drawn as the lines' own fade:
    // the background fill beneath stays exact, with no banding of a translucent overlay.
    QPointF const centre(width / 2, height / 2);
    QRadialGradient fade(centre, kVignetteOuterRadius, centre);
    QColor const line = QColor::fromRgbF(1, 1, 1, kLineOpacity);
    fade.setColorAt(0, line);
    fade.setColorAt(kVignetteInnerRadius / kVignetteOuterRadius, line);
    fade.setColorAt(0.5 * (1 + kVignetteInnerRadius / kVignetteOuterRadius), QColor::fromRgbF(1, 1, 1, kLineOpacity * 0.4));
    fade.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(fade), kLineWidth));
    std::vector<QLineF> lines;
    for (double x : linePositions(width))
        lines.emplace_back(x, 0, x, height);
    for (double y : linePositions(height))
        lines.emplace_back(0, y, width, y);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

int GridCanvas::verticalLineCount() const
{
    return static_cast<int>(linePositions(width()).size());
}

int GridCanvas::horizontalLineCount() const
{
    return static_cast<int>(linePositions(height()).size());
}

void GridCanvas::paint(QPainter* painter)
{
    paintGrid(*painter, width(), height());
}
