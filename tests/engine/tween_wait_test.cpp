// Animations that wait behind a hidden owner: they count the hidden frames' time without
// drawing, and once the owner shows they stand exactly (bit for bit) where drawing every
// frame would have put them. Each case plays the same frames on two copies of one scene, one
// with the animation waiting and one without, and compares the copies.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/tween.h"

namespace ma {
namespace {

/// Uneven frame lengths, as a loaded desktop loop or a stepped driver gives them.
float unevenStep(int i) {
    static const float steps[] = {1 / 60.f, 0.0171f, 0.0149f, 1 / 30.f, 0.0163f, 0.05f, 0.0007f};
    return steps[static_cast<size_t>(i) % std::size(steps)];
}

uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

/// One copy: a panel (what hides) holding the animated node.
struct Copy {
    TweenManager tweens;
    Node::Ptr panel = Node::create("Panel");
    Node::Ptr arrow = Node::create("Arrow");
    AnimationPtr anim;
    int calls = 0;  ///< callbacks run, for the cases that have one

    Copy() {
        panel->addChild(arrow);
        arrow->position = {-300, 12, 0};
    }
    void step(int frame) { tweens.step(unevenStep(frame)); }
};

struct WaitCase {
    const char* name;
    /// Starts the animation on a copy; `wait` asks it to wait while hidden.
    std::function<AnimationPtr(Copy&, bool wait)> start;
    int shownBefore;  ///< frames before the panel hides
    int hidden;       ///< frames hidden
    bool waits;       ///< the waiting copy is expected to stand still while hidden
};

AnimationPtr sweep(Copy& c, bool wait) {
    // The result popup's arrow: two linear legs, endless.
    auto s = c.tweens.sequence();
    s->append(TweenPart::moveX(c.arrow, 300, 0.85f).setEase(Ease::Linear))
        ->append(TweenPart::moveX(c.arrow, -300, 0.85f).setEase(Ease::Linear))
        ->setLoops(-1)
        ->setOwner(c.arrow)
        ->setWaitWhileHidden(wait);
    return s;
}

AnimationPtr pulse(Copy& c, bool wait) {
    return c.tweens.scale(c.arrow, {1.3f, 1.3f, 1}, 0.37f)
        ->setEase(Ease::OutBack)
        ->setLoops(-1, LoopType::Yoyo)
        ->setWaitWhileHidden(wait);
}

AnimationPtr sweepWithCallback(Copy& c, bool wait) {
    auto s = c.tweens.sequence();
    s->appendCallback([&c] { ++c.calls; })
        ->append(TweenPart::moveX(c.arrow, 300, 0.85f).setEase(Ease::Linear))
        ->setLoops(-1)
        ->setOwner(c.arrow)
        ->setWaitWhileHidden(wait);
    return s;
}

const WaitCase kCases[] = {
    {"sweep hidden within one leg", sweep, 7, 20, true},
    {"sweep hidden over a leg's end", sweep, 40, 45, true},
    {"sweep hidden over many loops", sweep, 13, 1500, true},
    // Over a thousand loops a single seek skips loops: it must land on the same one.
    {"sweep hidden an hour", sweep, 90, 216000, true},
    {"yoyo pulse of a tween", pulse, 5, 700, true},
    {"a sequence with a callback keeps stepping", sweepWithCallback, 10, 300, false},
};

TEST(TweenWait, AHiddenAnimationShowsWhereEveryFrameWouldHavePutItBitForBit) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Copy waiting, stepped;
        waiting.anim = c.start(waiting, true);
        stepped.anim = c.start(stepped, false);
        int frame = 0;
        for (; frame < c.shownBefore; ++frame) {
            waiting.step(frame);
            stepped.step(frame);
        }
        waiting.panel->setActive(false);
        stepped.panel->setActive(false);
        const Vec3 hiddenAt = waiting.arrow->position, hiddenScale = waiting.arrow->scale;
        for (int end = frame + c.hidden; frame < end; ++frame) {
            waiting.step(frame);
            stepped.step(frame);
        }
        EXPECT_EQ(waiting.anim->isWaiting(), c.waits);
        EXPECT_EQ(waiting.anim->elapsed(), stepped.anim->elapsed()) << "the same sums of time";
        if (c.waits) {
            EXPECT_EQ(waiting.arrow->position, hiddenAt) << "nothing is drawn while hidden";
            EXPECT_EQ(waiting.arrow->scale, hiddenScale);
            EXPECT_NE(stepped.arrow->position.x + stepped.arrow->scale.x,
                      hiddenAt.x + hiddenScale.x)
                << "the case must move the node while hidden, or it proves nothing";
        }
        EXPECT_EQ(waiting.calls, stepped.calls);

