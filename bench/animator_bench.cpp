// Animator costs a unit pays every frame: setting and reading its state parameters by name,
// and advancing the attack clip.
#include <benchmark/benchmark.h>

#include "engine/animator.h"

namespace {

using ma::Animator;

// What a fighting unit does each frame: the three state flags, then the state they select.
void unitParameters(benchmark::State& state) {
    Animator a;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        a.SetBool("IsIdle", false);
        a.SetBool("IsMove", flip);
        a.SetBool("IsAttack", !flip);
        benchmark::DoNotOptimize(a.GetBool("IsDeath"));
        benchmark::DoNotOptimize(a.currentState());
    }
}
BENCHMARK(unitParameters);

// A name outside the four state flags.
void otherParameter(benchmark::State& state) {
    Animator a;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        a.SetBool("Status", flip);
        benchmark::DoNotOptimize(a.GetBool("Status"));
    }
}
BENCHMARK(otherParameter);

void advanceAttackClip(benchmark::State& state) {
    Animator a;
    a.clips["attack"] = ma::AnimationClip{1.2f, true, {{0.6f, "SendDame"}}};
    int hits = 0;
    a.onEvent = [&hits](const std::string&) { ++hits; };
    a.SetBool("IsAttack", true);
    a.speed = 1.5f;
    for (auto _ : state) a.advance(1 / 60.f);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(advanceAttackClip);

}  // namespace

BENCHMARK_MAIN();
