#pragma once
// A small anti-aliased painter for the game's own art: shapes are signed distance functions
// (negative inside, in pixels), filled with a paint that may vary across the picture, and
// composited over what is there. Pure C++ so the art can be made and checked without a
// display; the asset tool writes finished pictures as the game's PNG files.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/render/colors.h"
#include "engine/math.h"

namespace ma::render {

/// Signed distance from a point to a shape's edge in pixels (negative inside).
using Shape = std::function<float(float x, float y)>;
/// Colour of the paint at a point (straight alpha).
using Paint = std::function<Color(float x, float y)>;

struct Bounds {
    float x0, y0, x1, y1;
};

// Shapes ----------------------------------------------------------------------------------
Shape circle(float cx, float cy, float r);
Shape ellipse(float cx, float cy, float rx, float ry);
Shape roundRect(float cx, float cy, float halfW, float halfH, float radius);
Shape polygon(std::vector<Vec2> points);
/// A thick line with round ends.
Shape capsule(Vec2 a, Vec2 b, float radius);
/// A quadratic curve stroke (control point c) with round ends, sampled finely.
Shape curveStroke(Vec2 a, Vec2 c, Vec2 b, float radius);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
/// The band of width `width` centred on a shape's edge.
Shape ring(Shape a, float width);
Shape offset(Shape a, float by);

// Paints ----------------------------------------------------------------------------------
Paint solid(Color c);
Paint vertical(Color top, Color bottom, float y0, float y1);
Paint radial(Color inner, Color outer, float cx, float cy, float r);

/// Colour from hue (0..360), saturation and value (0..1).
Color hsv(float hue, float saturation, float value, float alpha = 1);

/// An RGBA picture in premultiplied floats.
class Picture {
public:
    Picture(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    /// Fills the shape inside `bounds` (clipped to the picture) with anti-aliased edges.
    void fill(const Shape& shape, const Paint& paint, Bounds bounds);
    void fill(const Shape& shape, Color c, Bounds bounds) { fill(shape, solid(c), bounds); }
    /// A soft glow: full strength inside, fading over `radius` pixels outside.
    void glow(const Shape& shape, Color c, float radius, Bounds bounds);
    /// Composites another picture (straight-alpha RGBA8 pixels) at an offset.
    void blendRgba8(const uint8_t* pixels, int w, int h, int pitch, int atX, int atY, Color tint);
    /// A coloured halo around everything already painted (used for merge-hint outlines).
    Picture outline(Color c, int thickness, int blur) const;

    /// Straight-alpha RGBA8, rows top to bottom (byte order R, G, B, A).
    std::vector<uint8_t> toRgba8() const;
    float alphaAt(int x, int y) const { return px_[(static_cast<size_t>(y) * width_ + x) * 4 + 3]; }
    /// Count of pixels with any coverage (tests, sanity checks).
    int coveredPixels() const;

private:
    int width_, height_;
    std::vector<float> px_;
};

}  // namespace ma::render
