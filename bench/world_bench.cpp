// Frame cost of the engine's loop: the update walk, the scheduler and the registry.
//
// Each benchmark runs with an argument of 0 as its baseline in the same run: the same frame
// without the extra entries. A frame whose scheduler has nothing due, or whose registry
// loses behaviours, should cost about the same however many entries wait or stay.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"

namespace {

struct Ticker : ma::CloneableBehaviour<Ticker> {
    long ticks = 0;
    void update(float) override { ++ticks; }
};

struct Idle : ma::CloneableBehaviour<Idle> {};

ma::Routine waitLong() {
    co_await ma::waitSeconds(1e6f);
}

/// Sixteen updating behaviours, as in a battle, and `range(0)` routines and as many named
/// calls waiting far ahead (screens' timers, a daily reset).
void frameWithWaitingRoutinesAndCalls(benchmark::State& state) {
    ma::Engine eng;
    std::vector<std::shared_ptr<Ticker>> tickers;
    for (int i = 0; i < 16; ++i)
        tickers.push_back(eng.world().spawn(ma::Node::create("t"))->addBehaviour<Ticker>());
    auto holder = eng.world().spawn(ma::Node::create("h"))->addBehaviour<Idle>();
    for (int64_t i = 0; i < state.range(0); ++i) {
        holder->startRoutine(waitLong());
        holder->invoke("later", 1e6f, [] {});
    }
    for (auto _ : state) eng.tick(1.f / 60.f);
    benchmark::DoNotOptimize(tickers.front()->ticks);
}
BENCHMARK(frameWithWaitingRoutinesAndCalls)->Arg(0)->Arg(64)->Arg(512);

/// Sixteen updating behaviours among `range(0)` registered ones with nothing to update
/// (cells, screens, effects), and a shot made and destroyed every frame.
void frameWithALeaverAmongRegistered(benchmark::State& state) {
    ma::Engine eng;
    std::vector<std::shared_ptr<Ticker>> tickers;
    for (int i = 0; i < 16; ++i)
        tickers.push_back(eng.world().spawn(ma::Node::create("t"))->addBehaviour<Ticker>());
    // Under one node, as a board holds its cells: the scene root's own list stays short.
    auto board = eng.world().spawn(ma::Node::create("board"));
    for (int64_t i = 0; i < state.range(0); ++i)
        board->addChild(ma::Node::create("cell"))->addBehaviour<Idle>();
    eng.tick(1.f / 60.f);
    for (auto _ : state) {
        auto shot = eng.world().spawn(ma::Node::create("shot"));
        shot->addBehaviour<Ticker>();
        eng.tick(1.f / 60.f);
        shot->destroy();
    }
    benchmark::DoNotOptimize(tickers.front()->ticks);
}
BENCHMARK(frameWithALeaverAmongRegistered)->Arg(0)->Arg(256)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
