#include "app/render/scale_up.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "app/render/renderer.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MA_SCALE_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MA_SCALE_AVX2 1  // compiled for any x86-64, used where the CPU has it
#endif

namespace ma::render {

int paintFactor(int width, int height, bool fullSize) {
    if (fullSize || width <= 0 || height <= 0) return 1;
    return std::clamp(std::min(width / kSmallestPaintWidth, height / kSmallestPaintHeight), 1, 8);
}

namespace {

// Where output pixel `o` samples along one axis: the input pixel it lies in (`own`), the
// neighbour on the side of the sample point (`other`, held at the edge) and that
// neighbour's weight in steps of 1 / (2 factor) (the own pixel has the rest).
struct Tap {
    int own, other, weight;
};

Tap tapOf(int o, int factor, int size) {
    const int own = o / factor, phase = 2 * (o % factor) + 1 - factor;
    const int other = std::clamp(phase < 0 ? own - 1 : own + 1, 0, size - 1);
    return {own, other, phase < 0 ? -phase : phase};
}

struct Job {
    PixelImage in, out;
    int factor;
    ScaleFilter filter;
    int rowsPerBand;         // the whole frame: in bands of rows
    const PixelRect* areas;  // or these parts, one piece each
};

// Output rows [y0, y1), columns [c0, c1), each input pixel repeated.
void nearestRows(const Job& j, int y0, int y1, int c0, int c1) {
    const size_t n = static_cast<size_t>(c1 - c0) * 4;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = j.in.pixels + static_cast<size_t>(y / j.factor) * j.in.pitch;
        uint32_t* dst = j.out.pixels + static_cast<size_t>(y) * j.out.pitch;
        if (y % j.factor != 0 && y > y0) {  // the same as the row above, when that is done
            std::memcpy(dst + c0, dst + c0 - j.out.pitch, n);
            continue;
        }
        if (j.factor == 2) {  // the common case: pairs of output pixels
            int x = c0;
            if (x % 2 == 1 && x < c1) {
                dst[x] = src[x / 2];
                ++x;
            }
            for (; x + 2 <= c1; x += 2) dst[x] = dst[x + 1] = src[x / 2];
            if (x < c1) dst[x] = src[x / 2];
            continue;
        }
        // Each input pixel's run of `factor` output pixels, the first and last cut to the
        // columns asked for.
        for (int x = c0, from = c0 / j.factor; x < c1; ++from) {
            const int end = std::min(c1, (from + 1) * j.factor);
            std::fill(dst + x, dst + end, src[from]);
            x = end;
        }
    }
}

// The vertical step of a smooth row: each byte of the own row times (2 factor - weight)
// plus the other row's times weight, into `t` (one pixel of edge held on either side).
void blendRows(const uint8_t* own, const uint8_t* other, int weight, int factor, int w,
               uint16_t* t) {
    const int ownWeight = 2 * factor - weight, n = w * 4;
    uint16_t* row = t + 4;
    int i = 0;
#ifdef MA_SCALE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(ownWeight)),
                  wb = _mm_set1_epi16(static_cast<int16_t>(weight));
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 8), hi);
    }
#endif
    for (; i < n; ++i) row[i] = static_cast<uint16_t>(own[i] * ownWeight + other[i] * weight);
    std::memcpy(t, row, 8);                // the left edge held
    std::memcpy(row + n, row + n - 4, 8);  // and the right
}

// Twice the size, smooth: the weights are fixed (3/4 and 1/4 along each axis), so output
// pixels come in pairs between two neighbouring input pixels, and output rows in pairs
// between two neighbouring input rows. For input rows a (above) and b (below) and columns
// x, x + 1, with u = 3a + b and l = a + 3b summed per byte:
//   upper row: column 2x + 1 takes (3 u[x] + u[x + 1] + 8) / 16, column 2x + 2
//   (u[x] + 3 u[x + 1] + 8) / 16; the lower row the same of l;
// the first and last columns hold the edge: (4 u[0] + 8) / 16. Each input row is read once
// per pair of output rows, and both output rows share the sums; every sum fits in 16 bits.
// Either output row may be null (a band that ends between the two).
struct TwiceRows {
    const uint8_t *a, *b;
    int inW;
    uint32_t *upper, *lower;
};

