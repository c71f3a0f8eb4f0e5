/*
 * Draws rectangles, lines and text into an RGBA bitmap with four 8-bit channels per pixel.
 * Coordinates arrive in points, pass through the origin and scale of the top state on a stack, and
 * are then multiplied by the canvas scale to give pixels. Clips are stored in pixels already.
 * Filled shapes go through fillPixels, while rounded borders and glyphs go to blend pixel by
 * pixel. Blend does no bounds check and does not apply the state's opacity, so its callers must do
 * both first.
 */
#include "simkit/Label.h"
#include "simkit/Renderer.h"

#include "render/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simkit {
namespace {

// Whether the pixel centre (px, py) lies in the rectangle with corners rounded by `radius`.
bool inside(double px, double py, double left, double top, double right, double bottom, double radius)
{
    // Left and top edges are inside, right and bottom edges outside, so rectangles sharing an edge
    // do not both claim a pixel.
    if (px < left || px >= right || py < top || py >= bottom)
        return false;
    // Finds the nearest point of the rectangle shrunk by the radius. Away from the corners at
    // least one axis has distance 0, so only the corners are rounded. The radius must not exceed
    // half of either side, or the clamp bounds would cross.
    double cx = std::clamp(px, left + radius, right - radius), cy = std::clamp(py, top + radius, bottom - radius);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
}

}  // namespace

// Negative sizes become 0, and the pixel store is sized from those corrected values. Fill
// components need to lie in 0..1, as they are converted to bytes without clamping: 0.5 becomes
// 128.
Bitmap::Bitmap(int w, int h, Color fill)
    : width(std::max(0, w))
    , height(std::max(0, h))
    , pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
{
    auto r = static_cast<std::uint8_t>(std::lround(fill.red * 255));
    auto g = static_cast<std::uint8_t>(std::lround(fill.green * 255));
    auto b = static_cast<std::uint8_t>(std::lround(fill.blue * 255));
    auto a = static_cast<std::uint8_t>(std::lround(fill.alpha * 255));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
}

// A position outside the bitmap reads as clear instead of failing.
Color Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Color::clear();
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pixels[i] / 255.0, pixels[i + 1] / 255.0, pixels[i + 2] / 255.0, pixels[i + 3] / 255.0};
}

Canvas::Canvas(Size sizeInPoints, double scale, Color background)
    : bitmap_(static_cast<int>(std::lround(sizeInPoints.width * scale)), static_cast<int>(std::lround(sizeInPoints.height * scale)), background)
    , scale_(scale)
{
    // The bottom state has no offset, unit scale, full opacity and a clip covering the whole
    // bitmap in pixels.
    stack_.push_back(State {{}, {1, 1}, Rect(0, 0, bitmap_.width, bitmap_.height), 1});
}

void Canvas::save()
{
    // Copies everything, rounded clips included, so the matching restore() undoes all state
    // changes made in between.
    stack_.push_back(stack_.back());
}

void Canvas::restore()
{
    // The bottom state stays, because the drawing methods use stack_.back() without checking. An
    // extra restore() does nothing.
    if (stack_.size() > 1)
        stack_.pop_back();
}

void Canvas::translate(double dx, double dy)
{
    auto& s = stack_.back();
    // Offsets are in the current scaled units: after scaleBy(2, 2), translate(10, 0) moves the
    // origin by 20.
    s.origin.x += dx * s.scale.width;
    s.origin.y += dy * s.scale.height;
}

void Canvas::scaleBy(double sx, double sy)
{
    auto& s = stack_.back();
    s.scale.width *= sx;
    s.scale.height *= sy;
}

void Canvas::clipTo(Rect rect, double cornerRadius)
{
    auto& s = stack_.back();
    Rect r = rect.standardized();
    Rect pixels((s.origin.x + r.origin.x * s.scale.width) * scale_, (s.origin.y + r.origin.y * s.scale.height) * scale_,
        r.size.width * s.scale.width * scale_, r.size.height * s.scale.height * scale_);
    // Intersection means that a clip can only shrink until restore(). A negative scale gives a
    // negative size, hence the standardized() calls.
    s.clip = s.clip.intersection(pixels.standardized());
    double radius = cornerRadius * std::min(std::abs(s.scale.width), std::abs(s.scale.height)) * scale_;
    // An intersection of rectangles cannot express round corners, so these are listed and blend()
    // tests each one for every pixel.
    if (radius > 0)
        s.roundedClips.push_back({pixels.standardized(), radius});
}

