/*
 * Paints a tree of views and their layers onto a Canvas, depth first and back to front. A view
 * paints its layer's content, then its own drawing, then the layer's sublayers, then its subviews,
 * so children cover their parent. Position, opacity and clip travel down as canvas state rather
 * than as arguments. Every visible view and sublayer saves that state before changing it and
 * restores it afterwards, so a change reaches descendants but not siblings.
 */
#include "simkit/Renderer.h"
#include "simkit/Window.h"

#include <algorithm>

namespace simkit {
namespace {

void drawLayerContent(const Layer& layer, Canvas& canvas, Rect bounds)
{
    // The shadow is an offset copy of the filled rectangle, so a layer without a background casts
    // none. A shadowOpacity of 0.5 is drawn with alpha 0.25.
    if (layer.shadowColor && layer.shadowOpacity > 0 && layer.backgroundColor) {
        Color shadow = layer.shadowColor->withAlpha(layer.shadowOpacity * 0.5);
        canvas.fillRect(bounds.offsetBy(layer.shadowOffset.width, layer.shadowOffset.height), shadow, layer.cornerRadius);
    }
    if (layer.backgroundColor)
        canvas.fillRect(bounds, *layer.backgroundColor, layer.cornerRadius);
    if (auto* gradient = dynamic_cast<const GradientLayer*>(&layer); gradient && !gradient->colors.empty()) {
        // The middle colour stands for the whole band.
        canvas.fillRect(bounds, gradient->colors[gradient->colors.size() / 2], layer.cornerRadius);
    }
    if (auto* shape = dynamic_cast<const ShapeLayer*>(&layer); shape && shape->strokeColor) {
        for (auto& subpath : shape->path)
            for (std::size_t i = 1; i < subpath.size(); ++i)
                canvas.strokeLine(subpath[i - 1], subpath[i], *shape->strokeColor, shape->lineWidth);
    }
    if (layer.borderWidth > 0)
        canvas.strokeRect(bounds, layer.borderColor, layer.borderWidth, layer.cornerRadius);
}

void drawSublayers(const Layer& layer, Canvas& canvas)
{
    for (auto& sub : layer.sublayers()) {
        if (sub->isHidden || sub->opacity <= 0)
            continue;
        canvas.save();
        canvas.multiplyOpacity(sub->opacity);
        canvas.translate(sub->frame.origin.x, sub->frame.origin.y);
        Rect local {0, 0, sub->frame.size.width, sub->frame.size.height};
        drawLayerContent(*sub, canvas, local);
        // Clipping starts after the layer's own content, so its shadow and border stay whole and
        // only sublayers are cut.
        if (sub->masksToBounds)
            canvas.clipTo(local, sub->cornerRadius);
        drawSublayers(*sub, canvas);
        canvas.restore();
    }
}

void drawView(const View& view, Canvas& canvas, bool isRoot)
{
    if (view.isHidden() || view.alpha() <= 0)
        return;
    canvas.save();
    Rect frame = view.frame();
    // The root lands at the canvas origin wherever its frame lies.
    if (!isRoot)
        canvas.translate(frame.origin.x, frame.origin.y);
    const Transform& t = view.transform();
    if (!t.isIdentity()) {
        // Scale and translation about the centre; rotation is not drawn.
        double cx = frame.size.width / 2, cy = frame.size.height / 2;
        // With width 100, t.a = 2 and no translation, the edges 0 and 100 move to -50 and 150,
        // while the centre stays at 50.
        canvas.translate(cx + t.tx, cy + t.ty);
        canvas.scaleBy(t.a, t.d);
        canvas.translate(-cx, -cy);
    }
    canvas.multiplyOpacity(view.alpha() * view.layer()->opacity);
    Rect local {0, 0, frame.size.width, frame.size.height};
    drawLayerContent(*view.layer(), canvas, local);
    if (view.clipsToBounds())
        canvas.clipTo(local, view.layer()->cornerRadius);
    // A bounds origin of (0, 30) moves the drawing, sublayers and subviews up by 30. The
    // background and the clip were set before this and stay in place.
    Point origin = view.bounds().origin;
    canvas.translate(-origin.x, -origin.y);
    view.draw(canvas);
    drawSublayers(*view.layer(), canvas);
    for (auto& child : view.subviews())
        drawView(*child, canvas, false);
    canvas.restore();
}

}  // namespace

void drawViewHierarchy(const View& view, Canvas& canvas)
{
    drawView(view, canvas, true);
}

Bitmap renderWindow(const Window& window, double scale)
{
    Canvas canvas(window.bounds().size, scale, Color::black());
    drawViewHierarchy(window, canvas);
    return canvas.bitmap();
}

}  // namespace simkit
