// Parts: node properties a sequence moves by itself. They must move exactly as the node
// tweens they stand for, to the bit, in every place a sequence can put them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boot/log_capture.h"
#include "engine/engine.h"
#include "engine/tween.h"

namespace ma {
namespace {

using testing_support::logged;
using testing_support::QuietLog;

/// Everything a tween can write, compared to the bit.
void expectSameNode(const Node& a, const Node& b) {
    // These are EXPECT checks, not ASSERT, so one call reports each property that differs instead
    // of stopping at the first. The caller looks at HasFailure afterwards to decide whether to go
    // on.
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.fill, b.fill);
}

// Both nodes of a comparison come from here, so they begin equal. The two alphas differ (0.6 and
// 0.35), so a fade with text has to start each from its own value. The rotation x of 350 makes the
// way to 10 depend on the mode: 20 degrees up the short way, 340 degrees down in full.
Node::Ptr startNode(bool withText) {
    auto n = Node::create("n");
    n->position = {0.3f, -1.7f, 2.9f};
    n->rotation = {350, -170, 10};
    n->scale = {0.2f, 0.7f, 1};
    n->color = {0.9f, 0.1f, 0.3f, 0.6f};
    n->textColor = {0.2f, 0.4f, 0.8f, 0.35f};
    n->size = {120, 33};
    n->fill = 0.15f;
    if (withText) n->setText("12K");
    return n;
}

/// One property, as a node tween and as a part, towards one of two targets.
struct PropertyCase {
    const char* name;
    // Takes the manager because node tweens are created in one. The int selects the target: 0 for
    // the first, anything else for the second.
    std::function<TweenPtr(TweenManager&, const Node::Ptr&, int)> tween;
    // Needs no manager, since a part is made as a value and handed to a sequence. For the same
    // index it must name the same target and duration as the tween above, or the two nodes drift
    // apart.
    std::function<TweenPart(const Node::Ptr&, int)> part;
    // Gives both nodes text, which decides whether a fade moves the alpha of the text colour as
    // well.
    bool withText = false;
};

/// How the sequence around the property plays.
struct PlayCase {
    const char* name;
    // A count of -1 plays without end.
    int loops;
    LoopType type;
    // Used by the first of the two property items only; the second one is always InCubic.
    Ease ease;
    // Applied to both property items, but not to the move that runs beside them.
    bool relative;
};

// One T for both values means they must have the same type: 0.5f goes with 0.f, while 0.5f with 0
// would not compile.
template <class T>
T pick(int which, T a, T b) {
    return which == 0 ? a : b;
}

// Each entry lasts 0.4 s in both forms, and the timeline in the test below is counted from that.
// The second target differs from the first, so the second item has a real distance to cover from
// where the first one ended.
std::vector<PropertyCase> propertyCases() {
    using M = TweenManager;
    using P = TweenPart;
    using N = const Node::Ptr&;
    return {
        {"move",
         [](M& m, N n, int w) {
             return m.move(n, pick(w, Vec3{1, 2, 3}, Vec3{-4, 0.5f, 7}), 0.4f);
         },
         [](N n, int w) {
             return P::move(n, pick(w, Vec3{1, 2, 3}, Vec3{-4, 0.5f, 7}), 0.4f);
         }},
        {"moveX", [](M& m, N n, int w) { return m.moveX(n, pick(w, 1.9f, -0.3f), 0.4f); },
         [](N n, int w) { return P::moveX(n, pick(w, 1.9f, -0.3f), 0.4f); }},
        {"moveY", [](M& m, N n, int w) { return m.moveY(n, pick(w, 1.9f, -0.3f), 0.4f); },
         [](N n, int w) { return P::moveY(n, pick(w, 1.9f, -0.3f), 0.4f); }},
        {"moveZ", [](M& m, N n, int w) { return m.moveZ(n, pick(w, 1.9f, -0.3f), 0.4f); },
         [](N n, int w) { return P::moveZ(n, pick(w, 1.9f, -0.3f), 0.4f); }},
        {"rotate the short way",
         [](M& m, N n, int w) {
             // For z the second target is 400, reached from -20: a difference of 420, which is 60
             // the short way and the whole 420 in full mode.
             return m.rotate(n, pick(w, Vec3{10, 170, -20}, Vec3{-90, 0, 400}), 0.4f);
         },
         [](N n, int w) {
             return P::rotate(n, pick(w, Vec3{10, 170, -20}, Vec3{-90, 0, 400}), 0.4f);
         }},
        {"rotate in full",
         [](M& m, N n, int w) {
             return m.rotate(n, pick(w, Vec3{10, 170, -20}, Vec3{-90, 0, 400}), 0.4f,
                             RotateMode::Full);
         },
         [](N n, int w) {
             return P::rotate(n, pick(w, Vec3{10, 170, -20}, Vec3{-90, 0, 400}), 0.4f,
                              RotateMode::Full);
         }},
        {"scale",
         [](M& m, N n, int w) {
             return m.scale(n, pick(w, Vec3{1.7f, 1.7f, 1}, Vec3{0, 0.3f, 2}), 0.4f);
         },
         [](N n, int w) {
             return P::scale(n, pick(w, Vec3{1.7f, 1.7f, 1}, Vec3{0, 0.3f, 2}), 0.4f);
         }},
        {"uniform scale", [](M& m, N n, int w) { return m.scale(n, pick(w, 0.5f, 0.f), 0.4f); },
         [](N n, int w) { return P::scale(n, pick(w, 0.5f, 0.f), 0.4f); }},
        {"colour",
         [](M& m, N n, int w) {
             return m.color(n, pick(w, Color{0, 1, 0.5f, 1}, Color::clear()), 0.4f);
         },
         [](N n, int w) {
             return P::color(n, pick(w, Color{0, 1, 0.5f, 1}, Color::clear()), 0.4f);
         }},
        {"text colour",
         [](M& m, N n, int w) {
             return m.textColor(n, pick(w, Color{0, 1, 0.5f, 1}, Color::clear()), 0.4f);
         },
         [](N n, int w) {
             return P::textColor(n, pick(w, Color{0, 1, 0.5f, 1}, Color::clear()), 0.4f);
         },
         true},
        {"fade without text", [](M& m, N n, int w) { return m.fade(n, pick(w, 1.f, 0.1f), 0.4f); },
         [](N n, int w) { return P::fade(n, pick(w, 1.f, 0.1f), 0.4f); }},
        {"fade with text", [](M& m, N n, int w) { return m.fade(n, pick(w, 1.f, 0.1f), 0.4f); },
         [](N n, int w) { return P::fade(n, pick(w, 1.f, 0.1f), 0.4f); }, true},
        {"size",
         [](M& m, N n, int w) {
             return m.size(n, pick(w, Vec2{400, 69}, Vec2{3, 900}), 0.4f);
         },
         [](N n, int w) {
             return P::size(n, pick(w, Vec2{400, 69}, Vec2{3, 900}), 0.4f);
         }},
        {"fill", [](M& m, N n, int w) { return m.fill(n, pick(w, 1.f, 0.45f), 0.4f); },
         [](N n, int w) { return P::fill(n, pick(w, 1.f, 0.45f), 0.4f); }},
    };
}

// Runs each property through each way of playing, with one node driven by tweens and the other by
// parts under a single manager. One loop lasts 0.9 s: the first item at 0 to 0.4, the interval to
// 0.5, then the second item. The callbacks sit at 0 and 0.5.
TEST(TweenPart, MovesEveryPropertyExactlyAsItsNodeTweenWouldInTheSamePlace) {
    const PlayCase plays[] = {
        {"once", 1, LoopType::Restart, Ease::OutQuad, false},
        {"three restarts", 3, LoopType::Restart, Ease::Linear, false},
        {"yoyo", 4, LoopType::Yoyo, Ease::OutBack, false},
        {"endless", -1, LoopType::Restart, Ease::InOutSine, false},
        {"relative", 2, LoopType::Yoyo, Ease::OutBounce, true},
    };
    for (const auto& prop : propertyCases()) {
        for (const auto& play : plays) {
            SCOPED_TRACE(std::string(prop.name) + ", " + play.name);
            TweenManager m;
            auto a = startNode(prop.withText), b = startNode(prop.withText);
            std::vector<std::pair<char, float>> calls;
            // Callbacks read this by reference when they run, so they record the time of the frame
            // they ran in, not the time at which the sequence was built.
            float now = 0;
            // The same timeline twice: the property twice over (the second from where the
            // first left it), a joined move beside the first, an interval, and callbacks.
            auto build = [&](char who, const SequencePtr& s, auto first, auto second, auto beside) {
                // The letter is copied into the callback because the parameter is gone once build
                // returns; calls and now live as long as the loop body. The item parameters are
                // auto so that the same chain takes tween handles and parts alike.
                s->appendCallback([&calls, &now, who] { calls.emplace_back(who, now); })
                    ->append(first)
                    ->join(beside)
                    ->appendInterval(0.1f)
                    ->appendCallback([&calls, &now, who] { calls.emplace_back(who, now); })
                    ->append(second)
                    ->setLoops(play.loops, play.type);
            };
            auto withTween = m.sequence();
            auto t0 = prop.tween(m, a, 0)->setEase(play.ease)->setRelative(play.relative);
            auto t1 = prop.tween(m, a, 1)->setEase(Ease::InCubic)->setRelative(play.relative);
            // This moves z during the first 0.25 s. In the "move" and "moveZ" cases the first item
            // writes z as well, so those cases also need both sequences to apply overlapping items
            // in the same order.
            build('t', withTween, t0, t1, m.moveZ(a, -3, 0.25f)->setEase(Ease::Linear));
            auto withParts = m.sequence();
            build('p', withParts, prop.part(b, 0).setEase(play.ease).setRelative(play.relative),
                  prop.part(b, 1).setEase(Ease::InCubic).setRelative(play.relative),
                  TweenPart::moveZ(b, -3, 0.25f).setEase(Ease::Linear));
            EXPECT_EQ(withParts->loopDuration(), withTween->loopDuration());
            EXPECT_EQ(withParts->itemCount(), withTween->itemCount());
            // The frames add up to about 2.8 s: 19 of 0.05 s and 111 of 1/60 s. That finishes
            // three restarts (2.7 s), while the four yoyo loops (3.6 s) are still in their last,
            // backward loop.
            for (int frame = 0; frame < 130; ++frame) {
                const float dt = frame % 7 == 3 ? 0.05f : 1.f / 60;  // uneven frames too
                // Advanced before the step, so a callback sees the time at the end of its frame.
                // Both sequences run in the same step, which is why their recorded times can be
                // compared exactly.
                now += dt;
                m.step(dt);
                expectSameNode(*a, *b);
                ASSERT_EQ(withParts->isActive(), withTween->isActive()) << "frame " << frame;
                // Leaves the whole test at the first frame that differs, since later frames would
                // mostly repeat the same difference.
                if (HasFailure()) return;
            }
            std::vector<float> tweenCalls, partCalls;
            // Splits the shared list by letter and keeps the order within each half.
            for (auto& [who, at] : calls) (who == 't' ? tweenCalls : partCalls).push_back(at);
            EXPECT_EQ(partCalls, tweenCalls) << "the callbacks run at the same frames";
            // Two empty lists would also be equal. Even the case that plays once has to run both
            // of its callbacks.
            EXPECT_GE(partCalls.size(), 2u);
        }
    }
}

// The first pair runs from 0 to 0.5. In the second pair the scale ends at 0.8 and the joined move
// at 1.0, so the length of the loop comes from the joined item and not from the appended one.
TEST(TweenPart, KillWithCompleteAndTheTimeOfTheSequenceTreatPartsAsTweens) {
    TweenManager m;
    auto a = startNode(true), b = startNode(true);
    auto withTween = m.sequence();
    withTween->append(m.scale(a, 0.5f, 0.5f))->join(m.moveY(a, 1.8f, 0.5f));
    withTween->append(m.scale(a, 0.f, 0.3f))->join(m.move(a, {1.5f, -0.2f, 0}, 0.5f));
    auto withParts = m.sequence();
    withParts->append(TweenPart::scale(b, 0.5f, 0.5f))->join(TweenPart::moveY(b, 1.8f, 0.5f));
    withParts->append(TweenPart::scale(b, 0.f, 0.3f))
        ->join(TweenPart::move(b, {1.5f, -0.2f, 0}, 0.5f));
    EXPECT_EQ(withParts->loopDuration(), 1.f) << "the last part ends at 0.5 + 0.5";
    // Stops inside the first pair, so the kill below has to finish two running items and also two
    // that have not begun.
    m.step(0.3f);
    expectSameNode(*a, *b);
    withTween->kill(true);
    withParts->kill(true);
    expectSameNode(*a, *b);
    // Fixed values on top of the comparison: two nodes that were both left halfway would still
    // match each other.
    EXPECT_EQ(b->scale, (Vec3{0, 0, 0}));
    EXPECT_EQ(b->position, (Vec3{1.5f, -0.2f, 0}));
    EXPECT_TRUE(withParts->isComplete());
}

// The first part ends at 0.5, where both callbacks sit, and the second part would start there too.
// The kill therefore has to take effect between items due at the same moment, not just from the
// next frame on.
TEST(TweenPart, ACallbackThatKillsAFlatSequenceStopsItsLaterParts) {
    TweenManager m;
    auto n = Node::create("n");
    SequencePtr s = m.sequence();
    bool late = false;
    // The callback holds a reference to the local handle, so s has to outlive the steps below; it
    // also adds no owning handle to the sequence itself.
    s->append(TweenPart::moveX(n, 1, 0.5f).setEase(Ease::Linear))
        ->appendCallback([&] { s->kill(); })
        ->appendCallback([&] { late = true; })
        ->append(TweenPart::moveY(n, 1, 0.5f));
    for (int i = 0; i < 8; ++i) m.step(0.25f);
    EXPECT_EQ(n->position.x, 1) << "the part before the callback reached its end";
    EXPECT_EQ(n->position.y, 0) << "the part after it never ran";
    EXPECT_FALSE(late);
    EXPECT_FALSE(s->isActive());
    EXPECT_EQ(m.activeCount(), 0u);
}

// Two sequences move the same node on different axes, and only one has the node as its owner. The
// engine's tick steps the manager that tweens() returns, so no manager is stepped by hand here.
TEST(TweenPart, ANodeDestroyedWhileItsPartsPlayIsLeftAloneAndItsSequenceDropped) {
    Engine eng;
    auto label = eng.world().spawn(Node::create("label"));
    auto other = eng.world().spawn(Node::create("other"));
    auto owned = tweens().sequence();
    // The owner is what ties the life of this sequence to the label; the shared one below sets
    // none and has a second node to finish.
    owned->append(TweenPart::moveY(label, 4, 1).setEase(Ease::Linear))->setOwner(label);
    auto shared = tweens().sequence();
    shared->append(TweenPart::moveX(label, 4, 1).setEase(Ease::Linear))
        ->join(TweenPart::moveX(other, 4, 1).setEase(Ease::Linear));
    eng.tick(0.25f);
    // A quarter of the way to 4 on both axes, which shows that both sequences were writing to the
    // label before it was destroyed.
    EXPECT_EQ(label->position, (Vec3{1, 1, 0}));
    label->destroy();
    eng.tick(0.25f);  // the destruction lands at the end of this frame
    // Read after the tick, because the node still exists during that frame and may be moved once
    // more.
    const Vec3 left = label->position;
    // Four more ticks bring the total to 1.5 s, past the 1 s length of both sequences.
    for (int i = 0; i < 4; ++i) eng.tick(0.25f);
    EXPECT_TRUE(label->destroyed());
    EXPECT_EQ(label->position, left) << "nothing writes to a destroyed node";
    EXPECT_FALSE(owned->isActive()) << "a sequence owned by the node ends with it";
    EXPECT_TRUE(shared->isComplete()) << "a sequence owned by nobody plays on";
    EXPECT_EQ(other->position.x, 4);
}

TEST(TweenPart, PartsOfMissingNodesAndPartsAddedTooLateAreRefused) {
    QuietLog quiet;
    TweenManager m;
    auto n = Node::create("n");
    auto s = m.sequence();
    // The handle is null, so the error appears while the part is made and added, before any step.
    s->append(TweenPart::moveX(Node::Ptr{}, 1, 1));
    EXPECT_TRUE(logged("missing or destroyed node"));
    EXPECT_TRUE(logged("no node to move"));
    EXPECT_EQ(s->itemCount(), 0u);
    EXPECT_EQ(s->loopDuration(), 0.f) << "a refused part takes no time";
    // The bad time is caught when the part is created, without a sequence, and reads as 0 from
    // then on.
    auto bad = TweenPart::moveX(n, 1, -2);
    EXPECT_TRUE(logged("must be a finite number"));
    EXPECT_EQ(bad.duration(), 0.f);
    // The inserted part runs from 0.25 to 0.75 and so sets the length, since the appended one ends
    // at 0.5.
    s->append(TweenPart::moveX(n, 1, 0.5f))->insert(0.25f, TweenPart::moveY(n, 1, 0.5f));
    EXPECT_EQ(s->loopDuration(), 0.75f);
    // The first step starts the sequence, and from here on its timeline is closed to new items.
    m.step(0.25f);
    log::clearRecent();
    // A refused append still returns the sequence, so the join chained to it is reached and
    // refused as well. Count and length stay at 2 and 0.75.
    s->append(TweenPart::moveZ(n, 1, 1))->join(TweenPart::moveZ(n, 1, 1));
    EXPECT_TRUE(logged("already started"));
    EXPECT_EQ(s->itemCount(), 2u);
    EXPECT_EQ(s->loopDuration(), 0.75f);
}

}  // namespace
}  // namespace ma
