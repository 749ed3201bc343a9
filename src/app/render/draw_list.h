#pragma once
// A frame's drawing written down first and drawn afterwards, so that it can be drawn in
// horizontal bands on several threads at once: every item keeps to the rows it is drawn
// into, and within those rows the items land in the order they were written, which makes
// the picture the same however the rows are split. What each item does to a pixel follows
// the software renderer's own arithmetic (see blit.h), so a frame drawn here looks as the
// same frame drawn by SDL.
//
// The list keeps pointers to the pixels it copies: they must stay as they are until it has
// been drawn. Clearing keeps the memory, so a frame like the last one allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/render/blit.h"

namespace ma::render {

/// Where the channels of a 32-bit pixel sit (bit positions); `alpha` < 0 when the format
/// has none (its spare byte is then written as SDL writes it).
struct ChannelLayout {
    int r = 0, g = 8, b = 16, alpha = 24;
};

/// A corner of a filled triangle: a whole target pixel and its straight-alpha colour.
struct TriangleCorner {
    int x = 0, y = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

class DrawList {
public:
    /// `target` is the layout of the pixels drawn into; blended items (pictures, triangles)
    /// carry alpha at `alphaShift` of the same order.
    void setLayout(ChannelLayout target, int alphaShift) {
        layout_ = target;
        alphaShift_ = alphaShift;
    }
    void clear() {
        items_.clear();
        corners_.clear();
    }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }

    /// A picture with its runs (see findRuns), blended with its top left at (x, y).
    void picture(const uint32_t* pixels, int w, int h, const PixelRuns* runs, int x, int y,
                 PixelRect clip);
    /// Pixels copied as they are (no blending), rows `pitch` pixels apart.
    void copy(const uint32_t* pixels, int w, int h, int pitch, int x, int y, PixelRect clip);
    /// Every pixel of `area` set to `value`.
    void fill(PixelRect area, uint32_t value, PixelRect clip);
    /// `area` covered by a colour blended as SDL's blended rectangle fill does it.
    void blendFill(PixelRect area, uint8_t r, uint8_t g, uint8_t b, uint8_t a, PixelRect clip);
    /// A triangle with its colour shaded between the corners, blended; the pixels whose
    /// centres it covers, with the top-left rule on its edges as SDL fills triangles.
    void triangle(const TriangleCorner corners[3], PixelRect clip);

    /// Draws every item into the rows [y0, y1) of `dst`.
    void draw(PixelImage dst, int y0, int y1) const;

private:
    enum class Kind : uint8_t { Picture, Copy, Fill, BlendFill, Triangle };
    struct Item {
        Kind kind;
        PixelRect clip;
        const uint32_t* pixels = nullptr;
        const PixelRuns* runs = nullptr;
        int x = 0, y = 0, w = 0, h = 0, pitch = 0;
        uint32_t value = 0;
        uint32_t triangle = 0;  // first of three corners in corners_
    };
    /// An item laying `pixels` (w x h) with its top left at (x, y).
    static Item placed(Kind kind, PixelRect clip, const uint32_t* pixels, int x, int y, int w,
                       int h);
    void drawTriangle(const Item& item, PixelImage dst, PixelRect clip) const;
    void drawBlendFill(const Item& item, PixelImage dst, PixelRect clip) const;

    ChannelLayout layout_;
    int alphaShift_ = 24;
    std::vector<Item> items_;
    std::vector<TriangleCorner> corners_;
};

}  // namespace ma::render
