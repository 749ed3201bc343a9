// Frame cost of the tween system with many animations running at once.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/node.h"
#include "engine/tween.h"

namespace {

// Sets up 1000 nodes with one tween each before timing starts. All of them loop without end, so no
// iteration creates or retires a tween and each one measures a single 1/60 s frame under the same
// load.
void stepThousandEndlessTweens(benchmark::State& state) {
    ma::TweenManager tweens;
    std::vector<ma::Node::Ptr> nodes;
    for (int i = 0; i < 1000; ++i) {
        auto n = ma::Node::create("n");
        nodes.push_back(n);
        // The remainder splits the nodes evenly, 250 to each kind: i = 0, 4, ... 996 scale, i = 1,
        // 5, ... 997 move, and so on.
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

// The same timelines built from tweens (the baseline) and from parts, a sequence's flat form.
template <class Items>
void stepThousandItemsInEndlessSequences(benchmark::State& state, Items items) {
    ma::TweenManager tweens;
    std::vector<ma::Node::Ptr> nodes;
    int calls = 0;
    // 250 sequences of four items each make up the thousand, so an items callback has to add
    // exactly four for the benchmark names to hold.
    for (int i = 0; i < 250; ++i) {
        auto n = ma::Node::create("n");
        nodes.push_back(n);
        auto s = tweens.sequence();
        // Runs at the start of each cycle. It captures the counter by reference, so the counter
        // has to outlive every step below.
        s->appendCallback([&calls] { ++calls; });
        items(tweens, s, n);
        // The pause closes the cycle: two 0.5 s stages plus 0.25 s make 1.25 s, or 75 frames per
        // loop.
        s->appendInterval(0.25f)->setLoops(-1);
    }
    for (auto _ : state) tweens.step(1.f / 60.f);
    benchmark::DoNotOptimize(calls);
}

void stepThousandTweensInEndlessSequences(benchmark::State& state) {
    stepThousandItemsInEndlessSequences(
        state, [](ma::TweenManager& m, const ma::SequencePtr& s, const ma::Node::Ptr& n) {
            s->append(m.scale(n, 1.7f, 0.5f))
                ->join(m.moveY(n, 1.5f, 0.5f))
                ->append(m.scale(n, 1.5f, 0.5f))
                ->join(m.fade(n, 0.5f, 0.5f));
        });
}
BENCHMARK(stepThousandTweensInEndlessSequences);

void stepThousandPartsInEndlessSequences(benchmark::State& state) {
    using ma::TweenPart;
    stepThousandItemsInEndlessSequences(
        state, [](ma::TweenManager&, const ma::SequencePtr& s, const ma::Node::Ptr& n) {
            // Targets, durations and order must match the tween variant above, or the two timings
            // no longer compare the same timeline.
            s->append(TweenPart::scale(n, 1.7f, 0.5f))
                ->join(TweenPart::moveY(n, 1.5f, 0.5f))
                ->append(TweenPart::scale(n, 1.5f, 0.5f))
                ->join(TweenPart::fade(n, 0.5f, 0.5f));
        });
}
BENCHMARK(stepThousandPartsInEndlessSequences);

// A battle's damage numbers: 40 made a second, each rising, growing, shrinking aside and
// going after one second; as tweens (the baseline) and as parts.
template <class Make>
void damageNumbers(benchmark::State& state, Make make) {
    ma::TweenManager tweens;
    std::vector<ma::Node::Ptr> live;
    size_t frame = 0;
    for (auto _ : state) {
        // Frame 0 passes this test, so the list already holds a node when back() is read after the
        // loop.
        if (frame % 3 == 0) {
            auto n = ma::Node::create("dame");
            // Starting from zero makes the first scale item grow the number from nothing up to
            // 0.5.
            n->scale = {0, 0, 0};
            make(tweens, n);
            live.push_back(n);
            // With one node added every third frame, the node from frame 0 is dropped at frame 60,
            // when the 21st arrives. By then it has had 60 steps, the full second its sequence
            // lasts.
            if (live.size() > 20) live.erase(live.begin());
        }
        tweens.step(1.f / 60.f);
        ++frame;
    }
    benchmark::DoNotOptimize(live.back()->position);
}

void damageNumbersAsTweens(benchmark::State& state) {
    damageNumbers(state, [](ma::TweenManager& m, const ma::Node::Ptr& n) {
        // The rise and growth take 0.5 s. The shrink then ends at 0.8 s while the sideways move
        // runs on to 1.0 s, which sets the total length.
        m.sequence()
            ->append(m.scale(n, 0.5f, 0.5f))
            ->join(m.moveY(n, 1.8f, 0.5f))
            ->append(m.scale(n, 0.f, 0.3f))
            ->join(m.move(n, {0.5f, -0.2f, 0}, 0.5f))
            ->appendCallback([] {})
            ->setOwner(n);
    });
}
BENCHMARK(damageNumbersAsTweens);

void damageNumbersAsParts(benchmark::State& state) {
    using ma::TweenPart;
    damageNumbers(state, [](ma::TweenManager& m, const ma::Node::Ptr& n) {
        m.sequence()
            ->append(TweenPart::scale(n, 0.5f, 0.5f))
            ->join(TweenPart::moveY(n, 1.8f, 0.5f))
            ->append(TweenPart::scale(n, 0.f, 0.3f))
            ->join(TweenPart::move(n, {0.5f, -0.2f, 0}, 0.5f))
            ->appendCallback([] {})
            ->setOwner(n);
    });
}
BENCHMARK(damageNumbersAsParts);

// One iteration covers creating 1000 tweens on a single node and the seven frames that run them
// out, so the reported time is for the whole batch.
void createAndFinishThousandTweens(benchmark::State& state) {
    ma::TweenManager tweens;
    auto n = ma::Node::create("n");
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) tweens.moveX(n, 1, 0.1f);
        // Seven frames give about 0.117 s, past the 0.1 s duration. Six would land right on 0.1 s,
        // where float rounding could leave tweens alive to pile up over the iterations.
        for (int f = 0; f < 7; ++f) tweens.step(1.f / 60.f);
    }
    benchmark::DoNotOptimize(n->position);
}
BENCHMARK(createAndFinishThousandTweens);

}  // namespace

BENCHMARK_MAIN();