void Canvas::multiplyOpacity(double opacity)
{
    // Nested opacities multiply: 0.5 inside 0.5 gives 0.25.
    stack_.back().opacity *= std::clamp(opacity, 0.0, 1.0);
}

void Canvas::blend(int x, int y, Color c)
{
    for (auto& clip : stack_.back().roundedClips) {
        Rect r = clip.rect;
        // Capped at half of each side, as inside() requires.
        double radius = std::min({clip.radius, r.width() / 2, r.height() / 2});
        if (!inside(x + 0.5, y + 0.5, r.minX(), r.minY(), r.maxX(), r.maxY(), radius))
            return;
    }
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap_.width) + static_cast<std::size_t>(x)) * 4;
    auto* p = &bitmap_.pixels[i];
    // Source-over in 8-bit fixed point: out = src * a + dst * (1 - a), alpha likewise.
    int a = static_cast<int>(std::clamp(c.alpha, 0.0, 1.0) * 255 + 0.5);
    if (a == 0)
        return;
    int sr = static_cast<int>(std::clamp(c.red, 0.0, 1.0) * 255 + 0.5);
    int sg = static_cast<int>(std::clamp(c.green, 0.0, 1.0) * 255 + 0.5);
    int sb = static_cast<int>(std::clamp(c.blue, 0.0, 1.0) * 255 + 0.5);
    int da = p[3];
    // Half-opaque white over opaque black: a is 128, so outA is 128 + 255 * 127 / 255 = 255 and
    // each channel becomes 128.
    int outA = a + da * (255 - a) / 255;
    if (outA == 0)
        return;
    // Stored colours are not multiplied by their alpha, so the sum is divided by the resulting
    // alpha. Over a fully transparent pixel this gives back the source colour. The largest
    // numerator is 255 * 255 * 255, which fits an int.
    auto mix = [&](int src, int dst) { return static_cast<std::uint8_t>((src * a * 255 + dst * da * (255 - a)) / (outA * 255)); };
    p[0] = mix(sr, p[0]);
    p[1] = mix(sg, p[1]);
    p[2] = mix(sb, p[2]);
    p[3] = static_cast<std::uint8_t>(outA);
}

// Fills pixel rectangle [x0,x1) x [y0,y1) with rounded corners of `radius` pixels.
void Canvas::fillPixels(double x0, double y0, double x1, double y1, Color color, double radius)
{
    auto& s = stack_.back();
    color.alpha *= s.opacity;
    if (color.alpha <= 0)
        return;
    // Pixels whose centres lie inside both the rectangle and the clip.
    int ix0 = std::max(0, static_cast<int>(std::ceil(std::max(x0, s.clip.minX()) - 0.5)));
    int iy0 = std::max(0, static_cast<int>(std::ceil(std::max(y0, s.clip.minY()) - 0.5)));
    // Rounding v up after taking off 0.5 finds the first pixel whose centre is at or past v, which
    // makes the end exclusive. From 1.5 to 3.5 this covers pixels 1 and 2, and a neighbour
    // starting at 3.5 begins with pixel 3, with no gap or overlap.
    int ix1 = std::min(bitmap_.width, static_cast<int>(std::ceil(std::min(x1, s.clip.maxX()) - 0.5)));
    int iy1 = std::min(bitmap_.height, static_cast<int>(std::ceil(std::min(y1, s.clip.maxY()) - 0.5)));
    if (ix0 >= ix1 || iy0 >= iy1)
        return;
    // A 10 by 4 area with radius 5 is drawn with radius 2.
    radius = std::max(0.0, std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2}));
    // With opaque colour, square corners and no rounded clip, the result equals the source, so
    // pixels are overwritten without blending.
    if (radius == 0 && color.alpha >= 1 && s.roundedClips.empty()) {
        std::uint8_t rgba[4] = {static_cast<std::uint8_t>(std::lround(color.red * 255)), static_cast<std::uint8_t>(std::lround(color.green * 255)),
            static_cast<std::uint8_t>(std::lround(color.blue * 255)), 255};
        for (int y = iy0; y < iy1; ++y) {
            auto* row = &bitmap_.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap_.width) + static_cast<std::size_t>(ix0)) * 4];
            for (int x = ix0; x < ix1; ++x, row += 4)
                std::memcpy(row, rgba, 4);
        }
        return;
    }
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            if (radius > 0) {
                double px = x + 0.5, py = y + 0.5;
                // The same corner test as in inside(); the loop bounds already cover the straight
                // edges.
                double cx = std::clamp(px, x0 + radius, x1 - radius);
                double cy = std::clamp(py, y0 + radius, y1 - radius);
                if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > radius * radius)
                    continue;
            }
            blend(x, y, color);
        }
    }
}