uint32_t packSum(const int sum[4]) {
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c) v |= static_cast<uint32_t>((sum[c] + 8) >> 4) << (c * 8);
    return v;
}

// Output column `col` of one row, `own` the weight of row a (3 upper, 1 lower): the first
// and last hold the edge, an odd one is the left of a pair, an even one the right.
uint32_t twiceColumn(const TwiceRows& r, int own, int col) {
    auto v = [&](int px, int c) { return own * r.a[px * 4 + c] + (4 - own) * r.b[px * 4 + c]; };
    int sum[4];
    const int x = (col - 1) / 2;
    for (int c = 0; c < 4; ++c) {
        if (col == 0 || col == 2 * r.inW - 1)
            sum[c] = 4 * v(col / 2, c);
        else if (col % 2 == 1)
            sum[c] = 3 * v(x, c) + v(x + 1, c);
        else
            sum[c] = v(x, c) + 3 * v(x + 1, c);
    }
    return packSum(sum);
}

// Pairs [x, x1) one at a time, with the same sums as the vectors.
void twicePairs(const TwiceRows& r, int x, int x1) {
    for (uint32_t* out : {r.upper, r.lower}) {
        if (!out) continue;
        const int own = out == r.upper ? 3 : 1, other = 4 - own;
        const uint8_t *a = r.a + x * 4, *b = r.b + x * 4;
        for (int px = x; px < x1; ++px, a += 4, b += 4) {
            uint32_t odd = 0, even = 0;
            for (int c = 0; c < 4; ++c) {
                const int v0 = own * a[c] + other * b[c], v1 = own * a[c + 4] + other * b[c + 4];
                odd |= static_cast<uint32_t>((3 * v0 + v1 + 8) >> 4) << (c * 8);
                even |= static_cast<uint32_t>((v0 + 3 * v1 + 8) >> 4) << (c * 8);
            }
            out[2 * px + 1] = odd;
            out[2 * px + 2] = even;
        }
    }
}

#ifdef MA_SCALE_SSE2
// Pairs from x on, two at a time (four output pixels a row), while whole ones fit before
// x1; returns where it stopped.
int twiceSse2(const TwiceRows& r, int x, int x1) {
    const int x0 = x;
    const __m128i zero = _mm_setzero_si128(), eight = _mm_set1_epi16(8);
    auto load = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    auto row = [&](__m128i v0, __m128i v1, uint32_t* out) {
        const __m128i t = _mm_add_epi16(_mm_add_epi16(v0, v1), eight);
        const __m128i odd = _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(v0, v0)), 4);
        const __m128i even = _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(v1, v1)), 4);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_packus_epi16(_mm_unpacklo_epi64(odd, even), _mm_unpackhi_epi64(odd, even)));
    };
    auto pairs = [&](int at) {  // pairs x and x + 1: input pixels x to x + 2
        const __m128i a0 = load(r.a + at * 4), a1 = load(r.a + at * 4 + 4);
        const __m128i b0 = load(r.b + at * 4), b1 = load(r.b + at * 4 + 4);
        const __m128i s0 = _mm_add_epi16(a0, b0), s1 = _mm_add_epi16(a1, b1);
        if (r.upper)
            row(_mm_add_epi16(s0, _mm_add_epi16(a0, a0)), _mm_add_epi16(s1, _mm_add_epi16(a1, a1)),
                r.upper + 2 * at + 1);
        if (r.lower)
            row(_mm_add_epi16(s0, _mm_add_epi16(b0, b0)), _mm_add_epi16(s1, _mm_add_epi16(b1, b1)),
                r.lower + 2 * at + 1);
    };
    for (; x + 2 <= x1; x += 2) pairs(x);  // pairs x and x + 1: input pixels x to x + 2
    // The last pair again with the one before it, when there is one: the same pixels
    // written twice, no pair left over.
    if (x < x1 && x1 - x0 >= 2) {
        pairs(x1 - 2);
        x = x1;
    }
    return x;
}
#endif

