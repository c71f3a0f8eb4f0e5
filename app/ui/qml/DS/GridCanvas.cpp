/*
 * Turns the item's size into cell-long line pieces, each with its own faded opacity, and packs
 * them as quads into one scene-graph node. A size change emits the line-count signal and requests
 * an update; updatePaintNode then computes the pieces afresh and refills the geometry the node
 * keeps between frames. The reported line counts and the drawn lines both come from linePositions,
 * so they agree.
 */
#include "GridCanvas.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

GridCanvas::GridCanvas(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode and nothing is drawn.
    setFlag(ItemHasContents);
}

std::vector<double> GridCanvas::linePositions(double extent)
{
    std::vector<double> positions;
    for (double offset = 0; offset < extent; offset += kSpacing)
        positions.push_back(offset);
    return positions;
}

double GridCanvas::vignetteVisibility(double distance)
{
    double const middle = (kVignetteInnerRadius + kVignetteOuterRadius) / 2;
    if (distance <= kVignetteInnerRadius)
        return 1;
    // Falls from 1 to 0.4 over the inner half of the fade: at 300 it is 1 - 0.6 * 100 / 200 = 0.7.
    if (distance <= middle)
        return 1 - 0.6 * (distance - kVignetteInnerRadius) / (middle - kVignetteInnerRadius);
    // Continues from 0.4 down to 0, so the two slopes meet at 400: at 500 it is 0.4 * 100 / 200 =
    // 0.2.
    if (distance < kVignetteOuterRadius)
        return 0.4 * (kVignetteOuterRadius - distance) / (kVignetteOuterRadius - middle);
    return 0;
}

std::vector<GridCanvas::Segment> GridCanvas::segments(double width, double height)
{
    // A hairline of 0.5 at 0.018 covers a pixel column at half that opacity; one point
    // at 0.009 looks the same and needs no antialiasing. The vignette only ever hides the
    // grid, so it is the lines' own fade, one step per cell: the background beneath stays
    // exact, with no banding of a translucent overlay.
    double const cx = width / 2;
    double const cy = height / 2;
    std::vector<Segment> result;
    auto add = [&](QRectF const& rect) {
        // The distance is taken from the centre of the piece, which gives the whole piece a single
        // opacity.
        double const visible = vignetteVisibility(std::hypot(rect.center().x() - cx, rect.center().y() - cy));
        // The empty check drops a last horizontal piece with nothing left after its first pixel:
        // at width 61 the column at 60 gives min(30, 1) - 1 = 0.
        if (visible > 0 && !rect.isEmpty())
            result.push_back({rect, kLineOpacity * kLineWidth * visible});
    };
    std::vector<double> const columns = linePositions(width);
    std::vector<double> const rows = linePositions(height);
    for (double x : columns)
        for (double y : rows)
            add(QRectF(x, y, 1, std::min(kSpacing, height - y)));
    // Horizontal pieces leave out the pixel the vertical line already covers.
    for (double y : rows)
        for (double x : columns)
            add(QRectF(x + 1, y, std::min(kSpacing, width - x) - 1, 1));
    return result;
}

void GridCanvas::fillGeometry(QSGGeometry& geometry, std::vector<Segment> const& segments)
{
    // Four corners and six indices per piece; the indices are written as 32-bit, so the geometry
    // must be created with UnsignedIntType.
    geometry.allocate(static_cast<int>(segments.size() * 4), static_cast<int>(segments.size() * 6));
    auto* vertex = geometry.vertexDataAsColoredPoint2D();
    auto* index = geometry.indexDataAsUInt();
    quint32 base = 0;
    for (Segment const& segment : segments) {
        // Premultiplied white at the segment's opacity.
        auto const level = static_cast<uchar>(std::lround(segment.opacity * 255));
        QRectF const& r = segment.rect;
        vertex[0].set(static_cast<float>(r.left()), static_cast<float>(r.top()), level, level, level, level);
        vertex[1].set(static_cast<float>(r.right()), static_cast<float>(r.top()), level, level, level, level);
        vertex[2].set(static_cast<float>(r.left()), static_cast<float>(r.bottom()), level, level, level, level);
        vertex[3].set(static_cast<float>(r.right()), static_cast<float>(r.bottom()), level, level, level, level);
        vertex += 4;
        // Two triangles share the diagonal between corners 1 and 2; the second piece, with base 4,
        // gets 4, 5, 6, 5, 7, 6.
        for (quint32 corner : {0U, 1U, 2U, 1U, 3U, 2U})
            *index++ = base + corner;
        base += 4;
    }
}

int GridCanvas::verticalLineCount() const
{
    return static_cast<int>(linePositions(width()).size());
}

int GridCanvas::horizontalLineCount() const
{
    return static_cast<int>(linePositions(height()).size());
}

void GridCanvas::geometryChange(QRectF const& newGeometry, QRectF const& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes nothing, since the lines are laid out in the item's own coordinates.
    if (newGeometry.size() != oldGeometry.size()) {
        emit linesChanged();
        update();
    }
}

QSGNode* GridCanvas::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    // The node is null on the first call; later calls reuse it, and the ownership flags make it
    // delete its geometry and material.
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    fillGeometry(*node->geometry(), segments(width(), height()));
    // The vertices change in place, so the renderer has to be told to upload them again.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