        waiting.panel->setActive(true);
        stepped.panel->setActive(true);
        // Shown: the same frame's look (catchUp), then frames drawn as usual.
        waiting.anim->catchUp();
        EXPECT_FALSE(waiting.anim->isWaiting());
        EXPECT_EQ(bits(waiting.arrow->position.x), bits(stepped.arrow->position.x));
        EXPECT_EQ(bits(waiting.arrow->scale.x), bits(stepped.arrow->scale.x));
        for (int end = frame + 50; frame < end; ++frame) {
            waiting.step(frame);
            stepped.step(frame);
            ASSERT_EQ(bits(waiting.arrow->position.x), bits(stepped.arrow->position.x))
                << "frame " << frame;
            ASSERT_EQ(bits(waiting.arrow->scale.x), bits(stepped.arrow->scale.x));
        }
        EXPECT_EQ(waiting.anim->completedLoops(), stepped.anim->completedLoops());
        EXPECT_EQ(waiting.calls, stepped.calls);
    }
}

/// Two copies of the arrow's sweep, one waiting while hidden: `shown` frames in view, then
/// `hidden` frames with the panel hidden. Returns the next frame's number.
int sweepThenHide(Copy& waiting, Copy& stepped, int shown, int hidden) {
    waiting.anim = sweep(waiting, true);
    stepped.anim = sweep(stepped, false);
    int frame = 0;
    for (; frame < shown; ++frame) waiting.step(frame), stepped.step(frame);
    waiting.panel->setActive(false);
    stepped.panel->setActive(false);
    for (; frame < shown + hidden; ++frame) waiting.step(frame), stepped.step(frame);
    return frame;
}

TEST(TweenWait, TheManagerCatchesUpByItselfOnTheFirstFrameShown) {
    Copy waiting, stepped;
    const int frame = sweepThenHide(waiting, stepped, 30, 303);
    ASSERT_TRUE(waiting.anim->isWaiting());
    waiting.panel->setActive(true);
    stepped.panel->setActive(true);
    waiting.step(frame);
    stepped.step(frame);
    EXPECT_EQ(bits(waiting.arrow->position.x), bits(stepped.arrow->position.x));
    EXPECT_EQ(waiting.anim->elapsed(), stepped.anim->elapsed());
}

TEST(TweenWait, KillWithCompleteWhileHiddenEndsTheLoopTheHiddenTimeReached) {
    Copy waiting, stepped;
    sweepThenHide(waiting, stepped, 12, 388);
    ASSERT_TRUE(waiting.anim->isWaiting());
    waiting.anim->kill(true);
    stepped.anim->kill(true);
    EXPECT_EQ(waiting.anim->completedLoops(), stepped.anim->completedLoops());
    EXPECT_GT(stepped.anim->completedLoops(), 1);
    EXPECT_EQ(bits(waiting.arrow->position.x), bits(stepped.arrow->position.x));
    EXPECT_FALSE(waiting.anim->isWaiting());
}

TEST(TweenWait, AHiddenNodeFreedMeanwhileDropsItsAnimationQuietly) {
    Copy c;
    c.anim = sweep(c, true);
    for (int frame = 0; frame < 10; ++frame) c.step(frame);
    c.panel->setActive(false);
    for (int frame = 10; frame < 20; ++frame) c.step(frame);
    ASSERT_TRUE(c.anim->isWaiting());
    c.arrow.reset();
    c.panel.reset();
    c.step(20);
    EXPECT_FALSE(c.anim->isActive());
    EXPECT_EQ(c.tweens.activeCount(), 0u);
}

}  // namespace
}  // namespace ma
