#pragma once

#include "common/Result.h"
#include "simkit/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simkit {

class Label;
class Layer;
class View;
class Window;
struct Font;

// An RGBA image, 8 bits per channel, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    Bitmap() = default;
    Bitmap(int w, int h, Color fill = Color::clear());
    Color pixel(int x, int y) const;
};

// Draws into a bitmap in points: the canvas scales by its pixels-per-point and keeps a
// stack of origins, clips and opacities while views are drawn.
class Canvas {
public:
    Canvas(Size sizeInPoints, double scale, Color background = Color::white());

    const Bitmap& bitmap() const { return bitmap_; }
    double scale() const { return scale_; }

    void fillRect(Rect rect, Color color, double cornerRadius = 0);
    void strokeRect(Rect rect, Color color, double width, double cornerRadius = 0);
    void strokeLine(Point from, Point to, Color color, double width);
    // One line of text, vertically centred in the box (left-aligned or centred), clipped to it.
    void drawText(const std::string& text, Rect box, const Font& font, Color color, bool centered);

    // State for nested drawing: translation, clipping to a rectangle, extra opacity.
    void save();
    void restore();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    // A corner radius rounds the clip's corners, as a layer that masks to its bounds does.
    void clipTo(Rect rect, double cornerRadius = 0);
    void multiplyOpacity(double opacity);

private:
    struct State {
        Point origin;
        Size scale {1, 1};
        Rect clip;  // in pixels
        double opacity = 1;
        struct RoundedClip {
            Rect rect;  // in pixels
            double radius;
        };
        std::vector<RoundedClip> roundedClips;
    };
    void blend(int x, int y, Color color);
    void drawTextBoxes(const std::string& text, Rect box, const Font& font, Color color, bool centered);
    void fillPixels(double x0, double y0, double x1, double y1, Color color, double radius);

    Bitmap bitmap_;
    double scale_;
    std::vector<State> stack_;
};

// Draws a view and its subviews (and their layers) as they are now, into the canvas at the
// canvas's current origin.
void drawViewHierarchy(const View& view, Canvas& canvas);

// The window's contents at the given pixels per point: bounds times scale pixels.
Bitmap renderWindow(const Window& window, double scale);

tessik::Result<std::vector<std::uint8_t>> encodePng(const Bitmap& bitmap);
tessik::Result<Bitmap> decodePng(const std::vector<std::uint8_t>& bytes);

}  // namespace simkit
