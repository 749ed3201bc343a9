#include "app/render/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MA_BLIT_SSE2 1
#endif

namespace ma::render {

namespace {

inline uint32_t blendPixel(uint32_t s, uint32_t d, int alphaShift) {
    uint32_t a = (s >> alphaShift) & 0xffu;
    if (a == 0) return d;
    if (a == 255) return s;
    // The alpha byte follows the colour rule with a source level of 255, which makes it
    // srcA + dstA * (1 - srcA).
    s |= 0xffu << alphaShift;
    uint32_t ia = 255 - a, out = 0;
    for (int c = 0; c < 32; c += 8) {
        uint32_t sc = (s >> c) & 0xffu, dc = (d >> c) & 0xffu;
        out |= (((sc * a) >> 8) + ((dc * ia) >> 8)) << c;
    }
    return out;
}

// The part of a `w` x `h` picture laid at (x, y) that falls inside both `clip` and `dst`,
// in destination pixels; empty when nothing does.
PixelRect visiblePart(int w, int h, const PixelImage& dst, int x, int y, PixelRect clip) {
    int x0 = std::max({x, clip.x, 0}), y0 = std::max({y, clip.y, 0});
    int x1 = std::min({x + w, clip.x + clip.w, dst.w}),
        y1 = std::min({y + h, clip.y + clip.h, dst.h});
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void blendRow(const uint32_t* src, uint32_t* dst, int n, int alphaShift) {
    int i = 0;
#ifdef MA_BLIT_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xffu << alphaShift));
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128i all255 = _mm_set1_epi16(255);
    const __m128i shift = _mm_cvtsi32_si128(alphaShift);
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i sa = _mm_and_si128(s, alphaMask);
        __m128i clear = _mm_cmpeq_epi32(sa, zero), opaque = _mm_cmpeq_epi32(sa, alphaMask);
        if (_mm_movemask_epi8(clear) == 0xffff) continue;  // the commonest: picture margins
        if (_mm_movemask_epi8(opaque) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i a = _mm_and_si128(_mm_srl_epi32(s, shift), byteMask);  // a per 32-bit lane
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));                    // a in both halves
        __m128i aLo = _mm_unpacklo_epi32(a, a), aHi = _mm_unpackhi_epi32(a, a);
        __m128i s1 = _mm_or_si128(s, alphaMask);
        __m128i sLo = _mm_unpacklo_epi8(s1, zero), sHi = _mm_unpackhi_epi8(s1, zero);
        __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
        __m128i xLo =
            _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, aLo), 8),
                          _mm_srli_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(all255, aLo)), 8));
        __m128i xHi =
            _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sHi, aHi), 8),
                          _mm_srli_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(all255, aHi)), 8));
        // Clear and opaque pixels among blended ones are kept and copied exactly.
        __m128i out = _mm_packus_epi16(xLo, xHi);
        out = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(clear, opaque), out),
                           _mm_or_si128(_mm_and_si128(opaque, s), _mm_and_si128(clear, d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < n; ++i) dst[i] = blendPixel(src[i], dst[i], alphaShift);
}

void blendImage(const uint32_t* src, int w, int h, int srcPitch, PixelImage dst, int x, int y,
                PixelRect clip, int alphaShift) {
    const PixelRect area = visiblePart(w, h, dst, x, y, clip);
    if (area.w <= 0 || area.h <= 0) return;
    const int x0 = area.x, y0 = area.y, x1 = area.x + area.w, y1 = area.y + area.h;
    for (int row = y0; row < y1; ++row)
        blendRow(src + static_cast<ptrdiff_t>(row - y) * srcPitch + (x0 - x),
                 dst.pixels + static_cast<ptrdiff_t>(row) * dst.pitch + x0, x1 - x0, alphaShift);
}

namespace {

// Scans for the first pixel at or after x (before end) whose alpha is, or is not, `value`
// (0 or the full mask): four at a time where SSE2 is there, as most stretches are long.
template <bool Equal>
int scanAlpha(const uint32_t* row, int x, int end, uint32_t mask, uint32_t value) {
#ifdef MA_BLIT_SSE2
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask)),
                  v = _mm_set1_epi32(static_cast<int>(value));
    for (; x + 4 <= end; x += 4) {
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), m);
        int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, v)));
        if (!Equal) hits ^= 0xf;
        if (hits) return x + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; x < end; ++x)
        if (((row[x] & mask) == value) == Equal) return x;
    return end;
}

}  // namespace

PixelRuns findRuns(const uint32_t* pixels, int w, int h, int alphaShift) {
    // Opaque stretches shorter than this stay in a blended run: a few pixels of copying are
    // not worth a run of their own.
    constexpr int kMinOpaque = 8;
    PixelRuns out;
    out.rowStart.reserve(static_cast<size_t>(h) + 1);
    const uint32_t mask = 0xffu << alphaShift;
    auto push = [&](int x, int n, bool opaque) {
        out.runs.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(n), opaque});
    };
    for (int y = 0; y < h; ++y) {
        out.rowStart.push_back(static_cast<uint32_t>(out.runs.size()));
        const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * w;
        for (int x = scanAlpha<false>(row, 0, w, mask, 0); x < w;
             x = scanAlpha<false>(row, x, w, mask, 0)) {
            // A stretch of pixels that are not clear, split into opaque and blended runs.
            const int end = scanAlpha<true>(row, x, w, mask, 0);
            int start = x;
            while (x < end) {
                x = scanAlpha<true>(row, x, end, mask, mask);
                if (x >= end) break;
                int o = scanAlpha<false>(row, x, end, mask, mask);
                if (o - x >= kMinOpaque) {
                    if (x > start) push(start, x - start, false);
                    push(x, o - x, true);
                    start = o;
                }
                x = o;
            }
            if (end > start) push(start, end - start, false);
            x = end;
        }
    }
    out.rowStart.push_back(static_cast<uint32_t>(out.runs.size()));
    return out;
}

void blendRuns(const uint32_t* src, int w, int h, const PixelRuns& runs, PixelImage dst, int x,
               int y, PixelRect clip, int alphaShift) {
    const PixelRect area = visiblePart(w, h, dst, x, y, clip);
    if (area.w <= 0 || area.h <= 0) return;
    const int x0 = area.x, y0 = area.y, x1 = area.x + area.w, y1 = area.y + area.h;
    for (int row = y0; row < y1; ++row) {
        int sy = row - y;
        const uint32_t* s = src + static_cast<ptrdiff_t>(sy) * w;
        uint32_t* d = dst.pixels + static_cast<ptrdiff_t>(row) * dst.pitch;
#ifdef MA_BLIT_SSE2
        // The pictures and the target are far bigger than the caches and the runs short:
        // the next row is asked for while this one is laid.
        if (row + 1 < y1 && runs.rowStart[sy + 1] < runs.rowStart[sy + 2]) {
            int nx = runs.runs[runs.rowStart[sy + 1]].x;
            _mm_prefetch(reinterpret_cast<const char*>(s + w + nx), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(d + dst.pitch + x + nx), _MM_HINT_T0);
        }
#endif
        for (uint32_t i = runs.rowStart[sy]; i < runs.rowStart[sy + 1]; ++i) {
            const PixelRuns::Run& r = runs.runs[i];
            int a = std::max(x + r.x, x0), b = std::min(x + r.x + r.n, x1);
            if (b <= a) continue;
            if (r.opaque)
                std::memcpy(d + a, s + (a - x), static_cast<size_t>(b - a) * 4);
            else
                blendRow(s + (a - x), d + a, b - a, alphaShift);
        }
    }
}

}  // namespace ma::render
