// Frame cost of the tween system with many animations running at once.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/node.h"
#include "engine/tween.h"

namespace {

void stepThousandEndlessTweens(benchmark::State& state) {
    ma::TweenManager tweens;
    std::vector<ma::Node::Ptr> nodes;
    for (int i = 0; i < 1000; ++i) {
        auto n = ma::Node::create("n");
        nodes.push_back(n);
        switch (i % 4) {
            case 0:
                tweens.scale(n, 1.2f, 0.5f)->setLoops(-1, ma::LoopType::Yoyo);
                break;
            case 1:
                tweens.move(n, {1, 2, 3}, 1)->setEase(ma::Ease::OutBack)->setLoops(-1);
                break;
            case 2:
                tweens.fade(n, 0, 0.7f)
                    ->setEase(ma::Ease::InOutSine)
                    ->setLoops(-1, ma::LoopType::Yoyo);
                break;
            default:
                tweens.rotate(n, {0, 0, 180}, 2)->setEase(ma::Ease::Linear)->setLoops(-1);
                break;
        }
    }
    for (auto _ : state) tweens.step(1.f / 60.f);
    benchmark::DoNotOptimize(nodes.front()->scale);
}
BENCHMARK(stepThousandEndlessTweens);

void stepThousandTweensInEndlessSequences(benchmark::State& state) {
    ma::TweenManager tweens;
    std::vector<ma::Node::Ptr> nodes;
    int calls = 0;
    for (int i = 0; i < 250; ++i) {
        auto n = ma::Node::create("n");
        nodes.push_back(n);
        auto s = tweens.sequence();
        s->appendCallback([&calls] { ++calls; })
            ->append(tweens.scale(n, 1.7f, 0.5f))
            ->join(tweens.moveY(n, 1.5f, 0.5f))
            ->append(tweens.scale(n, 1.5f, 0.5f))
            ->join(tweens.fade(n, 0.5f, 0.5f))
            ->appendInterval(0.25f)
            ->setLoops(-1);
    }
    for (auto _ : state) tweens.step(1.f / 60.f);
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(stepThousandTweensInEndlessSequences);

void createAndFinishThousandTweens(benchmark::State& state) {
    ma::TweenManager tweens;
    auto n = ma::Node::create("n");
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) tweens.moveX(n, 1, 0.1f);
        for (int f = 0; f < 7; ++f) tweens.step(1.f / 60.f);
    }
    benchmark::DoNotOptimize(n->position);
}
BENCHMARK(createAndFinishThousandTweens);

}  // namespace

BENCHMARK_MAIN();