#ifdef MA_SCALE_AVX2
#define MA_AVX2 __attribute__((target("avx2")))
MA_AVX2 inline __m256i loadWide(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
MA_AVX2 inline __m256i twice(__m256i v) {
    return _mm256_add_epi16(v, v);
}
// One output row's eight pixels from the vertical sums of input pixels x to x + 3 (v0) and
// x + 1 to x + 4 (v1).
MA_AVX2 inline void storeWideRow(__m256i v0, __m256i v1, uint32_t* out) {
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(v0, v1), _mm256_set1_epi16(8));
    const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(t, twice(v0)), 4);
    const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(t, twice(v1)), 4);
    // Within each 128-bit half: pixels (odd, even) of a pair, then of the next.
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_packus_epi16(_mm256_unpacklo_epi64(odd, even), _mm256_unpackhi_epi64(odd, even)));
}
// Pairs x to x + 3 (input pixels x to x + 4), eight output pixels a row.
MA_AVX2 inline void wideGroup(const TwiceRows& r, int x) {
    const __m256i a0 = loadWide(r.a + x * 4), a1 = loadWide(r.a + x * 4 + 4);
    const __m256i b0 = loadWide(r.b + x * 4), b1 = loadWide(r.b + x * 4 + 4);
    const __m256i s0 = _mm256_add_epi16(a0, b0), s1 = _mm256_add_epi16(a1, b1);
    if (r.upper)
        storeWideRow(_mm256_add_epi16(s0, twice(a0)), _mm256_add_epi16(s1, twice(a1)),
                     r.upper + 2 * x + 1);
    if (r.lower)
        storeWideRow(_mm256_add_epi16(s0, twice(b0)), _mm256_add_epi16(s1, twice(b1)),
                     r.lower + 2 * x + 1);
}
// As twiceSse2, four pairs at a time, on a CPU with AVX2.
MA_AVX2 int twiceAvx2(const TwiceRows& r, int x, int x1) {
    const int x0 = x;
    for (; x + 4 <= x1; x += 4) wideGroup(r, x);
    if (x < x1 && x1 - x0 >= 4) {  // the last pairs again with those before them
        wideGroup(r, x1 - 4);
        x = x1;
    }
    return x;
}
#undef MA_AVX2
#endif

std::atomic<int> vectorLimit{32};

