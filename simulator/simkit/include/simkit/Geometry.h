/*
 * Plain value types for layout, drawing and hit testing: points, sizes, insets, rectangles, affine
 * transforms and colours. Every method returns a new value and leaves its object unchanged. Rect
 * carries the main rule: its size may be negative, and the edge getters normalise it first, so
 * contains() and intersection() accept either form.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace simkit {

// Points, sizes and rectangles in points (64-bit floats), origin top left, y growing down.
struct Point {
    double x = 0;
    double y = 0;
    // Compares the doubles exactly, so 0.1 + 0.2 does not equal 0.3 here.
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Insets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const Insets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin {x, y}, size {w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    // Compares the stored fields, not the area covered: {10, 0, -10, 5} and {0, 0, 10, 5} differ
    // until both are standardized.
    bool operator==(const Rect&) const = default;

    // A rectangle with a negative size counts from its far edge, so these never go negative.
    Rect standardized() const
    {
        Rect r = *this;
        // The origin moves while the width is still negative: x 10 with width -4 becomes x 6 with
        // width 4. Flipping the sign first would push the origin the wrong way.
        if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
        if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
        return r;
    }
    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const { auto r = standardized(); return r.origin.x + r.size.width; }
    double maxY() const { auto r = standardized(); return r.origin.y + r.size.height; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    Point center() const { return {midX(), midY()}; }
    // Only an exact zero counts; a negative size still covers an area.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // Half-open on the far edges, as a touch on the boundary belongs to the next view.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const
    {
        auto r = standardized();
        // Without the clamp, insetting a width of 10 by 6 would give -2, which reads as a
        // rectangle again. A negative inset grows the rectangle.
        return {r.origin.x + dx, r.origin.y + dy, std::max(0.0, r.size.width - 2 * dx), std::max(0.0, r.size.height - 2 * dy)};
    }
    Rect intersection(const Rect& o) const
    {
        double x1 = std::max(minX(), o.minX()), y1 = std::max(minY(), o.minY());
        double x2 = std::min(maxX(), o.maxX()), y2 = std::min(maxY(), o.maxY());
        // Rectangles that merely touch do not overlap: 0..10 and 10..20 give x1 = x2 = 10. The
        // result is then the zero rectangle at the origin, not at the shared edge.
        if (x2 <= x1 || y2 <= y1)
            return {};
        return {x1, y1, x2 - x1, y2 - y1};
    }
};

// An affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Transform&) const = default;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // This transform followed by `then`.
    Transform concat(const Transform& then) const
    {
        // Order matters: scale(2, 2) then translation(10, 0) takes x = 1 to 12, while the reverse
        // takes it to 22.
        return {a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c, c * then.b + d * then.d,
            tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isIdentity() const { return *this == Transform {}; }
};

// RGBA, each component 0..1.
struct Color {
    // Alpha defaults to 0, so a default Color equals clear().
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;

    Color withAlpha(double a) const { return {red, green, blue, a}; }

    static Color clear() { return {0, 0, 0, 0}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color gray() { return {0.56, 0.56, 0.58, 1}; }
    static Color lightGray() { return {0.9, 0.9, 0.92, 1}; }
    static Color systemBlue() { return {0.0, 0.478, 1.0, 1}; }
    static Color systemCyan() { return {0.196, 0.678, 0.902, 1}; }
    static Color systemGreen() { return {0.204, 0.78, 0.349, 1}; }
    static Color systemOrange() { return {1.0, 0.584, 0.0, 1}; }
    static Color systemRed() { return {1.0, 0.231, 0.188, 1}; }
};

}  // namespace simkit
