#include "app/render/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/render/band_pool.h"

namespace ma::render {
namespace {

constexpr int kAlphaShift = 24;  // pixels as 0xAARRGGBB
constexpr uint8_t kNoTint[4] = {255, 255, 255, 255};

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Opaque pixels of every sort of colour, from a seed.
std::vector<uint32_t> opaqueNoise(int w, int h, uint32_t seed) {
    std::vector<uint32_t> v(static_cast<size_t>(w) * h);
    uint32_t state = seed * 2654435761u + 7;
    for (auto& p : v) {
        state = state * 1664525u + 1013904223u;
        p = 0xff000000u | ((state ^ (state >> 13)) & 0xffffffu);
    }
    return v;
}

std::vector<uint32_t> run(BandPool& pool, const std::vector<uint32_t>& in, int iw, int ih, int ow,
                          int oh, const ResampleMap& map, const uint8_t tint[4] = kNoTint) {
    std::vector<uint32_t> out(static_cast<size_t>(ow) * oh, 0xdeadbeefu);
    resamplePixels(pool, in.data(), iw, ih, iw, {out.data(), ow, oh, ow}, map, kAlphaShift, tint);
    return out;
}

TEST(Resample, WholePixelMapsCopyMirrorAndTurnOpaquePicturesExactly) {
    BandPool pool(1);
    const int w = 7, h = 5;
    const auto in = opaqueNoise(w, h, 3);
    auto at = [&](int x, int y) { return in[static_cast<size_t>(y) * w + x]; };

    auto same = run(pool, in, w, h, w, h, {});
    EXPECT_EQ(same, in);

    // Mirrored: output column x reads input column w - 1 - x.
    auto mirrored = run(pool, in, w, h, w, h, {w - 0.5f, 0.5f, -1, 0, 0, 1});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(mirrored[y * w + x], at(w - 1 - x, y)) << x << "," << y;

    // A quarter turn: the output is h wide and w tall, output (x, y) reads input (y, h - 1 - x).
    auto turned = run(pool, in, w, h, h, w, {0.5f, h - 0.5f, 0, -1, 1, 0});
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) ASSERT_EQ(turned[y * h + x], at(y, h - 1 - x)) << x << "," << y;
}

TEST(Resample, ScalingInterpolatesBetweenPixelCentresAndFadesPastTheEdge) {
    BandPool pool(1);
    // Black then white, drawn twice as wide: samples at 0.25, 0.75, 1.25 and 1.75.
    const std::vector<uint32_t> in = {argb(255, 0, 0, 0), argb(255, 255, 255, 255)};
    auto out = run(pool, in, 2, 1, 4, 1, {0.25f, 0.5f, 0.5f, 0, 0, 1});
    struct Want {
        int alpha, grey;
    } want[4] = {{191, 0}, {255, 64}, {255, 191}, {191, 255}};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        // A quarter of a clear neighbour beyond each end: the edge softens, colour kept.
        EXPECT_NEAR(static_cast<int>(out[x] >> 24), want[x].alpha, 1);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((out[x] >> shift) & 0xff), want[x].grey, 1);
    }
    // Past the input entirely: clear, not left as it was.
    auto beyond = run(pool, in, 2, 1, 3, 1, {5.f, 0.5f, 1, 0, 0, 1});
    for (uint32_t p : beyond) EXPECT_EQ(p, 0u);
}

TEST(Resample, ClearNeighboursDoNotDarkenTranslucentColour) {
    BandPool pool(1);
    // Orange at half alpha beside clear black: halfway between them the colour stays orange
    // (premultiplied sampling), only the alpha falls.
    const std::vector<uint32_t> in = {argb(128, 240, 120, 0), 0u};
    auto out = run(pool, in, 2, 1, 1, 1, {1.0f, 0.5f, 1, 0, 0, 1});
    EXPECT_NEAR(static_cast<int>(out[0] >> 24), 64, 1);
    EXPECT_NEAR(static_cast<int>((out[0] >> 16) & 0xff), 240, 3);
    EXPECT_NEAR(static_cast<int>((out[0] >> 8) & 0xff), 120, 3);
    EXPECT_EQ(out[0] & 0xff, 0u);
}