bool avx2Usable() {
#ifdef MA_SCALE_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Output columns [c0, c1) of the rows `r` writes: a lone column at either end where the
// range starts or stops within a pair (or at an edge), whole pairs between them.
void twiceRows(const TwiceRows& r, int c0, int c1) {
    auto lone = [&](int col) {
        if (r.upper) r.upper[col] = twiceColumn(r, 3, col);
        if (r.lower) r.lower[col] = twiceColumn(r, 1, col);
    };
    if (c0 < c1 && c0 % 2 == 0) lone(c0++);
    // Whole pairs x: columns 2x + 1 and 2x + 2 both in range, x + 1 an input pixel.
    const int x0 = (c0 - 1) / 2, x1 = std::max(x0, std::min((c1 - 1) / 2, r.inW - 1));
    int x = x0;
    const int limit = vectorLimit.load(std::memory_order_relaxed);
#ifdef MA_SCALE_AVX2
    if (limit >= 32 && avx2Usable()) x = twiceAvx2(r, x, x1);
#endif
#ifdef MA_SCALE_SSE2
    if (limit >= 16) x = twiceSse2(r, x, x1);
#endif
    (void)limit;
    twicePairs(r, x, x1);
    for (int col = std::max(c0, 2 * x1 + 1); col < c1; ++col) lone(col);
}

// Output rows [y0, y1), columns [c0, c1), twice the size, smooth.
void twiceSmoothRows(const Job& j, int y0, int y1, int c0, int c1) {
    auto inRow = [&](int y) {
        return reinterpret_cast<const uint8_t*>(j.in.pixels + static_cast<size_t>(y) * j.in.pitch);
    };
    auto outRow = [&](int y) { return j.out.pixels + static_cast<size_t>(y) * j.out.pitch; };
    for (int y = y0; y < y1;) {
        TwiceRows r{nullptr, nullptr, j.in.w, nullptr, nullptr};
        if (y % 2 == 1) {  // the upper row of input rows (y - 1) / 2 and the next
            const int a = (y - 1) / 2;
            r.a = inRow(a);
            r.b = inRow(std::min(a + 1, j.in.h - 1));
            r.upper = outRow(y);
            if (y + 1 < y1) r.lower = outRow(y + 1);
            y += 2;
        } else {  // the first row holds the edge; any other even row is a lower one
            const int b = y / 2;
            r.a = inRow(std::max(b - 1, 0));
            r.b = inRow(b);
            r.lower = outRow(y);
            y += 1;
        }
        twiceRows(r, c0, c1);
    }
}

// Any factor: the same weights, one output pixel at a time.
void horizontalAny(const uint16_t* t, uint32_t* dst, int c0, int c1, int factor, int inW) {
    const uint16_t* row = t + 4;
    const int full = 2 * factor, half = 2 * factor * factor, whole = 4 * factor * factor;
    for (int x = c0; x < c1; ++x) {
        const Tap tap = tapOf(x, factor, inW);
        const uint16_t* p = row + tap.own * 4;
        const uint16_t* q = row + tap.other * 4;
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c)
            v |= static_cast<uint32_t>(((full - tap.weight) * p[c] + tap.weight * q[c] + half) /
                                       whole)
                 << (c * 8);
        dst[x] = v;
    }
}

void smoothRows(const Job& j, int y0, int y1, int c0, int c1) {
    if (j.factor == 2) {
        twiceSmoothRows(j, y0, y1, c0, c1);
        return;
    }
    thread_local std::vector<uint16_t> t;
    t.resize(static_cast<size_t>(j.in.w + 2) * 4);
    for (int y = y0; y < y1; ++y) {
        const Tap tap = tapOf(y, j.factor, j.in.h);
        const auto* own = reinterpret_cast<const uint8_t*>(
            j.in.pixels + static_cast<size_t>(tap.own) * j.in.pitch);
        const auto* other = reinterpret_cast<const uint8_t*>(
            j.in.pixels + static_cast<size_t>(tap.other) * j.in.pitch);
        blendRows(own, other, tap.weight, j.factor, j.in.w, t.data());
        horizontalAny(t.data(), j.out.pixels + static_cast<size_t>(y) * j.out.pitch, c0, c1,
                      j.factor, j.in.w);
    }
}

void scaleRect(const Job& j, PixelRect r) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, j.out.w);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, j.out.h);
    if (x0 >= x1 || y0 >= y1) return;
    if (j.filter == ScaleFilter::Nearest)
        nearestRows(j, y0, y1, x0, x1);
    else
        smoothRows(j, y0, y1, x0, x1);
}

void scaleBand(void* context, int index) {
    const Job& j = *static_cast<const Job*>(context);
    if (j.areas)
        scaleRect(j, j.areas[index]);
    else
        scaleRect(j, {0, index * j.rowsPerBand, j.out.w, j.rowsPerBand});
}

bool fits(PixelImage in, PixelImage out, int factor) {
    return factor >= 1 && factor <= 8 && in.w > 0 && in.h > 0 && out.w > 0 && out.h > 0 &&
           out.w <= in.w * factor && out.h <= in.h * factor;
}

}  // namespace

int limitScaleUpVectors(int bytes) {
    return vectorLimit.exchange(bytes);
}

void scaleUp(BandPool& pool, PixelImage in, PixelImage out, int factor, ScaleFilter filter) {
    if (!fits(in, out, factor)) return;
    // Bands of whole input rows' worth, a few per thread (one held up by the machine holds
    // up no others for long).
    const int bands = std::clamp(pool.threads() * 3, 1, std::max(1, out.h / 16));
    Job job{in, out, factor, filter, (out.h + bands - 1) / bands, nullptr};
    pool.run(bands, &scaleBand, &job);
}

