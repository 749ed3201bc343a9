// The software window's scale-up on its own: a 540 x 960 frame scaled up twice onto 1080 x
// 1920, bilinear and each pixel repeated, on one thread and on four (the band pool), beside
// the baseline of copying a finished 1080 x 1920 frame once with memcpy (the least any
// whole-frame pass costs, all of it memory traffic). The bilinear one also with its vector
// instructions limited (second argument, bytes: 32 AVX2 where the CPU has it, 16 SSE2, 0
// none), to show what each width gains. Run under `taskset` to pin the cores.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/render/band_pool.h"
#include "app/render/scale_up.h"

namespace {

std::vector<uint32_t> sampleFrame(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] =
                static_cast<uint32_t>((x * 7) ^ (y * 13)) * 0x01010101u | 0xff000000u;
    return p;
}

void BM_ScaleUp(benchmark::State& state, ma::render::ScaleFilter filter) {
    const int threads = static_cast<int>(state.range(0));
    const int before = ma::render::limitScaleUpVectors(static_cast<int>(state.range(1)));
    std::vector<uint32_t> small = sampleFrame(540, 960), big(static_cast<size_t>(1080) * 1920);
    ma::render::BandPool pool(threads);
    for (auto _ : state) {
        ma::render::scaleUp(pool, {small.data(), 540, 960, 540}, {big.data(), 1080, 1920, 1080}, 2,
                            filter);
        benchmark::DoNotOptimize(big.data());
        benchmark::ClobberMemory();
    }
    ma::render::limitScaleUpVectors(before);
}
BENCHMARK_CAPTURE(BM_ScaleUp, smooth, ma::render::ScaleFilter::Smooth)
    ->ArgNames({"threads", "vector_bytes"})
    ->Args({1, 32})
    ->Args({4, 32})
    ->Args({1, 16})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScaleUp, nearest, ma::render::ScaleFilter::Nearest)
    ->ArgNames({"threads", "vector_bytes"})
    ->Args({1, 32})
    ->Args({4, 32})
    ->Unit(benchmark::kMicrosecond);

void BM_CopyFullFrame(benchmark::State& state) {
    std::vector<uint32_t> from = sampleFrame(1080, 1920), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