void Canvas::fillRect(Rect rect, Color color, double cornerRadius)
{
    auto& s = stack_.back();
    Rect r = rect.standardized();
    double x0 = (s.origin.x + r.origin.x * s.scale.width) * scale_;
    double y0 = (s.origin.y + r.origin.y * s.scale.height) * scale_;
    double x1 = x0 + r.size.width * s.scale.width * scale_;
    double y1 = y0 + r.size.height * s.scale.height * scale_;
    // A negative scale swaps the edges, and fillPixels needs them in ascending order. The radius
    // follows the horizontal scale.
    fillPixels(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), color,
        cornerRadius * scale_ * std::abs(s.scale.width));
}

// The border lies wholly within the rectangle, growing inwards from its edges. A width of zero or
// less draws nothing.
void Canvas::strokeRect(Rect rect, Color color, double width, double cornerRadius)
{
    if (width <= 0)
        return;
    Rect r = rect.standardized();
    if (cornerRadius <= 0) {
        fillRect({r.minX(), r.minY(), r.width(), width}, color);
        fillRect({r.minX(), r.maxY() - width, r.width(), width}, color);
        // The side bars leave out the corners already covered by the top and bottom bars, so a
        // translucent colour is not laid on twice. A 10 by 10 rectangle with width 1 gets sides 8
        // high.
        fillRect({r.minX(), r.minY() + width, width, r.height() - 2 * width}, color);
        fillRect({r.maxX() - width, r.minY() + width, width, r.height() - 2 * width}, color);
        return;
    }
    // A rounded border: inside the outer rounded rectangle, outside the inner one.
    auto& s = stack_.back();
    double sx = scale_ * std::abs(s.scale.width), sy = scale_ * std::abs(s.scale.height);
    double x0 = (s.origin.x + r.minX() * s.scale.width) * scale_, y0 = (s.origin.y + r.minY() * s.scale.height) * scale_;
    double x1 = x0 + r.width() * sx, y1 = y0 + r.height() * sy;
    double outerRadius = std::min({cornerRadius * sx, (x1 - x0) / 2, (y1 - y0) / 2});
    double inset = width * sx;
    // Taking the border width off the radius keeps both curves around the same centre: radius 8
    // with a border of 3 gives 5 inside. A border thicker than the radius has square inner
    // corners.
    double innerRadius = std::max(0.0, outerRadius - inset);
    Color ink = color;
    // Needed here because this path calls blend() directly and skips fillPixels().
    ink.alpha *= s.opacity;
    // These bounds are rounded outwards and merely limit the loop; the test on pixel centres below
    // decides exactly.
    int ix0 = std::max({0, static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(s.clip.minX()))});
    int iy0 = std::max({0, static_cast<int>(std::floor(y0)), static_cast<int>(std::floor(s.clip.minY()))});
    int ix1 = std::min({bitmap_.width, static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(s.clip.maxX()))});
    int iy1 = std::min({bitmap_.height, static_cast<int>(std::ceil(y1)), static_cast<int>(std::ceil(s.clip.maxY()))});
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            if (!s.clip.contains({px, py}) || !inside(px, py, x0, y0, x1, y1, outerRadius)
                || inside(px, py, x0 + inset, y0 + inset, x1 - inset, y1 - inset, innerRadius))
                continue;
            blend(x, y, ink);
        }
    }
}