void scaleUpAreas(BandPool& pool, PixelImage in, PixelImage out, int factor, ScaleFilter filter,
                  const std::vector<PixelRect>& areas) {
    if (!fits(in, out, factor)) return;
    constexpr size_t kMostPieces = 0xffff;  // the pool's limit for one job
    for (size_t from = 0; from < areas.size(); from += kMostPieces) {
        Job job{in, out, factor, filter, 0, areas.data() + from};
        pool.run(static_cast<int>(std::min(areas.size() - from, kMostPieces)), &scaleBand, &job);
    }
}

// The painted frame --------------------------------------------------------------------------

ScaledFrame::ScaledFrame(int factor, int width, int height, uint32_t format)
    : factor_(std::clamp(factor, 1, 8)), width_(width), height_(height), format_(format) {
    SDL_Init(0);
    const int w = (width + factor_ - 1) / factor_, h = (height + factor_ - 1) / factor_;
    small_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, format);
    if (!small_ || small_->format->BytesPerPixel != 4) {
        error_ = std::string("The picture to paint could not be made: ") + SDL_GetError();
        return;
    }
    sdl_ = SDL_CreateSoftwareRenderer(small_);
    if (!sdl_) {
        error_ = std::string("The software renderer could not start: ") + SDL_GetError();
        return;
    }
    renderer_ = std::make_unique<Renderer>(sdl_, format);
    renderer_->setTargetSurface(small_);
}

ScaledFrame::~ScaledFrame() {
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (small_) SDL_FreeSurface(small_);
}

bool ScaledFrame::serves(int factor, int width, int height, uint32_t format) const {
    return error_.empty() && factor == factor_ && width == width_ && height == height_ &&
           format == format_;
}

void ScaledFrame::draw(const World& world, const Camera& camera, Vec2 shake) {
    if (!renderer_) return;
    renderer_->drawFrame(world, camera, small_->w, small_->h, shake);
    SDL_RenderPresent(sdl_);  // what SDL itself still holds lands on the surface
}

namespace {

// The tiles of the painted frame that changes are tracked in: a row of 16 pixels is one
// cache line, and 8 rows keep the areas of a frame where a few things move small.
constexpr int kTileW = 16, kTileH = 8;

// Whether the `n` pixels at a and b differ.
bool differ(const uint32_t* a, const uint32_t* b, int n) {
#ifdef MA_SCALE_SSE2
    if (n == kTileW) {
        __m128i d = _mm_setzero_si128();
        for (int i = 0; i < kTileW; i += 4)
            d = _mm_or_si128(
                d, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) != 0xffff;
    }
#endif
    return std::memcmp(a, b, static_cast<size_t>(n) * 4) != 0;
}

}  // namespace

void ScaledFrame::findChanges() {
    const int w = small_->w, h = small_->h, pitch = small_->pitch / 4;
    const int tilesX = (w + kTileW - 1) / kTileW, tilesY = (h + kTileH - 1) / kTileH;
    need_.assign(static_cast<size_t>(tilesX) * tilesY, 0);
    const auto* now = static_cast<const uint32_t*>(small_->pixels);
    // A target pixel samples its own painted pixel and the neighbours on either side, so a
    // changed pixel on a tile's edge row or column also needs the tile beside it.
    auto mark = [&](int ty0, int ty1, int tx0, int tx1) {
        for (int ty = std::max(ty0, 0); ty <= std::min(ty1, tilesY - 1); ++ty)
            for (int tx = std::max(tx0, 0); tx <= std::min(tx1, tilesX - 1); ++tx)
                need_[static_cast<size_t>(ty) * tilesX + tx] = 1;
    };
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = now + static_cast<size_t>(y) * pitch;
        uint32_t* kept = before_.data() + static_cast<size_t>(y) * w;
        if (std::memcmp(row, kept, static_cast<size_t>(w) * 4) == 0) continue;
        const int ty = y / kTileH;
        const int ty0 = y % kTileH == 0 ? ty - 1 : ty, ty1 = y % kTileH == kTileH - 1 ? ty + 1 : ty;
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = tx * kTileW, n = std::min(kTileW, w - x0);
            if (!differ(row + x0, kept + x0, n)) continue;
            mark(ty0, ty1, row[x0] != kept[x0] ? tx - 1 : tx,
                 row[x0 + n - 1] != kept[x0 + n - 1] ? tx + 1 : tx);
            std::memcpy(kept + x0, row + x0, static_cast<size_t>(n) * 4);
        }
    }
}

