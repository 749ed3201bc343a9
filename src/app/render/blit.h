#pragma once
// Blended copies of 32-bit pictures with straight (not premultiplied) per-pixel alpha onto a
// 32-bit picture of the same channel order, as SDL_BLENDMODE_BLEND does it:
//   colour = src * srcA + dst * (1 - srcA),   alpha = srcA + dstA * (1 - srcA)
// with the same integer steps as SDL's own blended blit on x86-64 (each product divided by
// 256, rounded down), so a picture copied here looks exactly as SDL would have drawn it.
// A clear source pixel leaves the destination as it was and an opaque one replaces it.
// Four pixels at a time with SSE2 where the CPU has it (every x86-64 does), else one at a
// time with the same arithmetic.
#include <cstdint>
#include <vector>

namespace ma::render {

/// A 32-bit picture in memory; `pitch` counts pixels from one row to the next.
struct PixelImage {
    uint32_t* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
};

/// A rectangle in destination pixels; what lies outside it is never written.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

/// Lays `n` source pixels over `n` destination pixels; `alphaShift` is the bit position of
/// the alpha byte in a pixel (0, 8, 16 or 24).
void blendRow(const uint32_t* src, uint32_t* dst, int n, int alphaShift);

/// Lays the `w` x `h` source (rows `srcPitch` pixels apart) with its top left at (x, y) of
/// `dst`, keeping to `clip` and to the destination's own bounds.
void blendImage(const uint32_t* src, int w, int h, int srcPitch, PixelImage dst, int x, int y,
                PixelRect clip, int alphaShift);

/// Where a picture's pixels are clear, opaque or in between, row by row: a copy then
/// touches neither clear pixels nor what lies under opaque ones, and copies those outright.
struct PixelRuns {
    struct Run {
        uint16_t x = 0, n = 0;
        bool opaque = false;  // all of it, else some pixels need blending
    };
    std::vector<uint32_t> rowStart;  // h + 1 entries: the runs of row y start at rowStart[y]
    std::vector<Run> runs;           // left to right within a row, clear gaps left out
};

/// The runs of a `w` x `h` picture (rows `w` pixels apart).
PixelRuns findRuns(const uint32_t* pixels, int w, int h, int alphaShift);

/// As blendImage, for a picture of `w` x `h` pixels with its runs.
void blendRuns(const uint32_t* src, int w, int h, const PixelRuns& runs, PixelImage dst, int x,
               int y, PixelRect clip, int alphaShift);

}  // namespace ma::render