void Canvas::strokeLine(Point from, Point to, Color color, double width)
{
    double length = std::hypot(to.x - from.x, to.y - from.y);
    // One step per pixel of length before the state's scale: 10 points at canvas scale 2 take 20
    // steps. The minimum of 1 avoids dividing by zero and lets a line of no length still draw a
    // dot.
    int steps = std::max(1, static_cast<int>(std::ceil(length * scale_)));
    for (int i = 0; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        Point p {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        // A square whose corner radius is half its width is a disc, which gives the line round
        // ends.
        fillRect({p.x - width / 2, p.y - width / 2, width, width}, color, width / 2);
    }
}

void Canvas::drawText(const std::string& text, Rect box, const Font& font, Color color, bool centered)
{
    if (text.empty())
        return;
    auto* rasterizer = TextRasterizer::shared();
    if (!rasterizer) {
        drawTextBoxes(text, box, font, color, centered);
        return;
    }
    auto& s = stack_.back();
    auto face = font.monospaced ? TextRasterizer::Face::Monospaced
        : (font.weight == Font::Weight::Bold || font.weight == Font::Weight::Semibold) ? TextRasterizer::Face::Bold
                                                                                      : TextRasterizer::Face::Regular;
    // Glyph size follows the vertical scale alone, so uneven scaling does not stretch the letters.
    double pixelSize = font.size * scale_ * std::abs(s.scale.height);
    Rect b = box.standardized();
    double left = (s.origin.x + b.minX() * s.scale.width) * scale_;
    double right = (s.origin.x + b.maxX() * s.scale.width) * scale_;
    double top = (s.origin.y + b.minY() * s.scale.height) * scale_;
    double bottom = (s.origin.y + b.maxY() * s.scale.height) * scale_;
    double width = rasterizer->measure(text, face, pixelSize);
    double x = centered ? (left + right - width) / 2 : left;
    auto [ascent, descent] = rasterizer->verticalMetrics(face, pixelSize);
    // Centres the span from ascent to descent in the box. With ascent 12, descent 4 and a box from
    // 0 to 40, the baseline is 24 and the text runs from 12 to 28.
    double baseline = (top + bottom) / 2 + (ascent - descent) / 2;
    // Text is cut at its own box as well as at the current clip.
    Rect clip = s.clip.intersection(Rect(left, top, right - left, bottom - top).standardized());
    Color ink = color;
    ink.alpha *= s.opacity;
    rasterizer->draw(text, face, pixelSize, x, baseline, [&](int px, int py, double coverage) {
        // Glyphs can reach past the bitmap, and blend() indexes the pixels unchecked, so this test
        // must come first.
        if (px < 0 || py < 0 || px >= bitmap_.width || py >= bitmap_.height || !clip.contains({px + 0.5, py + 0.5}))
            return;
        // Coverage scales the alpha, which smooths the glyph edges.
        blend(px, py, ink.withAlpha(ink.alpha * coverage));
    });
}

// Without a font, text is a row of character boxes, one per user-perceived character.
void Canvas::drawTextBoxes(const std::string& text, Rect box, const Font& font, Color color, bool centered)
{
    auto characters = splitCharacters(text);
    double cell = font.characterWidth();
    double total = cell * static_cast<double>(characters.size());
    double x = centered ? box.midX() - total / 2 : box.minX();
    double glyphHeight = font.size * 0.7;
    double y = box.midY() - glyphHeight / 2;
    // The clip to the box has to end with this text, so it is set between save() and restore().
    save();
    clipTo(box);
    for (auto& c : characters) {
        // A space draws nothing but still advances x. Other characters fill the middle 80% of
        // their cell: a cell of 10 gets a box 8 wide, starting 1 in.
        if (c != " ")
            fillRect({x + cell * 0.1, y, cell * 0.8, glyphHeight}, color, cell * 0.15);
        x += cell;
    }
    restore();
}

}  // namespace simkit
