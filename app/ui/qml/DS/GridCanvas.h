#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QSGGeometry;

// The faint grid of the window background: hairlines every 30 points that fade out
// between 200 and 600 points off the centre. It is one scene-graph node of thin
// rectangles (no view per line, no full-window texture), rebuilt only when the size
// changes, so the renderer touches only the lines' pixels.
class GridCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int verticalLineCount READ verticalLineCount NOTIFY linesChanged)
    Q_PROPERTY(int horizontalLineCount READ horizontalLineCount NOTIFY linesChanged)

public:
    static constexpr double kSpacing = 30;
    static constexpr double kLineWidth = 0.5;
    static constexpr double kLineOpacity = 0.018;
    static constexpr double kVignetteInnerRadius = 200;
    static constexpr double kVignetteOuterRadius = 600;

    // One piece of a line, a grid cell long, with the white opacity it is filled at.
    struct Segment {
        QRectF rect;
        double opacity = 0;
    };

    explicit GridCanvas(QQuickItem* parent = nullptr);

    // Offsets 0, 30, 60, ... strictly below `extent`; none when `extent` is 0 or less.
    static std::vector<double> linePositions(double extent);
    // How much of the grid shows at `distance` points from the centre: 1 within 200,
    // 0.4 at 400 (the background at 0.6 over it), 0 from 600.
    static double vignetteVisibility(double distance);
    // Every visible segment of the grid for a canvas of this size.
    static std::vector<Segment> segments(double width, double height);
    // Fills a coloured-point triangle geometry with the segments.
    static void fillGeometry(QSGGeometry& geometry, std::vector<Segment> const& segments);

    int verticalLineCount() const;
    int horizontalLineCount() const;

signals:
    void linesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(QRectF const& newGeometry, QRectF const& oldGeometry) override;
};
