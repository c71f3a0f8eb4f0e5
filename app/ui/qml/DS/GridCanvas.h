#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The faint grid of the window background: hairlines every 30 points that fade out
// between 200 and 600 points off the centre, drawn with one painter pass into a texture
// that only changes when the size does.
class GridCanvas : public QQuickPaintedItem {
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

    explicit GridCanvas(QQuickItem* parent = nullptr);

    // Offsets 0, 30, 60, ... strictly below `extent`; none when `extent` is 0 or less.
    static std::vector<double> linePositions(double extent);
    static void paintGrid(QPainter& painter, double width, double height);

    int verticalLineCount() const;
    int horizontalLineCount() const;
    void paint(QPainter* painter) override;

signals:
    void linesChanged();
};
