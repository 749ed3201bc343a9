#include "app/render/resample.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ma::render {

namespace {

struct Premultiply {
    const uint32_t* in;
    int pitch, w, h, ai;
    uint32_t* out;  // padded
    int pieces;
};

void premultiplyPiece(void* context, int piece) {
    const Premultiply& t = *static_cast<const Premultiply*>(context);
    const int pw = t.w + 2, ai = t.ai;
    const int y0 = t.h * piece / t.pieces, y1 = t.h * (piece + 1) / t.pieces;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < t.w; ++x) {
            uint32_t v = t.in[static_cast<size_t>(y) * t.pitch + x];
            uint32_t a = (v >> (ai * 8)) & 0xffu, o = a << (ai * 8);
            for (int c = 0; c < 4; ++c)
                if (c != ai) o |= ((((v >> (c * 8)) & 0xffu) * a + 127) / 255) << (c * 8);
            t.out[static_cast<size_t>(y + 1) * pw + x + 1] = o;
        }
}

struct Resample {
    const PremultipliedImage* in;
    PixelRect part;    // as asked for: where the map starts
    PixelRect bounds;  // the part of it that `in` holds: where samples are taken
    PixelImage out;
    ResampleMap map;
    int ai;
    std::array<uint32_t, 4> tint;
    bool tinted;
    int pieces;
};

// 255 * 65536 / a, so that (c * inverse[a]) >> 16 undoes premultiplication by a.
const std::array<uint32_t, 256>& inverseAlpha() {
    static const auto table = [] {
        std::array<uint32_t, 256> v{};
        for (uint32_t a = 1; a < 256; ++a) v[a] = (255u << 16) / a;
        return v;
    }();
    return table;
}

// Weighted mean of two pixels, all four bytes at once (two bytes per 32-bit multiply):
// w in [0, 256] is the share of b. Each byte is at most 255 * 256, so the lanes never spill.
inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t iw = 256 - w;
    uint32_t rb = ((a & 0x00ff00ffu) * iw + (b & 0x00ff00ffu) * w) >> 8;
    uint32_t ag = ((a >> 8) & 0x00ff00ffu) * iw + ((b >> 8) & 0x00ff00ffu) * w;
    return (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

template <bool Tinted>
void resampleRows(const Resample& t, int y0, int y1) {
    const auto& inverse = inverseAlpha();
    const int pw = t.in->w + 2, ash = t.ai * 8;
    // The three colour bytes, wherever the alpha byte sits.
    int cs[3], k = 0;
    for (int c = 0; c < 4; ++c)
        if (c != t.ai) cs[k++] = c * 8;
    const uint32_t* pm = t.in->pixels.data();
    // Sample positions in the padded copy: one pixel in, and half a pixel back so that the
    // integer part names the top-left of the four neighbours.
    const float offX = static_cast<float>(t.part.x) + 0.5f,
                offY = static_cast<float>(t.part.y) + 0.5f;
    const float minX = static_cast<float>(t.bounds.x), minY = static_cast<float>(t.bounds.y);
    const float maxX = minX + static_cast<float>(t.bounds.w) + 1,
                maxY = minY + static_cast<float>(t.bounds.h) + 1;
    // Where the padded copy's first pixel lies among the positions above.
    const int inX = t.in->x, inY = t.in->y;
    const ResampleMap& m = t.map;
    for (int y = y0; y < y1; ++y) {
        float fx = m.u0 + static_cast<float>(y) * m.dudy + offX,
              fy = m.v0 + static_cast<float>(y) * m.dvdy + offY;
        uint32_t* row = t.out.pixels + static_cast<size_t>(y) * t.out.pitch;
        for (int x = 0; x < t.out.w; ++x, fx += m.dudx, fy += m.dvdx) {
            uint32_t o = 0;
            if (fx > minX && fy > minY && fx < maxX && fy < maxY) {
                int x0 = static_cast<int>(fx), yy = static_cast<int>(fy);
                uint32_t tx = static_cast<uint32_t>((fx - static_cast<float>(x0)) * 256),
                         ty = static_cast<uint32_t>((fy - static_cast<float>(yy)) * 256);
                const uint32_t* p = pm + static_cast<size_t>(yy - inY) * pw + (x0 - inX);
                uint32_t p00 = p[0], p10 = p[1], p01 = p[pw], p11 = p[pw + 1];
                if ((p00 | p10 | p01 | p11) != 0) {
                    uint32_t s = lerpPixel(lerpPixel(p00, p10, tx), lerpPixel(p01, p11, tx), ty);
                    uint32_t a = (s >> ash) & 0xffu;
                    if (a != 0) {
                        const uint32_t inv = inverse[a];
                        auto colour = [&](int sh) {
                            uint32_t v =
                                std::min(255u, (((s >> sh) & 0xffu) * inv + (1u << 15)) >> 16);
                            if constexpr (Tinted) v = (v * t.tint[sh / 8] + 127) / 255;
                            return v << sh;
                        };
                        uint32_t alpha = a;
                        if constexpr (Tinted) alpha = (a * t.tint[t.ai] + 127) / 255;
                        o = alpha << ash | colour(cs[0]) | colour(cs[1]) | colour(cs[2]);
                    }
                }
            }
            row[x] = o;
        }
    }
}

void resamplePiece(void* context, int piece) {
    const Resample& t = *static_cast<const Resample*>(context);
    const int y0 = t.out.h * piece / t.pieces, y1 = t.out.h * (piece + 1) / t.pieces;
    if (t.tinted)
        resampleRows<true>(t, y0, y1);
    else
        resampleRows<false>(t, y0, y1);
}

// Handing a piece to another thread costs a few microseconds, and far more when that
// thread has to be woken or the machine is busy: small pictures are done by the caller
// alone, larger ones in pieces of at least this many pixels, in rows.
constexpr int kPiecePixels = 16384;

int piecesFor(BandPool& pool, int w, int h) {
    int64_t pixels = int64_t{w} * h;
    return static_cast<int>(
        std::clamp<int64_t>(pixels / kPiecePixels, 1, std::min(h, pool.threads() * 2)));
}

}  // namespace

