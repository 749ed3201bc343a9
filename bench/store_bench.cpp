// Cost of the key-value store's write path (one autocommit write per set, file-backed, WAL)
// and of its mirror reads, which the game does every frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/key_value_store.h"

namespace {

namespace fs = std::filesystem;

// A store file in a private temporary folder, removed when the benchmark ends.
class TempStore {
public:
    TempStore() : dir_(fs::temp_directory_path() / ("ma-store-bench-" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = std::make_unique<ma::KeyValueStore>((dir_ / "save.db").string());
    }
    ~TempStore() {
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ma::KeyValueStore& store() { return *store_; }

private:
    fs::path dir_;
    std::unique_ptr<ma::KeyValueStore> store_;
};

void fileSetInt(benchmark::State& state) {
    TempStore temp;
    int32_t value = 0;
    for (auto _ : state) temp.store().setInt("Level", ++value);
}
BENCHMARK(fileSetInt)->Unit(benchmark::kMicrosecond);

void fileSetString(benchmark::State& state) {
    TempStore temp;
    // A board save is a JSON text of a few hundred bytes.
    std::string text(static_cast<size_t>(state.range(0)), 'x');
    size_t i = 0;
    for (auto _ : state) {
        text[i % text.size()] = static_cast<char>('a' + i % 26);
        ++i;
        temp.store().setString("DataYourChar", text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(fileSetString)->Arg(16)->Arg(512)->Arg(16384)->Unit(benchmark::kMicrosecond);

void fileSetDoubleText(benchmark::State& state) {
    TempStore temp;
    double coins = 160;
    for (auto _ : state) temp.store().setDoubleText("Coin", coins += 1.15);
}
BENCHMARK(fileSetDoubleText)->Unit(benchmark::kMicrosecond);

void mirrorGetInt(benchmark::State& state) {
    TempStore temp;
    for (int i = 0; i < 200; ++i) temp.store().setInt("Key" + std::to_string(i), i);
    temp.store().setInt("Start", 1);
    const std::string key = "Start";
    for (auto _ : state) benchmark::DoNotOptimize(temp.store().getInt(key, 0));
}
BENCHMARK(mirrorGetInt);

void mirrorGetDoubleText(benchmark::State& state) {
    TempStore temp;
    temp.store().setDoubleText("Price0", 459.5);
    const std::string key = "Price0";
    for (auto _ : state) benchmark::DoNotOptimize(temp.store().getDoubleText(key, 160));
}
BENCHMARK(mirrorGetDoubleText);

void mirrorGetString(benchmark::State& state) {
    TempStore temp;
    temp.store().setString("CharUnlock", "m1s1m2s2m3");
    const std::string key = "CharUnlock";
    for (auto _ : state) benchmark::DoNotOptimize(temp.store().getString(key, ""));
}
BENCHMARK(mirrorGetString);

}  // namespace

BENCHMARK_MAIN();
