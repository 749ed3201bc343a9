/*
 * Describes shapes as functions giving the signed distance from a point to an edge in pixels,
 * negative inside, and paints as functions giving a colour at a point. Because combining shapes
 * yields another shape, figures are built by nesting calls and cost nothing until a `Picture`
 * samples them at its pixel centres. `Picture` turns the distance into coverage and layers colours
 * in call order, holding floats premultiplied by alpha. `toRgba8` divides that alpha out again, so
 * code that touches the pixels directly must keep to the premultiplied form.
 */
#include "make_assets/paint.h"

#include <algorithm>
#include <cmath>

namespace ma::render {

namespace {
float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
float len(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Projects `p` onto the line and clamps to the ends. From (0,0) to (10,0), the point (13,4)
// projects to 1.3, is held at 1 and lies 5 away. A segment of no length counts as the point `a`.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    float d = ba.x * ba.x + ba.y * ba.y;
    float h = d > 1e-9f ? clamp01((pa.x * ba.x + pa.y * ba.y) / d) : 0.f;
    return len(pa.x - ba.x * h, pa.y - ba.y * h);
}
}  // namespace

Shape circle(float cx, float cy, float r) {
    return [=](float x, float y) { return len(x - cx, y - cy) - r; };
}

Shape ellipse(float cx, float cy, float rx, float ry) {
    // Distance scaled by the gradient length: exact enough for a one-pixel soft edge.
    return [=](float x, float y) {
        float nx = (x - cx) / rx, ny = (y - cy) / ry;
        float k = len(nx, ny);
        float g = len(nx / rx, ny / ry);
        // At the centre the gradient vanishes and the division below would fail; the depth there
        // is the smaller radius.
        if (g < 1e-6f) return -std::min(rx, ry);
        // With radii 10 and 5, the point 12 right of the centre gives 0.44 / 0.24, about 1.83,
        // where the true distance is 2. The error shrinks towards the edge, where coverage is
        // decided. Both radii must be non-zero.
        return (k * k - 1) / (2 * g);
    };
}

Shape roundRect(float cx, float cy, float hw, float hh, float r) {
    // A corner cannot be rounder than half the shorter side; a larger radius ends in a capsule or
    // circle.
    r = std::min(r, std::min(hw, hh));
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
        // The first term measures outwards from a corner's centre, the second is the depth when
        // inside. A 20 by 20 square with r = 2 gives -8 - 2 = -10 at its middle.
        return len(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
    };
}

// Corners may run either way round, and the last joins the first by itself. With no corners the
// loop never runs and every point is far outside.
Shape polygon(std::vector<Vec2> v) {
    return [v = std::move(v)](float x, float y) {
        Vec2 p{x, y};
        float d = 1e30f;
        bool inside = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            d = std::min(d, segmentDistance(p, v[j], v[i]));
            // Counts edges crossed by a ray to the right; an odd number means inside. The
            // one-sided comparison counts a shared corner once and skips level edges, which would
            // otherwise divide by zero.
            if ((v[i].y > y) != (v[j].y > y) &&
                x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                inside = !inside;
        }
        return inside ? -d : d;
    };
}

Shape capsule(Vec2 a, Vec2 b, float r) {
    return [=](float x, float y) { return segmentDistance({x, y}, a, b) - r; };
}

// `c` pulls the curve towards itself without lying on it: halfway along, the point is a/4 + c/2 +
// b/4. The curve becomes 16 straight pieces worked out once, and each sample measures against all
// of them.
Shape curveStroke(Vec2 a, Vec2 c, Vec2 b, float r) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= 16; ++i) {
        float t = static_cast<float>(i) / 16;
        float u = 1 - t;
        pts.push_back(a * (u * u) + c * (2 * u * t) + b * (t * t));
    }
    return [pts = std::move(pts), r](float x, float y) {
        float d = 1e30f;
        for (size_t i = 1; i < pts.size(); ++i)
            d = std::min(d, segmentDistance({x, y}, pts[i - 1], pts[i]));
        return d - r;
    };
}