PremultipliedImage premultiply(BandPool& pool, const uint32_t* in, int w, int h, int pitch,
                               int alphaShift) {
    PremultipliedImage out;
    if (w <= 0 || h <= 0) return out;
    out.w = w;
    out.h = h;
    out.pixels.assign(static_cast<size_t>(w + 2) * (h + 2), 0u);
    Premultiply t{in, pitch, w, h, alphaShift / 8, out.pixels.data(), 1};
    t.pieces = piecesFor(pool, w, h);
    pool.run(t.pieces, &premultiplyPiece, &t);
    return out;
}

namespace {
// The resample of `part` of `in` into `out`, or false when nothing is to be sampled.
bool prepare(const PremultipliedImage& in, PixelRect part, PixelImage out, const ResampleMap& map,
             int alphaShift, const uint8_t tint[4], Resample& t) {
    // Samples are taken only within the part and the pixels `in` holds (beyond them all is
    // clear); the map stays on the part asked for, so every sample lands where it was asked.
    PixelRect bounds;
    bounds.x = std::max(part.x, in.x);
    bounds.y = std::max(part.y, in.y);
    bounds.w = std::min(part.x + part.w, in.x + in.w) - bounds.x;
    bounds.h = std::min(part.y + part.h, in.y + in.h) - bounds.y;
    if (bounds.w <= 0 || bounds.h <= 0 || out.w <= 0 || out.h <= 0) return false;
    t = Resample{&in, part, bounds, out, map, alphaShift / 8, {}, false, 1};
    for (int c = 0; c < 4; ++c) t.tint[c] = tint[c];
    t.tinted = (tint[0] & tint[1] & tint[2] & tint[3]) != 255u;
    return true;
}

// Output with nothing to sample is all clear, as the pixels of a part that is all clear.
void clearImage(PixelImage out) {
    for (int y = 0; y < out.h; ++y)
        std::fill_n(out.pixels + static_cast<size_t>(y) * out.pitch, std::max(out.w, 0), 0u);
}

struct Batch {
    std::vector<Resample> jobs;
    std::vector<std::pair<int, int>> pieces;  // job, its piece
};

void batchPiece(void* context, int piece) {
    const Batch& b = *static_cast<const Batch*>(context);
    const auto [job, own] = b.pieces[static_cast<size_t>(piece)];
    resamplePiece(const_cast<Resample*>(&b.jobs[static_cast<size_t>(job)]), own);
}
}  // namespace

void resample(BandPool& pool, const PremultipliedImage& in, PixelRect part, PixelImage out,
              const ResampleMap& map, int alphaShift, const uint8_t tint[4]) {
    Resample t{};
    if (!prepare(in, part, out, map, alphaShift, tint, t)) return clearImage(out);
    t.pieces = piecesFor(pool, out.w, out.h);
    pool.run(t.pieces, &resamplePiece, &t);
}

void resampleAll(BandPool& pool, const std::vector<ResampleJob>& jobs, int alphaShift) {
    Batch batch;
    batch.jobs.reserve(jobs.size());
    for (const ResampleJob& j : jobs) {
        Resample t{};
        if (!j.in || !prepare(*j.in, j.part, j.out, j.map, alphaShift, j.tint, t)) {
            clearImage(j.out);
            continue;
        }
        t.pieces = piecesFor(pool, j.out.w, j.out.h);
        for (int p = 0; p < t.pieces; ++p)
            batch.pieces.push_back({static_cast<int>(batch.jobs.size()), p});
        batch.jobs.push_back(t);
    }
    pool.run(static_cast<int>(batch.pieces.size()), &batchPiece, &batch);
}

void resamplePixels(BandPool& pool, const uint32_t* in, int inW, int inH, int inPitch,
                    PixelImage out, const ResampleMap& map, int alphaShift, const uint8_t tint[4]) {
    PremultipliedImage pm = premultiply(pool, in, inW, inH, inPitch, alphaShift);
    resample(pool, pm, {0, 0, inW, inH}, out, map, alphaShift, tint);
}

}  // namespace ma::render
