/*
 * Records pictures, copies, fills and triangles as items, then paints them onto a 32-bit image in
 * the order they were added. The adding methods drop input that is plainly empty; draw cuts each
 * item to a band of rows and paints it with the pixel loops here or the blended copies of blit.
 * Items hold the caller's pixel and run pointers, not copies, so those must stay valid until the
 * last draw. Triangle corners are copied into a list the triangle items index.
 */
#include "app/render/draw_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ma::render {

namespace {

// Rectangles that do not meet give a width or height of 0, not a negative one, so the result can
// be looped over as it is.
PixelRect intersect(PixelRect a, PixelRect b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

uint32_t* rowOf(PixelImage dst, int y) {
    return dst.pixels + static_cast<ptrdiff_t>(y) * dst.pitch;
}

// Corners in half pixels, as the triangle filler works: pixel centres fall on odd values.
struct HalfPoint {
    int64_t x, y;
};

// Cross product of a to b and a to c: 0 when c lies on the line, positive when a, b, c turn
// clockwise on screen, where y grows downwards. It grows with c's distance from the line, which
// lets it serve as a colour weight.
int64_t edge(HalfPoint a, HalfPoint b, int64_t cx, int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Whether pixels exactly on the edge from a to b belong to the triangle: those on its top
// and left edges do, so two triangles sharing an edge never both draw it.
bool topLeft(HalfPoint a, HalfPoint b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// C++ division rounds towards zero, so a negative inexact quotient is moved down by one: -10 / 4
// gives -2, but the floor is -3.
int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

DrawList::Item DrawList::placed(Kind kind, PixelRect clip, const uint32_t* pixels, int x, int y,
                                int w, int h) {
    Item it{kind, clip};
    it.pixels = pixels;
    it.x = x;
    it.y = y;
    it.w = w;
    it.h = h;
    return it;
}

// A picture without runs is ignored, because draw dereferences them unchecked.
void DrawList::picture(const uint32_t* pixels, int w, int h, const PixelRuns* runs, int x, int y,
                       PixelRect clip) {
    if (!pixels || !runs || w <= 0 || h <= 0) return;
    Item it = placed(Kind::Picture, clip, pixels, x, y, w, h);
    it.runs = runs;
    items_.push_back(it);
}

void DrawList::copy(const uint32_t* pixels, int w, int h, int pitch, int x, int y, PixelRect clip) {
    if (!pixels || w <= 0 || h <= 0) return;
    Item it = placed(Kind::Copy, clip, pixels, x, y, w, h);
    it.pitch = pitch;
    items_.push_back(it);
}

// The value is written as it stands, so it must already be in the target's channel order.
void DrawList::fill(PixelRect area, uint32_t value, PixelRect clip) {
    Item it{Kind::Fill, intersect(area, clip)};
    it.value = value;
    if (it.clip.w > 0 && it.clip.h > 0) items_.push_back(it);
}

void DrawList::blendFill(PixelRect area, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                         PixelRect clip) {
    Item it{Kind::BlendFill, intersect(area, clip)};
    // A fixed packing that drawBlendFill takes apart again, independent of the target's channel
    // layout.
    it.value = static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 |
               static_cast<uint32_t>(b) << 8 | a;
    if (it.clip.w > 0 && it.clip.h > 0) items_.push_back(it);
}

void DrawList::triangle(const TriangleCorner corners[3], PixelRect clip) {
    HalfPoint d[3];
    for (int i = 0; i < 3; ++i) d[i] = {int64_t{corners[i].x} * 2, int64_t{corners[i].y} * 2};
    // Corners on one line must not get through: drawTriangle divides by the area.
    if (edge(d[0], d[1], d[2].x, d[2].y) == 0) return;  // no area
    // The rows and columns it may touch: from the smallest corner, as many whole pixels as
    // the corners span.
    int64_t x0 = std::min({d[0].x, d[1].x, d[2].x}), x1 = std::max({d[0].x, d[1].x, d[2].x});
    int64_t y0 = std::min({d[0].y, d[1].y, d[2].y}), y1 = std::max({d[0].y, d[1].y, d[2].y});
    // Corners at x 2 and 5 are 4 and 10 here and span columns 2, 3 and 4, whose centres are 5, 7
    // and 9; column 5 has its centre at 11, outside.
    PixelRect box{static_cast<int>(x0 >> 1), static_cast<int>(y0 >> 1),
                  static_cast<int>((x1 - x0) >> 1), static_cast<int>((y1 - y0) >> 1)};
    Item it{Kind::Triangle, intersect(box, clip)};
    if (it.clip.w <= 0 || it.clip.h <= 0) return;
    // An index, not a pointer, as corners_ may move its storage when it grows.
    it.triangle = static_cast<uint32_t>(corners_.size());
    corners_.insert(corners_.end(), corners, corners + 3);
    items_.push_back(it);
}

// Paints rows y0 up to but not including y1. The list is not changed and no row outside the band
// is written, so an image can be painted in separate bands.
void DrawList::draw(PixelImage dst, int y0, int y1) const {
    const PixelRect band = intersect({0, y0, dst.w, y1 - y0}, {0, 0, dst.w, dst.h});
    if (band.h <= 0) return;
    for (const Item& it : items_) {
        const PixelRect clip = intersect(it.clip, band);
        if (clip.w <= 0 || clip.h <= 0) continue;
        switch (it.kind) {
            case Kind::Picture:
                blendRuns(it.pixels, it.w, it.h, *it.runs, dst, it.x, it.y, clip, alphaShift_);
                break;
            case Kind::Copy: {
                // The clip was not cut to the picture when the item was added; without this the
                // copy would read outside the source.
                const PixelRect area = intersect(clip, {it.x, it.y, it.w, it.h});
                for (int y = area.y; y < area.y + area.h; ++y)
                    std::memcpy(
                        rowOf(dst, y) + area.x,
                        it.pixels + static_cast<ptrdiff_t>(y - it.y) * it.pitch + (area.x - it.x),
                        static_cast<size_t>(area.w) * 4);
                break;
            }
            case Kind::Fill:
                for (int y = clip.y; y < clip.y + clip.h; ++y)
                    std::fill_n(rowOf(dst, y) + clip.x, clip.w, it.value);
                break;
            case Kind::BlendFill:
                drawBlendFill(it, dst, clip);
                break;
            case Kind::Triangle:
                drawTriangle(it, dst, clip);
                break;
        }
    }
}

// Red 200 at alpha 128 over 50: 200 * 128 / 255 is 100 and 50 * 127 / 255 is 24, giving 124. The
// two terms cannot exceed 255 together, so no channel spills into the next.
void DrawList::drawBlendFill(const Item& it, PixelImage dst, PixelRect clip) const {
    // SDL's blended fill: the colour premultiplied once, then each channel
    // dst * (255 - a) / 255 + colour, the alpha channel dst * (255 - a) / 255 + a.
    const uint32_t a = it.value & 0xffu, ia = 255 - a;
    const uint32_t r = ((it.value >> 24) & 0xffu) * a / 255,
                   g = ((it.value >> 16) & 0xffu) * a / 255,
                   b = ((it.value >> 8) & 0xffu) * a / 255;
    const ChannelLayout L = layout_;
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        uint32_t* p = rowOf(dst, y) + clip.x;
        for (int x = 0; x < clip.w; ++x) {
            uint32_t d = p[x];
            uint32_t o = ((((d >> L.r) & 0xffu) * ia / 255 + r) << L.r) |
                         ((((d >> L.g) & 0xffu) * ia / 255 + g) << L.g) |
                         ((((d >> L.b) & 0xffu) * ia / 255 + b) << L.b);
            // A negative alpha shift means the layout has no alpha byte.
            if (L.alpha >= 0) o |= (((d >> L.alpha) & 0xffu) * ia / 255 + a) << L.alpha;
            p[x] = o;
        }
    }
}

// Solves the three edge conditions for the first and last pixel of each row, then builds the
// colours in a small buffer for blendRow to lay over the row.
void DrawList::drawTriangle(const Item& it, PixelImage dst, PixelRect clip) const {
    const TriangleCorner* c = &corners_[it.triangle];
    HalfPoint d[3];
    for (int i = 0; i < 3; ++i) d[i] = {int64_t{c[i].x} * 2, int64_t{c[i].y} * 2};
    int64_t area = edge(d[0], d[1], d[2].x, d[2].y);
    const bool clockwise = area > 0;
    const int64_t sign = clockwise ? 1 : -1;
    // With the sign applied, inside is positive for either winding and the area is a positive
    // divisor.
    area *= sign;
    // Edge i faces corner i; a pixel is inside while all three edge values (plus the bias
    // of edges that do not own their pixels) are at least 0. They also weigh the corners'
    // colours.
    const HalfPoint from[3] = {d[1], d[2], d[0]}, to[3] = {d[2], d[0], d[1]};
    int64_t bias[3], step[3];
    for (int i = 0; i < 3; ++i) {
        // Edge values are whole numbers, so a bias of -1 demands at least 1 and shuts out pixels
        // exactly on the edge.
        bias[i] = topLeft(from[i], to[i], clockwise) ? 0 : -1;
        step[i] = -(to[i].y - from[i].y) * 2 * sign;  // per pixel to the right
    }
    const bool uniform = c[0].r == c[1].r && c[1].r == c[2].r && c[0].g == c[1].g &&
                         c[1].g == c[2].g && c[0].b == c[1].b && c[1].b == c[2].b &&
                         c[0].a == c[1].a && c[1].a == c[2].a;
    const ChannelLayout L = layout_;
    auto pack = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return r << L.r | g << L.g | b << L.b | a << alphaShift_;
    };
    const uint32_t flat = pack(c[0].r, c[0].g, c[0].b, c[0].a);
    // Bounds the stack buffer: a span of 300 pixels is blended as 128, 128 and 44.
    constexpr int kChunk = 128;
    uint32_t src[kChunk];
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        const int64_t py = int64_t{y} * 2 + 1, px0 = int64_t{clip.x} * 2 + 1;
        int64_t w0[3];
        int64_t lo = clip.x, hi = int64_t{clip.x} + clip.w - 1;  // the span inside, inclusive
        for (int i = 0; i < 3; ++i) {
            w0[i] = edge(from[i], to[i], px0, py) * sign;
            // w0 + step * k + bias >= 0 for the k-th pixel from the left of the clip.
            int64_t need = -bias[i] - w0[i];
            // A level edge has one value along the whole row, so it either leaves the span alone
            // or empties it.
            if (step[i] == 0) {
                if (need > 0) hi = lo - 1;
            } else if (step[i] > 0) {
                // Rounds up: w0 -10, step 4 and bias 0 need 10, floorDiv(-10, 4) is -3, and the
                // span starts at pixel 3, where the value is 2.
                lo = std::max(lo, clip.x - floorDiv(-need, step[i]));
            } else {
                // Rounds down: w0 10 and step -4 give floorDiv(10, 4) = 2, the last pixel whose
                // value is not negative.
                hi = std::min(hi, clip.x + floorDiv(-need, -step[i]));
            }
        }
        uint32_t* row = rowOf(dst, y);
        for (int64_t x = lo; x <= hi;) {
            int n = static_cast<int>(std::min<int64_t>(kChunk, hi - x + 1));
            for (int k = 0; k < n; ++k) {
                int64_t off = x + k - clip.x, w[3];
                for (int i = 0; i < 3; ++i) w[i] = w0[i] + step[i] * off;
                if (w[0] + bias[0] < 0 || w[1] + bias[1] < 0 || w[2] + bias[2] < 0) {
                    src[k] = 0;  // outside after all: left as it is
                } else if (uniform) {
                    src[k] = flat;
                } else {
                    // The unbiased weights add up to the area, so each channel is a weighted mean
                    // of the corners and stays within 0 to 255.
                    auto mix = [&](uint8_t TriangleCorner::*ch) {
                        return static_cast<uint32_t>(
                            (w[0] * (c[0].*ch) + w[1] * (c[1].*ch) + w[2] * (c[2].*ch)) / area);
                    };
                    src[k] = pack(mix(&TriangleCorner::r), mix(&TriangleCorner::g),
                                  mix(&TriangleCorner::b), mix(&TriangleCorner::a));
                }
            }
            blendRow(src, row + x, n, alphaShift_);
            x += n;
        }
    }
}

}  // namespace ma::render
