// What the game does with its pictures at start: reads and decodes every picture file of the
// data folder (what the game does now, one picture per frame after the first), beside
// painting the same pictures by code in the same run (what it did before they were files),
// for the whole set and for the largest picture alone (the longest a frame can be held up by
// one picture).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/render/art_files.h"
#include "core/data_files.h"
#include "make_assets/assets.h"

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = ma::assets::pictureNames();
    return n;
}

void BM_LoadEveryPictureFile(benchmark::State& state) {
    ma::render::ArtFiles art(ma::data_files::path("art"));
    for (auto _ : state)
        for (const std::string& name : names()) benchmark::DoNotOptimize(art.load(name));
    state.counters["pictures"] = static_cast<double>(names().size());
}
BENCHMARK(BM_LoadEveryPictureFile)->Unit(benchmark::kMillisecond);

void BM_PaintEveryPicture(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& name : names())
            benchmark::DoNotOptimize(ma::assets::paintPicture(name));
    state.counters["pictures"] = static_cast<double>(names().size());
}
BENCHMARK(BM_PaintEveryPicture)->Unit(benchmark::kMillisecond);

// The PVP result's shine: 512 × 512, the largest picture.
void BM_LoadTheLargestPictureFile(benchmark::State& state) {
    ma::render::ArtFiles art(ma::data_files::path("art"));
    for (auto _ : state) benchmark::DoNotOptimize(art.load("fx:rays"));
}
BENCHMARK(BM_LoadTheLargestPictureFile)->Unit(benchmark::kMillisecond);

void BM_PaintTheLargestPicture(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ma::assets::paintPicture("fx:rays"));
}
BENCHMARK(BM_PaintTheLargestPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