void ScaledFrame::collectAreas() {
    const int tilesX = (small_->w + kTileW - 1) / kTileW;
    const int tilesY = static_cast<int>(need_.size()) / std::max(tilesX, 1);
    const int tw = kTileW * factor_, th = kTileH * factor_;
    areas_.clear();
    written_.clear();
    size_t rowStart = 0;  // the written parts of the tile row above begin here
    for (int ty = 0; ty < tilesY; ++ty) {
        const size_t above = rowStart, aboveEnd = written_.size();
        rowStart = written_.size();
        const uint8_t* row = need_.data() + static_cast<size_t>(ty) * tilesX;
        for (int tx = 0; tx < tilesX;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            const int from = tx;
            while (tx < tilesX && row[tx]) ++tx;
            const int x = from * tw, y = ty * th;
            const int w = std::min(tx * tw, width_) - x, h = std::min(y + th, height_) - y;
            if (w <= 0 || h <= 0) continue;
            // Scaled a column wider on either side: the kernels then start and end on
            // whole pairs of target pixels. The columns added belong to unchanged tiles,
            // which get the pixels they already have.
            const int ax = std::max(x - 1, 0);
            areas_.push_back({ax, y, std::min(x + w + 1, width_) - ax, h});
            // Shown as few rectangles as it can: a part right below one of the same columns
            // lengthens it.
            bool joined = false;
            for (size_t i = above; i < aboveEnd && !joined; ++i) {
                SDL_Rect& r = written_[i];
                if (r.x == x && r.w == w && r.y + r.h == y) {
                    r.h += h;
                    written_.push_back(r);  // carried on to the next tile row
                    written_[i].w = 0;      // and left out here
                    joined = true;
                }
            }
            if (!joined) written_.push_back({x, y, w, h});
        }
    }
    written_.erase(std::remove_if(written_.begin(), written_.end(),
                                  [](const SDL_Rect& r) { return r.w == 0; }),
                   written_.end());
}

bool ScaledFrame::scaleOnto(SDL_Surface* target, ScaleFilter filter) {
    if (!renderer_ || !target || target->w != width_ || target->h != height_ ||
        target->format->format != format_)
        return false;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    BandPool* pool = renderer_->drawingPool();
    BandPool alone(1);
    const PixelImage in{static_cast<uint32_t*>(small_->pixels), small_->w, small_->h,
                        small_->pitch / 4};
    const PixelImage out{static_cast<uint32_t*>(target->pixels), target->w, target->h,
                         target->pitch / 4};
    const bool known =
        target == lastTarget_ && target->pixels == lastPixels_ && filter == lastFilter_;
    if (known) {
        findChanges();
        collectAreas();
        scaleUpAreas(pool ? *pool : alone, in, out, factor_, filter, areas_);
    } else {
        scaleUp(pool ? *pool : alone, in, out, factor_, filter);
        before_.resize(static_cast<size_t>(in.w) * in.h);
        for (int y = 0; y < in.h; ++y)
            std::memcpy(before_.data() + static_cast<size_t>(y) * in.w,
                        in.pixels + static_cast<size_t>(y) * in.pitch,
                        static_cast<size_t>(in.w) * 4);
        written_.assign(1, SDL_Rect{0, 0, width_, height_});
        lastTarget_ = target;
        lastPixels_ = target->pixels;
        lastFilter_ = filter;
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return true;
}

}  // namespace ma::render