// The smaller distance is inside if either shape is. `intersect` takes the larger, so both must
// agree, and `subtract` does the same with `b` turned inside out by its sign.
Shape unite(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Shape intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
Shape subtract(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
// Centred on the edge of `a`: a width of 4 covers from 2 pixels inside to 2 outside.
Shape ring(Shape a, float width) {
    return [=](float x, float y) { return std::fabs(a(x, y)) - width / 2; };
}
// A positive `by` grows the shape, a negative one shrinks it.
Shape offset(Shape a, float by) {
    return [=](float x, float y) { return a(x, y) - by; };
}

Paint solid(Color c) {
    return [=](float, float) { return c; };
}
// `y0` and `y1` must differ. Beyond them the end colours carry on unchanged.
Paint vertical(Color top, Color bottom, float y0, float y1) {
    return [=](float, float y) { return lerp(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}
Paint radial(Color inner, Color outer, float cx, float cy, float r) {
    return [=](float x, float y) { return lerp(inner, outer, clamp01(len(x - cx, y - cy) / r)); };
}

Color hsv(float h, float s, float v, float a) {
    // Brings any angle, negative ones too, into six sectors: -30 becomes 330, then 5.5, which is
    // the last sector, between magenta and red.
    h = std::fmod(std::fmod(h, 360.f) + 360.f, 360.f) / 60.f;
    float c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.f) - 1)), m = v - c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = c;
            g = x;
            break;
        case 1:
            r = x;
            g = c;
            break;
        case 2:
            g = c;
            b = x;
            break;
        case 3:
            g = x;
            b = c;
            break;
        case 4:
            r = x;
            b = c;
            break;
        default:
            r = c;
            b = x;
            break;
    }
    return {r + m, g + m, b + m, a};
}

// A size below 1 becomes 1, so there is always a pixel. All start fully transparent.
Picture::Picture(int w, int h)
    : width_(std::max(w, 1)),
      height_(std::max(h, 1)),
      px_(static_cast<size_t>(width_) * height_ * 4, 0.f) {}

namespace {
// `c` comes with plain colour, while `d` holds colour already multiplied by alpha. White at half
// coverage over opaque black gives 0.5 in each colour and an alpha of 1.
void over(float* d, Color c, float coverage) {
    float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    d[0] = c.r * a + d[0] * (1 - a);
    d[1] = c.g * a + d[1] * (1 - a);
    d[2] = c.b * a + d[2] * (1 - a);
    d[3] = a + d[3] * (1 - a);
}
}  // namespace

