#include "app/render/scale_up.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/render/renderer.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MA_SCALE_SSE2 1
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
    int rowsPerBand;
};

void nearestRows(const Job& j, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = j.in.pixels + static_cast<size_t>(y / j.factor) * j.in.pitch;
        uint32_t* dst = j.out.pixels + static_cast<size_t>(y) * j.out.pitch;
        if (y % j.factor != 0) {  // the same as the row above, when that is in this band
            if (y > y0) {
                std::memcpy(dst, dst - j.out.pitch, static_cast<size_t>(j.out.w) * 4);
                continue;
            }
        }
        if (j.factor == 2) {
            int x = 0;
            for (; x + 2 <= j.out.w; x += 2) dst[x] = dst[x + 1] = src[x / 2];
            if (x < j.out.w) dst[x] = src[x / 2];
            continue;
        }
        for (int x = 0; x < j.out.w; ++x) dst[x] = src[x / j.factor];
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

// The horizontal step for a factor of two: output pixel 2i takes 3 t[i] + t[i - 1], 2i + 1
// takes 3 t[i] + t[i + 1], over 16 with the rounding.
void horizontalTwice(const uint16_t* t, uint32_t* dst, int outW) {
    const uint16_t* row = t + 4;
    int x = 0;
#ifdef MA_SCALE_SSE2
    const __m128i eight = _mm_set1_epi16(8);
    for (; x + 4 <= outW; x += 4) {  // input pixels x / 2 and x / 2 + 1
        const uint16_t* p = row + (x / 2) * 4;
        __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        __m128i three = _mm_add_epi16(_mm_add_epi16(mid, mid), _mm_add_epi16(mid, eight));
        __m128i even = _mm_srli_epi16(_mm_add_epi16(three, left), 4);
        __m128i odd = _mm_srli_epi16(_mm_add_epi16(three, right), 4);
        __m128i first = _mm_unpacklo_epi64(even, odd), second = _mm_unpackhi_epi64(even, odd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(first, second));
    }
#endif
    for (; x < outW; ++x) {
        const uint16_t* p = row + (x / 2) * 4;
        const uint16_t* q = x % 2 ? p + 4 : p - 4;
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c)
            v |= static_cast<uint32_t>((3 * p[c] + q[c] + 8) >> 4) << (c * 8);
        dst[x] = v;
    }
}

// Any factor: the same weights, one output pixel at a time.
void horizontalAny(const uint16_t* t, uint32_t* dst, int outW, int factor, int inW) {
    const uint16_t* row = t + 4;
    const int full = 2 * factor, half = 2 * factor * factor, whole = 4 * factor * factor;
    for (int x = 0; x < outW; ++x) {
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

void smoothRows(const Job& j, int y0, int y1) {
    thread_local std::vector<uint16_t> t;
    t.resize(static_cast<size_t>(j.in.w + 2) * 4);
    for (int y = y0; y < y1; ++y) {
        const Tap tap = tapOf(y, j.factor, j.in.h);
        const auto* own = reinterpret_cast<const uint8_t*>(
            j.in.pixels + static_cast<size_t>(tap.own) * j.in.pitch);
        const auto* other = reinterpret_cast<const uint8_t*>(
            j.in.pixels + static_cast<size_t>(tap.other) * j.in.pitch);
        blendRows(own, other, tap.weight, j.factor, j.in.w, t.data());
        uint32_t* dst = j.out.pixels + static_cast<size_t>(y) * j.out.pitch;
        if (j.factor == 2)
            horizontalTwice(t.data(), dst, j.out.w);
        else
            horizontalAny(t.data(), dst, j.out.w, j.factor, j.in.w);
    }
}

void scaleBand(void* context, int index) {
    const Job& j = *static_cast<const Job*>(context);
    const int y0 = index * j.rowsPerBand, y1 = std::min(j.out.h, y0 + j.rowsPerBand);
    if (j.filter == ScaleFilter::Nearest)
        nearestRows(j, y0, y1);
    else
        smoothRows(j, y0, y1);
}

}  // namespace

void scaleUp(BandPool& pool, PixelImage in, PixelImage out, int factor, ScaleFilter filter) {
    if (factor < 1 || factor > 8 || in.w <= 0 || in.h <= 0 || out.w <= 0 || out.h <= 0 ||
        out.w > in.w * factor || out.h > in.h * factor)
        return;
    // Bands of whole input rows' worth, a few per thread (one held up by the machine holds
    // up no others for long).
    const int bands = std::clamp(pool.threads() * 3, 1, std::max(1, out.h / 16));
    Job job{in, out, factor, filter, (out.h + bands - 1) / bands};
    pool.run(bands, &scaleBand, &job);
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

bool ScaledFrame::scaleOnto(SDL_Surface* target, ScaleFilter filter) {
    if (!renderer_ || !target || target->w != width_ || target->h != height_ ||
        target->format->format != format_)
        return false;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    BandPool* pool = renderer_->drawingPool();
    BandPool alone(1);
    scaleUp(pool ? *pool : alone,
            {static_cast<uint32_t*>(small_->pixels), small_->w, small_->h, small_->pitch / 4},
            {static_cast<uint32_t*>(target->pixels), target->w, target->h, target->pitch / 4},
            factor_, filter);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    return true;
}

}  // namespace ma::render
