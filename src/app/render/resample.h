#pragma once
// Pictures drawn at another size, mirrored or turned: every output pixel centre is taken
// back into the input through an affine map and sampled there, bilinearly, on premultiplied
// colour so clear neighbours do not darken the edges. The rows are shared out on the drawing
// threads, since painting a new copy of a picture is the slowest thing a frame may have to do.
#include <cstdint>
#include <vector>

#include "app/render/band_pool.h"
#include "app/render/blit.h"

namespace ma::render {

/// Where the centre of output pixel (0, 0) falls in the input (whose pixel centres lie at
/// i + 0.5), and how far one step along an output row (x) and down a column (y) moves there.
struct ResampleMap {
    float u0 = 0.5f, v0 = 0.5f;
    float dudx = 1, dvdx = 0;
    float dudy = 0, dvdy = 1;
};

/// A picture with premultiplied colour and a clear border of one pixel all round: what
/// sampling reads. Made once, it serves every copy of the picture. It may hold only a part
/// of a larger picture (the part that is not clear, say), whose pixel (x, y) is its first:
/// parts to sample are named in the larger picture's pixels, and what lies outside reads
/// as clear.
struct PremultipliedImage {
    std::vector<uint32_t> pixels;  // (w + 2) x (h + 2)
    int w = 0, h = 0;
    int x = 0, y = 0;
};

/// The premultiplied copy of the `w` x `h` picture `in` (rows `pitch` pixels apart, straight
/// alpha at bit `alphaShift`).
PremultipliedImage premultiply(BandPool& pool, const uint32_t* in, int w, int h, int pitch,
                               int alphaShift);

/// Fills `out` (straight alpha at bit `alphaShift`) from the part `part` of `in` (in the
/// pixels of the picture `in` is part of) through `map` (in the part's own pixels, which
/// start at `part`'s corner even where `in` starts further in); output pixels that fall
/// outside the part are clear.
/// Each byte of a sample is then multiplied by `tint[byte] / 255` (all 255: untouched), as
/// SDL's colour and alpha modulation does.
void resample(BandPool& pool, const PremultipliedImage& in, PixelRect part, PixelImage out,
              const ResampleMap& map, int alphaShift, const uint8_t tint[4]);

/// One resample (see resample) to be done later, with others.
struct ResampleJob {
    const PremultipliedImage* in = nullptr;
    PixelRect part;
    PixelImage out;
    ResampleMap map;
    uint8_t tint[4] = {255, 255, 255, 255};
};

/// Does every job, their rows shared out on the pool's threads in one go: many small
/// pictures cost one hand-out instead of one each, and one thread held up by the machine
/// holds up the frame once, not once per picture. The same pixels as one resample each.
void resampleAll(BandPool& pool, const std::vector<ResampleJob>& jobs, int alphaShift);

/// Both steps at once, for a picture sampled only this once.
void resamplePixels(BandPool& pool, const uint32_t* in, int inW, int inH, int inPitch,
                    PixelImage out, const ResampleMap& map, int alphaShift, const uint8_t tint[4]);

}  // namespace ma::render