void Picture::fill(const Shape& shape, const Paint& paint, Bounds b) {
    // The bounds limit which pixels are sampled, so a box smaller than the shape cuts it off. The
    // extra pixel on each side leaves room for the soft edge, and clamping keeps the indices
    // inside the picture.
    int x0 = std::max(0, static_cast<int>(std::floor(b.x0)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(b.y0)) - 1);
    int x1 = std::min(width_, static_cast<int>(std::ceil(b.x1)) + 1);
    int y1 = std::min(height_, static_cast<int>(std::ceil(b.y1)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            // An edge through the pixel's centre gives half coverage; half a pixel further in it
            // is full, half a pixel further out none.
            float cov = clamp01(0.5f - shape(fx, fy));
            if (cov <= 0) continue;
            over(&px_[(static_cast<size_t>(y) * width_ + x) * 4], paint(fx, fy), cov);
        }
}

void Picture::glow(const Shape& shape, Color c, float radius, Bounds b) {
    // `b` need only enclose the shape; the reach of the glow is added here.
    int x0 = std::max(0, static_cast<int>(b.x0 - radius)),
        y0 = std::max(0, static_cast<int>(b.y0 - radius));
    int x1 = std::min(width_, static_cast<int>(b.x1 + radius) + 1),
        y1 = std::min(height_, static_cast<int>(b.y1 + radius) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float d = shape(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Full strength inside, then fading to nothing at `radius`. Squaring makes it drop
            // fast at first: halfway out a quarter is left.
            float t = d <= 0 ? 1.f : clamp01(1 - d / radius);
            if (t <= 0) continue;
            over(&px_[(static_cast<size_t>(y) * width_ + x) * 4], c, t * t);
        }
}

// Expects plain, not premultiplied, colour and a pitch in bytes. The target corner may be negative
// or past the edge, as each pixel is clipped on its own.
void Picture::blendRgba8(const uint8_t* pixels, int w, int h, int pitch, int atX, int atY,
                         Color tint) {
    for (int y = 0; y < h; ++y) {
        int ty = atY + y;
        if (ty < 0 || ty >= height_) continue;
        for (int x = 0; x < w; ++x) {
            int tx = atX + x;
            if (tx < 0 || tx >= width_) continue;
            const uint8_t* s = pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
            Color c{s[0] / 255.f * tint.r, s[1] / 255.f * tint.g, s[2] / 255.f * tint.b,
                    s[3] / 255.f * tint.a};
            over(&px_[(static_cast<size_t>(ty) * width_ + tx) * 4], c, 1);
        }
    }
}

Picture Picture::outline(Color c, int thickness, int blur) const {
    // Dilate the coverage, then soften it with a box blur, then keep only the part
    // outside the original shape so the outline never covers the art.
    Picture out(width_, height_);
    // Separable max filter: a square dilation, rounded off by the blur that follows.
    std::vector<float> a(static_cast<size_t>(width_) * height_, 0.f);
    // Holds the result of the horizontal pass for the vertical one. With a thickness of 7 that
    // takes 30 reads a pixel instead of 225.
    std::vector<float> rows(a.size(), 0.f);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float m = 0;
            for (int d = -thickness; d <= thickness; ++d) {
                int sx = x + d;
                if (sx >= 0 && sx < width_) m = std::max(m, alphaAt(sx, y));
            }
            rows[static_cast<size_t>(y) * width_ + x] = m;
        }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float m = 0;
            for (int d = -thickness; d <= thickness; ++d) {
                int sy = y + d;
                if (sy >= 0 && sy < height_)
                    m = std::max(m, rows[static_cast<size_t>(sy) * width_ + x]);
            }
            a[static_cast<size_t>(y) * width_ + x] = m;
        }
    for (int pass = 0; pass < 2 && blur > 0; ++pass) {
        // Written to a second buffer, so no pixel averages values already blurred in the same
        // pass. The first pass runs along rows, the second along columns.
        std::vector<float> b(a.size(), 0.f);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                float s = 0;
                int n = 0;
                for (int d = -blur; d <= blur; ++d) {
                    int sx = pass == 0 ? x + d : x, sy = pass == 0 ? y : y + d;
                    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
                    s += a[static_cast<size_t>(sy) * width_ + sx];
                    ++n;
                }
                // Divides by the samples that lay inside the picture, so the halo does not fade at
                // its borders.
                b[static_cast<size_t>(y) * width_ + x] = n ? s / static_cast<float>(n) : 0;
            }
        a.swap(b);
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // The factor 1.6 wins back strength lost to the blur: 0.625 and above is full again.
            // Multiplying by the missing alpha removes the halo under opaque art and lets it show
            // through soft edges.
            float v =
                clamp01(a[static_cast<size_t>(y) * width_ + x] * 1.6f) * (1 - alphaAt(x, y)) * c.a;
            float* d = &out.px_[(static_cast<size_t>(y) * width_ + x) * 4];
            d[0] = c.r * v;
            d[1] = c.g * v;
            d[2] = c.b * v;
            d[3] = v;
        }
    return out;
}

std::vector<uint8_t> Picture::toRgba8() const {
    std::vector<uint8_t> out(px_.size());
    for (size_t i = 0; i < px_.size(); i += 4) {
        float a = px_[i + 3];
        for (int k = 0; k < 3; ++k) {
            // Undoes the premultiplication. Pixels with almost no alpha become black instead of
            // dividing by zero.
            float v = a > 1e-6f ? px_[i + k] / a : 0.f;
            out[i + k] = static_cast<uint8_t>(std::lround(clamp01(v) * 255));
        }
        out[i + 3] = static_cast<uint8_t>(std::lround(clamp01(a) * 255));
    }
    return out;
}

int Picture::coveredPixels() const {
    int n = 0;
    // Starts at 3 to step through the alpha values. The threshold ignores faint traces: 5/255 is
    // not counted, 6/255 is.
    for (size_t i = 3; i < px_.size(); i += 4) n += px_[i] > 0.02f;
    return n;
}

}  // namespace ma::render