TEST(Resample, TintMultipliesEachByteAsSdlsModulationDoes) {
    BandPool pool(1);
    const std::vector<uint32_t> in(4, argb(255, 255, 200, 100));
    const uint8_t tint[4] = {128, 255, 51, 204};  // by byte: blue, green, red, alpha
    auto out = run(pool, in, 2, 2, 2, 2, {}, tint);
    for (uint32_t p : out) {
        EXPECT_NEAR(static_cast<int>(p >> 24), 204, 1);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xff), 51, 1);  // 255 * 0.2
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xff), 200, 1);  // untouched
        EXPECT_NEAR(static_cast<int>(p & 0xff), 50, 1);          // 100 * 0.5
    }
}

TEST(Resample, APictureKeptWithoutItsClearMarginSamplesAsTheWholeOne) {
    // A 40 x 30 picture clear but for a translucent-edged block at (9, 6), 17 x 13: kept as
    // that block alone, every part and map must give the very pixels of the whole picture,
    // the clear margin read as clear where a sample reaches beyond the block.
    const int w = 40, h = 30;
    const PixelRect block{9, 6, 17, 13};
    std::vector<uint32_t> whole(static_cast<size_t>(w) * h, 0u);
    const auto noise = opaqueNoise(block.w, block.h, 5);
    for (int y = 0; y < block.h; ++y)
        for (int x = 0; x < block.w; ++x) {
            uint32_t p = noise[static_cast<size_t>(y) * block.w + x];
            if (x == 0 || y == block.h - 1) p = (p & 0xffffffu) | 0x60000000u;
            whole[static_cast<size_t>(y + block.y) * w + x + block.x] = p;
        }
    BandPool pool(1);
    const PremultipliedImage full = premultiply(pool, whole.data(), w, h, w, kAlphaShift);
    PremultipliedImage kept =
        premultiply(pool, whole.data() + block.y * w + block.x, block.w, block.h, w, kAlphaShift);
    kept.x = block.x;
    kept.y = block.y;
    struct Case {
        const char* what;
        PixelRect part;
        ResampleMap map;
        int ow, oh;
    } cases[] = {
        {"the block itself, as it is", {9, 6, 17, 13}, {}, 17, 13},
        {"a part inside the block, enlarged and mirrored",
         {12, 8, 9, 7},
         {8.7f, 0.3f, -0.45f, 0, 0, 0.6f},
         20,
         12},
        {"the block turned, samples reaching past every edge",
         {9, 6, 17, 13},
         {-4.f, 3.f, 0.8f, -0.55f, 0.55f, 0.8f},
         30,
         30},
        {"a part starting left of and above the block",
         {3, 2, 20, 14},
         {0.5f, 0.5f, 1.3f, 0, 0, 1.1f},
         16,
         13},
        {"a part reaching past the block's right and bottom", {20, 15, 20, 15}, {}, 20, 15},
        {"a part wholly in the margin", {30, 22, 8, 6}, {}, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> a(static_cast<size_t>(c.ow) * c.oh, 0xdeadbeefu), b = a;
        resample(pool, full, c.part, {a.data(), c.ow, c.oh, c.ow}, c.map, kAlphaShift, kNoTint);
        resample(pool, kept, c.part, {b.data(), c.ow, c.oh, c.ow}, c.map, kAlphaShift, kNoTint);
        EXPECT_EQ(a, b);
    }
}

TEST(Resample, ThreadsShareTheRowsWithoutChangingThePicture) {
    // Large enough to be cut into many pieces, scaled and turned by an awkward angle, into
    // an output with a wider pitch than its width (the pitch must be kept).
    const int iw = 161, ih = 300, ow = 290, oh = 333, pitch = 297;
    std::vector<uint32_t> in = opaqueNoise(iw, ih, 11);
    for (size_t i = 0; i < in.size(); i += 3) in[i] &= 0x7fffffffu;  // some translucent
    const ResampleMap map{-3.f, 2.f, 0.6f, 0.17f, -0.2f, 0.85f};
    auto draw = [&](int threads) {
        BandPool pool(threads);
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * oh, 0x12345678u);
        resamplePixels(pool, in.data(), iw, ih, iw, {out.data(), ow, oh, pitch}, map, kAlphaShift,
                       kNoTint);
        return out;
    };
    auto one = draw(1), four = draw(4);
    EXPECT_EQ(one, four);
    // Only the output's own width of each row is written.
    for (int y = 0; y < oh; ++y)
        for (int x = ow; x < pitch; ++x) ASSERT_EQ(one[y * pitch + x], 0x12345678u);
    int drawn = 0;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) drawn += one[y * pitch + x] != 0;
    EXPECT_GT(drawn, ow * oh / 4) << "most of the output lies over the input";
}

}  // namespace
}  // namespace ma::render
