/*
 * Checks easing curves, single tweens and sequences by stepping a TweenManager by hand and
 * comparing node properties, callback records and log lines with expected values. Tweens are
 * configured through chained setters before the first step, because their start values are read
 * when they begin. Tweens placed in a sequence no longer run by themselves but follow its
 * timeline. Cases about destroyed nodes use an Engine instead, whose tick steps the manager
 * returned by tweens(). Steps are quarters or eighths of a second, so many positions can be
 * compared exactly.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace ma {
namespace {

// Steps of a quarter second keep every time exact in binary floating point.
constexpr float kQuarter = 0.25f;

// Steps the manager by equal amounts, so run(m, 2) plays half a second. Separate steps matter:
// callbacks and loop changes are handled frame by frame, and one long step would test something
// else.
void run(TweenManager& m, int frames, float dt = kQuarter) {
    for (int i = 0; i < frames; ++i) m.step(dt);
}

// Finds the text anywhere in any recent line. Lines stay until they are cleared, so a message from
// earlier in the same test also matches; checks in one test should look for different words.
bool logged(const std::string& part) {
    for (auto& l : log::recentLines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Clears old lines so that logged() sees only this test's messages, and keeps expected errors off
// stderr. The destructor runs on an early return too. It turns stderr on whatever its state was
// before, so an inner instance would end the silence of an outer one.
struct QuietLog {
    QuietLog() {
        log::setStderrEnabled(false);
        log::clearRecent();
    }
    ~QuietLog() { log::setStderrEnabled(true); }
};

// One curve and its expected midpoint.
struct EaseCase {
    Ease ease;
    float mid;  ///< value at t = 0.5
};

// The midpoints can be worked out by hand: InQuad gives 0.5 * 0.5 = 0.25 and OutQuad mirrors it as
// 1 - 0.25 = 0.75. The In and Out values of a family add up to 1, and the InOut curves cross at
// 0.5.
TEST(Ease, EndpointsAreExactAndMidpointsFollowTheCurve) {
    const EaseCase cases[] = {
        {Ease::Linear, 0.5f},       {Ease::InQuad, 0.25f},       {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},     {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},    {Ease::OutQuart, 0.9375f},
        {Ease::InOutQuart, 0.5f},   {Ease::InSine, 0.29289f},    {Ease::OutSine, 0.70711f},
        {Ease::InOutSine, 0.5f},    {Ease::InExpo, 0.03125f},    {Ease::OutExpo, 0.96875f},
        {Ease::InOutExpo, 0.5f},    {Ease::InBack, -0.0877f},    {Ease::OutBack, 1.0877f},
        {Ease::InOutBack, 0.5f},    {Ease::InElastic, -0.0156f}, {Ease::OutElastic, 1.0156f},
        {Ease::InOutElastic, 0.5f}, {Ease::InBounce, 0.2344f},   {Ease::OutBounce, 0.7656f},
        {Ease::InOutBounce, 0.5f},
    };
    for (const auto& c : cases) {
        // Prints the number of the enum value on failure, since the loop would otherwise not tell
        // which curve was wrong.
        SCOPED_TRACE(static_cast<int>(c.ease));
        // The ends are compared exactly, even for curves that overshoot on the way such as
        // OutBack.
        EXPECT_EQ(easeValue(c.ease, 0), 0.f);
        EXPECT_EQ(easeValue(c.ease, 1), 1.f);
        EXPECT_EQ(easeValue(c.ease, -0.5f), 0.f) << "times before the start clamp";
        EXPECT_EQ(easeValue(c.ease, 1.5f), 1.f) << "times after the end clamp";
        // A tolerance is needed here because the table holds rounded values, such as 0.29289 for
        // InSine.
        EXPECT_NEAR(easeValue(c.ease, 0.5f), c.mid, 1e-3f);
    }
}

// The move covers (4, 0, -4) in four steps, so each step adds (1, 0, -1) and the first leads to
// (2, 2, 2).
TEST(Tween, MovesOverFramesStartingOnTheNextStepAndCompletesOnce) {
    TweenManager m;
    auto n = Node::create("n");
    n->position = {1, 2, 3};
    int completed = 0, updates = 0;
    auto t = m.move(n, {5, 2, -1}, 1)
                 ->setEase(Ease::Linear)
                 ->onComplete([&] { ++completed; })
                 ->onUpdate([&] { ++updates; });
    EXPECT_EQ(n->position, (Vec3{1, 2, 3})) << "nothing moves before the first step";
    EXPECT_TRUE(t->isPlaying());
    m.step(kQuarter);
    EXPECT_EQ(n->position, (Vec3{2, 2, 2}));
    run(m, 2);
    EXPECT_EQ(n->position, (Vec3{4, 2, 0}));
    EXPECT_FALSE(t->isComplete());
    m.step(kQuarter);
    EXPECT_EQ(n->position, (Vec3{5, 2, -1}));
    EXPECT_TRUE(t->isComplete());
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(m.activeCount(), 0u) << "a completed tween is released";
    // Extra steps after the end: a tween that was still being stepped would raise the two counts
    // below.
    run(m, 4);
    EXPECT_EQ(completed, 1);
    // One update for each of the four playing steps, the completing one included.
    EXPECT_EQ(updates, 4);
}

// 0.1 + 0.2 in binary floating point need not give 0.3 exactly. Halfway, OutQuad stands at 0.75,
// so the scale is 0.1 + 0.2 * 0.75 = 0.25 within rounding, but the end must be exact.
TEST(Tween, DefaultEaseIsOutQuadAndEndsExactlyOnAwkwardValues) {
    TweenManager m;
    auto n = Node::create("n");
    n->scale = {0.1f, 0.1f, 0.1f};
    auto t = m.scale(n, 0.3f, 1);
    EXPECT_EQ(t->ease(), Ease::OutQuad);
    run(m, 2);
    EXPECT_NEAR(n->scale.x, 0.1f + 0.2f * 0.75f, 1e-6f);
    run(m, 2);
    EXPECT_EQ(n->scale, (Vec3{0.3f, 0.3f, 0.3f})) << "the last frame writes the target itself";
}

// Each yoyo loop takes two steps and each endless loop four, so both can be checked at the end of
// a loop.
TEST(Tween, YoyoReturnsToTheStartAndEndlessLoopsKeepGoing) {
    TweenManager m;
    auto a = Node::create("a");
    auto b = Node::create("b");
    a->scale = {1.5f, 1.5f, 1};
    b->position = {0, 0, 0};
    auto yoyo = m.scale(a, {1.7f, 1.7f, 1}, 0.5f)->setLoops(2, LoopType::Yoyo);
    auto endless = m.moveX(b, 4, 1)->setEase(Ease::Linear)->setLoops(-1);
    run(m, 2);
    EXPECT_EQ(a->scale, (Vec3{1.7f, 1.7f, 1}));
    EXPECT_TRUE(yoyo->isActive());
    run(m, 2);
    EXPECT_EQ(a->scale, (Vec3{1.5f, 1.5f, 1})) << "the backward loop lands exactly on the start";
    EXPECT_TRUE(yoyo->isComplete());

    // Together with the four steps above this makes 42 steps, or 10.5 s: ten full loops and half
    // of the eleventh, which puts x at 2.
    run(m, 38);  // 10.5 s in all
    EXPECT_TRUE(endless->isActive());
    EXPECT_FLOAT_EQ(b->position.x, 2) << "a restart loop begins again from the start value";
    EXPECT_EQ(endless->completedLoops(), 10);
}

// Every check falls on the end of a loop, where the value must be the exact target or the exact
// start. Five cycles show that no error builds up from loop to loop.
TEST(Tween, EndlessYoyoPulsesBetweenBothEnds) {
    TweenManager m;
    auto n = Node::create("n");
    n->scale = {1, 1, 1};
    // No handle is kept, so the manager alone keeps this tween running.
    m.scale(n, {1.2f, 1.2f, 1}, 0.5f)->setEase(Ease::OutBack)->setLoops(-1, LoopType::Yoyo);
    for (int cycle = 0; cycle < 5; ++cycle) {
        run(m, 2);
        EXPECT_EQ(n->scale.x, 1.2f);
        run(m, 2);
        EXPECT_EQ(n->scale.x, 1.f);
    }
}

// Both tweens stand at 2 after one step. A plain kill leaves the value there and skips onComplete,
// while kill(true) writes the target 8 and calls it once.
TEST(Tween, KillStopsWhereItIsAndKillWithCompleteSnapsToTheEnd) {
    TweenManager m;
    auto a = Node::create("a");
    auto b = Node::create("b");
    int doneA = 0, doneB = 0;
    auto ta = m.moveY(a, 8, 1)->setEase(Ease::Linear)->onComplete([&] { ++doneA; });
    auto tb = m.moveY(b, 8, 1)->setEase(Ease::Linear)->onComplete([&] { ++doneB; });
    m.step(kQuarter);
    ta->kill();
    tb->kill(true);
    EXPECT_EQ(a->position.y, 2);
    EXPECT_EQ(b->position.y, 8);
    EXPECT_EQ(doneB, 1);
    // Long enough for both moves to have finished, had either still been running.
    run(m, 8);
    EXPECT_EQ(a->position.y, 2);
    EXPECT_EQ(doneA, 0);
    EXPECT_FALSE(ta->isActive());
    EXPECT_FALSE(ta->isComplete());
    EXPECT_TRUE(tb->isComplete());
    EXPECT_EQ(m.activeCount(), 0u);
}

// An endless tween has no last loop to jump to, so completing it means finishing the loop it is
// in.
TEST(Tween, KillWithCompleteOnAnEndlessYoyoEndsItsCurrentLoop) {
    TweenManager m;
    auto n = Node::create("n");
    auto t = m.moveX(n, 1, 1)->setEase(Ease::Linear)->setLoops(-1, LoopType::Yoyo);
    run(m, 6);  // in the backward loop, at 0.5
    EXPECT_EQ(n->position.x, 0.5f);
    t->kill(true);
    EXPECT_EQ(n->position.x, 0) << "the backward loop ends on the start value";
    EXPECT_TRUE(t->isComplete());
}

// Two steps use up the delay of 0.5 s exactly. The start is read only then, as 6, so halfway gives
// 6 + (10 - 6) / 2 = 8; a start of 0 read at creation would give 5.
TEST(Tween, DelayWaitsAndTheStartValueIsReadWhenItBegins) {
    TweenManager m;
    auto n = Node::create("n");
    m.moveX(n, 10, 1)->setEase(Ease::Linear)->setDelay(0.5f);
    m.step(kQuarter);
    n->position.x = 6;  // moved by someone else during the delay
    m.step(kQuarter);
    EXPECT_EQ(n->position.x, 6) << "the delay has just ended; nothing played yet";
    run(m, 2);
    EXPECT_EQ(n->position.x, 8);
    run(m, 2);
    EXPECT_EQ(n->position.x, 10);
}

// The target 1.5 is a distance here, giving 0.3 + 1.5 = 1.8. The sum is rounded, hence the float
// comparison instead of an exact one.
TEST(Tween, RelativeTargetIsAddedToTheStart) {
    TweenManager m;
    auto n = Node::create("n");
    n->position = {1, 0.3f, 0};
    m.moveY(n, 1.5f, 0.5f)->setRelative();
    run(m, 2);
    EXPECT_FLOAT_EQ(n->position.y, 1.8f);
}

// From 350 to 10 the short way is 20 degrees up, so halfway stands at 360 and is not wrapped to 0.
// The full way is 340 degrees down, so halfway stands at 350 - 170 = 180.
TEST(Tween, RotationTakesTheShortestWayUnlessAskedForTheFullTurn) {
    TweenManager m;
    auto a = Node::create("a");
    auto b = Node::create("b");
    a->rotation = {350, 0, 0};
    b->rotation = {350, 0, 0};
    m.rotate(a, {10, 0, 0}, 1)->setEase(Ease::Linear);
    m.rotate(b, {10, 0, 0}, 1, RotateMode::Full)->setEase(Ease::Linear);
    run(m, 2);
    EXPECT_FLOAT_EQ(a->rotation.x, 360);
    EXPECT_FLOAT_EQ(b->rotation.x, 180);
    run(m, 2);
    // The short way arrives at 370, but the last frame writes the requested 10, so code that reads
    // the rotation afterwards gets the value it asked for.
    EXPECT_EQ(a->rotation.x, 10);
    EXPECT_EQ(b->rotation.x, 10);
}

// The label has text and the image has none, which is the only thing that decides whether fade
// touches the text colour. The image also shows that tweens of different properties run side by
// side on one node.
TEST(Tween, FadeMovesTextOpacityOnlyOnNodesWithText) {
    TweenManager m;
    auto label = Node::createUi("label", {100, 50});
    label->setText("42");
    auto image = Node::createUi("image", {100, 50});
    m.fade(label, 0, 0.5f);
    m.fade(image, 0.7f, 0.5f);
    m.size(image, {200, 10}, 0.5f);
    m.fill(image, 0.25f, 0.5f);
    run(m, 2);
    EXPECT_EQ(label->color.a, 0);
    EXPECT_EQ(label->textColor.a, 0);
    EXPECT_EQ(image->color.a, 0.7f);
    EXPECT_EQ(image->textColor.a, 1) << "an image without text keeps its text colour";
    EXPECT_EQ(image->size, (Vec2{200, 10}));
    EXPECT_EQ(image->fill, 0.25f);
}

// Paused steps must not use up any time. The one step after the first play() and the three after
// the second make exactly the 1 s of the tween.
TEST(Tween, PauseHoldsAndPlayResumes) {
    TweenManager m;
    auto n = Node::create("n");
    // Paused before its first step, so the tween has not begun when the steps below pass.
    auto t = m.moveX(n, 4, 1)->setEase(Ease::Linear)->pause();
    run(m, 3);
    EXPECT_EQ(n->position.x, 0) << "created paused";
    EXPECT_FALSE(t->isPlaying());
    t->play();
    m.step(kQuarter);
    EXPECT_EQ(n->position.x, 1);
    t->pause();
    run(m, 4);
    EXPECT_EQ(n->position.x, 1);
    EXPECT_TRUE(t->isActive());
    t->play();
    run(m, 3);
    EXPECT_EQ(n->position.x, 4);
    EXPECT_TRUE(t->isComplete());
}

// Here no node is involved: the tween reads its start through the getter and writes through the
// setter. Both lambdas refer to the local variable, which must therefore outlive the tween.
TEST(Tween, GenericValueTweenUsesItsGetterAndSetter) {
    TweenManager m;
    float volume = 1;
    m.to([&] { return volume; }, [&](float v) { volume = v; }, 0.f, 1)->setEase(Ease::Linear);
    run(m, 2);
    // The start of 1 came from the getter: half of the way from 1 to 0 is 0.5.
    EXPECT_EQ(volume, 0.5f);
    run(m, 2);
    EXPECT_EQ(volume, 0);
}

// Losing the node ends a tween without completing it, so onComplete must not run and isComplete()
// stays false.
TEST(Tween, ATweenOfADestroyedNodeIsDroppedQuietly) {
    Engine eng;
    auto n = eng.world().spawn(Node::create("floating"));
    int completed = 0;
    auto t = tweens().moveY(n, 5, 1)->onComplete([&] { ++completed; });
    eng.tick(kQuarter);
    n->destroy();
    eng.tick(kQuarter);  // the node leaves at the end of this frame
    // An ASSERT, because the checks that follow mean nothing if the node still exists.
    ASSERT_TRUE(n->destroyed());
    for (int i = 0; i < 8; ++i) eng.tick(kQuarter);
    EXPECT_FALSE(t->isActive());
    EXPECT_FALSE(t->isComplete());
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tweens().activeCount(), 0u);

    // A node freed altogether is as gone as a destroyed one.
    auto temp = Node::create("temp");
    auto t2 = tweens().moveX(temp, 1, 1);
    // Drops the test's only handle. The node can go only if the tween does not keep it alive, and
    // the next tick must then notice that it is gone.
    temp.reset();
    eng.tick(kQuarter);
    EXPECT_FALSE(t2->isActive());
}

// Creation hands back a usable object even when it fails, so a chain of setters works without a
// null check. Such a tween is inactive from the start and is not counted by the manager.
TEST(Tween, AMissingNodeOrMissingFunctionsGiveAnInertTweenAndAnError) {
    QuietLog quiet;
    TweenManager m;
    Node::Ptr none;
    auto t = m.scale(none, 2, 1)->setEase(Ease::OutBack)->setLoops(-1);
    EXPECT_FALSE(t->isActive());
    EXPECT_TRUE(logged("missing or destroyed node"));
    // The getter is an empty std::function, which would throw if it were called.
    auto g = m.to(
        std::function<float()>{}, [](float) {}, 1.f, 1);
    EXPECT_FALSE(g->isActive());
    EXPECT_EQ(m.activeCount(), 0u);
    // Stepping afterwards shows that nothing of the refused tweens is left to run.
    run(m, 4);
}

// With both the duration and the delay read as 0, the first step already writes the target 3 and
// completes the tween.
TEST(Tween, BadTimesAreReadAsZeroWithAWarning) {
    QuietLog quiet;
    TweenManager m;
    auto n = Node::create("n");
    auto t = m.moveX(n, 3, -1)->setDelay(-2);
    EXPECT_TRUE(logged("duration"));
    EXPECT_TRUE(logged("delay"));
    m.step(kQuarter);
    EXPECT_EQ(n->position.x, 3);
    EXPECT_TRUE(t->isComplete());
    // A negative step is reported too, instead of playing time backwards.
    m.step(-1);
    EXPECT_TRUE(logged("step"));
}

// The manager has to cope with its tweens being killed, created and completed while it is in the
// middle of a step.
TEST(Tween, CallbacksMayKillTheirTweenOrStartNewOnes) {
    TweenManager m;
    auto n = Node::create("n");
    // Declared before the tween is made, because the update callback reaches the handle through
    // this variable.
    TweenPtr self;
    int updates = 0;
    self = m.moveX(n, 4, 1)->setEase(Ease::Linear)->onUpdate([&] {
        // The kill comes during the second update, after that frame's value was written, so x
        // stays at 2.
        if (++updates == 2) self->kill();
    });
    TweenPtr next;
    m.moveY(n, 1, 0.5f)->setEase(Ease::Linear)->onComplete([&] {
        // This tween has not been stepped yet when it is completed, so the kill itself has to
        // bring y from 1 to 0.
        next = m.moveY(n, 0, 0.5f)->setEase(Ease::Linear);
        next->kill(true);  // and finish it straight away, still inside the callback
        m.moveZ(n, 2, 0.5f)->setEase(Ease::Linear);
    });
    run(m, 2);
    EXPECT_EQ(n->position.x, 2) << "killed by its own update callback";
    EXPECT_EQ(n->position.y, 0) << "the tween started and completed in the callback";
    EXPECT_EQ(n->position.z, 0) << "a tween made during a step starts on the next one";
    run(m, 2);
    EXPECT_EQ(n->position.z, 2);
    EXPECT_EQ(updates, 2);
    self.reset();  // the callback captured its own handle; release broke the cycle
}

// Two of the four tweens share the id across different nodes, and three of the four belong to node
// a. Killing by id first removes one of those three, which leaves two for killOf.
TEST(Tween, KillByIdAndByNode) {
    TweenManager m;
    auto a = Node::create("a");
    auto b = Node::create("b");
    m.moveX(a, 1, 1)->setId("pulse");
    m.scale(a, 2, 1);
    m.scale(b, 2, 1)->setId("pulse");
    float v = 0;
    // A value tween has no node of its own, so the owner set here is what makes killOf(a) find it.
    m.to([&] { return v; }, [&](float x) { v = x; }, 1.f, 1)->setOwner(a);
    EXPECT_TRUE(m.isTweening(a));
    EXPECT_EQ(m.kill("pulse"), 2);
    EXPECT_EQ(m.activeCount(), 2u);
    EXPECT_EQ(m.killOf(a, true), 2) << "the scale of a and the value tween it owns";
    EXPECT_EQ(a->scale.x, 2);
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(m.isTweening(a));
    EXPECT_EQ(m.activeCount(), 0u);
}

// Sequences -------------------------------------------------------------------------------------

TEST(Sequence, AppendJoinIntervalAndCallbackRunInOrderAtTheirTimes) {
    TweenManager m;
    auto n = Node::create("n");
    std::vector<std::pair<std::string, float>> events;
    float now = 0;
    // Returns a callback with its own copy of the text, since the parameter is gone by the time it
    // runs. The list and the clock are shared by reference.
    auto mark = [&](std::string what) {
        return [&events, &now, what] { events.emplace_back(what, now); };
    };
    auto s = m.sequence();
    s->appendCallback(mark("begin"))
        ->append(m.moveX(n, 1, 1)->setEase(Ease::Linear)->onComplete(mark("x done")))
        ->join(m.moveY(n, 1, 0.5f)->setEase(Ease::Linear)->onComplete(mark("y done")))
        ->appendInterval(0.5f)
        ->appendCallback(mark("after interval"))
        ->append(m.moveZ(n, 1, 0.5f)->setEase(Ease::Linear))
        ->onComplete(mark("sequence done"));
    EXPECT_EQ(m.activeCount(), 1u) << "the tweens belong to the sequence now";
    EXPECT_FLOAT_EQ(s->loopDuration(), 2);
    // Ten steps reach 2.5 s, past the end at 2.0, so a callback that ran twice would show up in
    // the list.
    for (int i = 0; i < 10; ++i) {
        now += kQuarter;
        m.step(kQuarter);
        // Comparing floats with == works because sums of quarters are exact.
        if (now == 0.5f) {
            EXPECT_EQ(n->position, (Vec3{0.5f, 1, 0})) << "the joined move ran alongside";
        } else if (now == 1.5f) {
            EXPECT_EQ(n->position, (Vec3{1, 1, 0})) << "the interval holds everything";
        } else if (now == 1.75f) {
            EXPECT_EQ(n->position.z, 0.5f);
        }
    }
    // Times are those at the end of the frame, so "begin", due at 0, is recorded at 0.25. The
    // joined y comes before x because it ends earlier, although it was added later.
    const std::vector<std::pair<std::string, float>> expected = {{"begin", 0.25f},
                                                                 {"y done", 0.5f},
                                                                 {"x done", 1.f},
                                                                 {"after interval", 1.5f},
                                                                 {"sequence done", 2.f}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(s->isComplete());
    EXPECT_EQ(m.activeCount(), 0u);
}

// Two scales follow each other on one node. The second has to read its start when its turn comes
// at 0.5 s, not when the sequence is built or started, when the scale is still 0.
TEST(Sequence, LaterTweensStartFromWhereEarlierOnesLeftTheProperty) {
    TweenManager m;
    auto label = Node::create("label");
    label->scale = {0, 0, 0};
    label->position = {1, 0.3f, 0};
    bool destroyedAtEnd = false;
    auto s = m.sequence();
    // The callback at the end only records that it ran. It is placed after the longest item, the
    // joined move ending at 1.0, not after the scale that ends at 0.75.
    s->append(m.scale(label, 0.5f, 0.5f))
        ->join(m.moveY(label, 1.8f, 0.5f))
        ->append(m.scale(label, 0, 0.25f)->setEase(Ease::Linear))
        ->join(m.move(label, {1.5f, -0.2f, 0}, 0.5f))
        ->appendCallback([&] { destroyedAtEnd = true; });
    run(m, 2);
    EXPECT_EQ(label->scale.x, 0.5f);
    EXPECT_FLOAT_EQ(label->position.y, 1.8f);
    // This is 0.625 s, halfway through the second scale: 0.5 * (1 - 0.5) = 0.25.
    m.step(0.125f);
    EXPECT_EQ(label->scale.x, 0.25f) << "the second scale starts at 0.5, not at the first start";
    // Now at 0.875 s: the scale has ended but the move has not, so the callback must still wait.
    run(m, 2, 0.125f);
    EXPECT_FALSE(destroyedAtEnd);
    m.step(kQuarter);
    EXPECT_EQ(label->position, (Vec3{1.5f, -0.2f, 0}));
    EXPECT_TRUE(destroyedAtEnd);
}

// Prepending pushes back everything already placed. First x is at 0 to 1 and y at 0.25 to 0.5; z
// shifts them by 0.5 and the interval by another 0.25. In the end z runs from 0.25 to 0.75, x from
// 0.75 to 1.75 and y from 1.0 to 1.25.
TEST(Sequence, InsertAndPrependPlaceItemsOnTheTimeline) {
    TweenManager m;
    auto n = Node::create("n");
    std::vector<std::string> order;
    auto s = m.sequence();
    s->append(m.moveX(n, 1, 1)->onComplete([&] { order.push_back("x"); }))
        ->insert(0.25f, m.moveY(n, 1, 0.25f)->onComplete([&] { order.push_back("y"); }))
        ->prepend(m.moveZ(n, 1, 0.5f)->onComplete([&] { order.push_back("z"); }))
        ->prependInterval(0.25f)
        ->insertCallback(0, [&] { order.push_back("start"); });
    EXPECT_FLOAT_EQ(s->loopDuration(), 1.75f);
    m.step(kQuarter);
    EXPECT_EQ(n->position, (Vec3{0, 0, 0})) << "the prepended interval comes first";
    // At 0.75 s z has just ended and x is due to begin, so x is still 0.
    run(m, 2);
    EXPECT_EQ(n->position.z, 1);
    EXPECT_EQ(n->position.x, 0);
    run(m, 2);
    EXPECT_EQ(n->position.y, 1);
    run(m, 2);
    // The order follows the end times 0.75, 1.25 and 1.75, not the order in which the items were
    // added.
    EXPECT_EQ(order, (std::vector<std::string>{"start", "z", "y", "x"}));
    EXPECT_TRUE(s->isComplete());
}

// One loop is 1 s. The callback at its start puts the hand at y = 200, and the move must read its
// start after that: halfway is 200 + 400 / 2 = 400.
TEST(Sequence, EndlessRestartRewindsAndRunsTheStartCallbackEveryLoop) {
    TweenManager m;
    auto hand = Node::create("hand");
    auto arrow = Node::createUi("arrow", {88, 69});
    int resets = 0;
    auto s = m.sequence();
    s->appendCallback([&] {
         ++resets;
         hand->position = {100, 200, 0};
     })
        ->append(m.move(hand, {100, 600, 0}, 1)->setEase(Ease::Linear))
        ->join(m.size(arrow, {400, 69}, 1)->setEase(Ease::Linear))
        ->setLoops(-1);
    run(m, 2);
    EXPECT_EQ(hand->position.y, 400);
    // The joined size has no reset callback, so it depends on the rewind alone: 88 + 312 / 2 = 244
    // here, and 88 + 312 / 4 = 166 a quarter into the next loop.
    EXPECT_EQ(arrow->size.x, 244);
    run(m, 2);
    EXPECT_EQ(hand->position.y, 600);
    m.step(kQuarter);
    EXPECT_EQ(hand->position.y, 300) << "the next loop starts from the start again";
    EXPECT_EQ(arrow->size.x, 166) << "and so does the joined size";
    EXPECT_EQ(resets, 2);
    run(m, 40);
    // 45 steps make 11.25 s, so the twelfth loop has begun and the callback has run once for each.
    EXPECT_EQ(resets, 12);
    EXPECT_TRUE(s->isActive());
}

// In the backward loop the items unwind in reverse: y goes back from 1 to 0 during the first half
// second, then x. The callback between them is crossed once each way, which gives two calls.
TEST(Sequence, YoyoPlaysBackwardsWithItsCallbacksAndEndsAtTheStart) {
    TweenManager m;
    auto n = Node::create("n");
    std::vector<std::string> calls;
    auto s = m.sequence();
    s->append(m.moveX(n, 1, 0.5f)->setEase(Ease::Linear))
        ->appendCallback([&] { calls.push_back("middle"); })
        ->append(m.moveY(n, 1, 0.5f)->setEase(Ease::Linear))
        ->setLoops(2, LoopType::Yoyo);
    run(m, 4);
    EXPECT_EQ(n->position, (Vec3{1, 1, 0}));
    m.step(kQuarter);
    EXPECT_EQ(n->position, (Vec3{1, 0.5f, 0})) << "the last item unwinds first";
    run(m, 3);
    EXPECT_EQ(n->position, (Vec3{0, 0, 0}));
    EXPECT_EQ(calls, (std::vector<std::string>{"middle", "middle"}));
    EXPECT_TRUE(s->isComplete());
}

// Pausing stops items and callbacks together. The sequence plays for two steps, waits, then plays
// two more, and only then reaches the callback at 1 s.
TEST(Sequence, PauseAndPlayHoldTheWholeTimeline) {
    TweenManager m;
    auto n = Node::create("n");
    bool called = false;
    auto s = m.sequence();
    s->append(m.moveX(n, 1, 1)->setEase(Ease::Linear))
        ->appendCallback([&] { called = true; })
        ->pause();
    run(m, 4);
    EXPECT_EQ(n->position.x, 0);
    s->play();
    run(m, 2);
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    run(m, 8);
    EXPECT_EQ(n->position.x, 0.5f);
    EXPECT_FALSE(called);
    s->play();
    run(m, 2);
    EXPECT_TRUE(called);
}

// Everything after the kill shares one flag: the callback due at the same moment and onComplete.
// The move that follows is checked through x.
TEST(Sequence, ACallbackThatKillsItsSequenceStopsTheRest) {
    // Also when the callback, after the kill, steps a second manager that has work of its own:
    // coming back, the first sequence must still see that it is dead.
    for (bool stepsOther : {false, true}) {
        SCOPED_TRACE(stepsOther ? "then steps another manager" : "kills only");
        TweenManager m, other;
        auto n = Node::create("n");
        auto o = Node::create("o");
        other.moveX(o, 1, 1)->setEase(Ease::Linear);
        bool late = false;
        SequencePtr s = m.sequence();
        s->appendInterval(0.5f)
            ->appendCallback([&] {
                s->kill();
                if (stepsOther) other.step(kQuarter);
            })
            ->appendCallback([&] { late = true; })
            ->append(m.moveX(n, 1, 1))
            ->onComplete([&] { late = true; });
        // Eight steps make 2 s, more than the 1.5 s the whole sequence would take.
        run(m, 8);
        EXPECT_FALSE(late);
        EXPECT_EQ(n->position.x, 0);
        // The second manager is stepped only from inside the callback, and just once, so its move
        // stands at a quarter.
        EXPECT_FLOAT_EQ(o->position.x, stepsOther ? 0.25f : 0.f);
        EXPECT_FALSE(s->isActive());
        EXPECT_EQ(m.activeCount(), 0u);
    }
}

// The kill comes while x is still moving, so it has to finish x, run the callback it passes, play
// y from its start to its end, and call onComplete once.
TEST(Sequence, KillWithCompleteRunsTheRemainingCallbacksAndEndsEverything) {
    TweenManager m;
    auto n = Node::create("n");
    int calls = 0, done = 0;
    auto s = m.sequence();
    s->append(m.moveX(n, 1, 1))->appendCallback([&] { ++calls; })->append(m.moveY(n, 2, 1));
    s->onComplete([&] { ++done; });
    m.step(kQuarter);
    s->kill(true);
    EXPECT_EQ(n->position, (Vec3{1, 2, 0}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(s->isComplete());
}

// The kill comes from inside the sequence's own step. It runs the rest of the timeline at once,
// and the interrupted step must then not run those items again or repeat the callbacks that came
// before.
TEST(Sequence, ACallbackThatCompletesItsOwnSequenceRunsEverythingOnce) {
    TweenManager m;
    auto n = Node::create("n");
    std::vector<std::string> calls;
    SequencePtr s = m.sequence();
    // The handle is kept so that the state of the nested tween can be checked after the sequence
    // has ended.
    auto nested = m.moveY(n, 3, 1);
    s->appendCallback([&] { calls.push_back("first"); })
        ->appendInterval(0.5f)
        ->appendCallback([&] {
            calls.push_back("finish");
            s->kill(true);
        })
        ->append(nested)
        ->appendCallback([&] { calls.push_back("last"); })
        ->onComplete([&] { calls.push_back("complete"); });
    run(m, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "finish", "last", "complete"}));
    EXPECT_EQ(n->position.y, 3);
    EXPECT_TRUE(s->isComplete());
    EXPECT_FALSE(nested->isActive()) << "a tween inside an ended sequence has ended too";
    // Further steps must not replay anything: the list stays at four entries.
    run(m, 4);
    EXPECT_EQ(calls.size(), 4u);
}

// The label is destroyed at 0.5 s, just where its second move and the joined move of the other
// node are due. Only the label's move is lost; the other node moves and onComplete still runs.
TEST(Sequence, ATweenOfADestroyedNodeInsideASequenceIsSkipped) {
    Engine eng;
    auto label = eng.world().spawn(Node::create("label"));
    auto other = eng.world().spawn(Node::create("other"));
    bool ended = false;
    auto s = tweens().sequence();
    s->append(tweens().moveY(label, 1, 0.5f))
        ->appendCallback([&] { label->destroy(); })
        ->append(tweens().moveY(label, 5, 0.5f))
        ->join(tweens().moveY(other, 5, 0.5f))
        ->onComplete([&] { ended = true; });
    for (int i = 0; i < 6; ++i) eng.tick(kQuarter);
    EXPECT_TRUE(label->destroyed());
    EXPECT_EQ(other->position.y, 5) << "the rest of the sequence plays on";
    EXPECT_TRUE(ended);
}

// A refusal is logged and leaves the timeline as it was. Each check looks for different words,
// because the lines of earlier refusals stay in the log.
TEST(Sequence, RefusesItemsThatAreRunningOrAlreadyPlacedAndChangesOnceStarted) {
    QuietLog quiet;
    TweenManager m;
    auto n = Node::create("n");
    auto running = m.moveX(n, 1, 1);
    // This step is what makes the tween running; one that had not been stepped yet could still be
    // placed.
    m.step(kQuarter);
    auto s = m.sequence();
    s->append(running);
    EXPECT_TRUE(logged("already running"));
    EXPECT_EQ(s->itemCount(), 0u);
    auto t = m.moveY(n, 1, 1);
    auto other = m.sequence();
    other->append(t);
    // A tween belongs to one sequence at a time, so t stays where it was first put.
    s->append(t);
    EXPECT_TRUE(logged("already in a sequence"));
    s->append(s);
    EXPECT_TRUE(logged("cannot contain itself"));
    s->append(nullptr);
    EXPECT_TRUE(logged("missing"));
    // The sequence drives this tween, so killing it alone is refused and it stays active.
    t->kill();
    EXPECT_TRUE(logged("kill the sequence instead"));
    EXPECT_TRUE(t->isActive());
    // Starts the other sequence, after which its length stays at the 1 s of t.
    m.step(kQuarter);
    other->appendInterval(1);
    EXPECT_TRUE(logged("already started"));
    EXPECT_FLOAT_EQ(other->loopDuration(), 1);
}

// The inner callback and the outer end both fall at 0.5 s, and the inner one has to come first. On
// the second outer loop the nested sequence must rewind as a whole, or its callback would be
// missing from the second half of the list.
TEST(Sequence, NestedSequencesPlayTheirOwnCallbacksInTime) {
    TweenManager m;
    auto n = Node::create("n");
    std::vector<std::string> calls;
    auto inner = m.sequence();
    inner->append(m.moveX(n, 1, 0.5f))->appendCallback([&] { calls.push_back("inner"); });
    auto outer = m.sequence();
    outer->appendCallback([&] { calls.push_back("outer start"); })
        ->append(inner)
        ->appendCallback([&] { calls.push_back("outer end"); })
        ->setLoops(2);
    run(m, 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer start", "inner", "outer end", "outer start",
                                               "inner", "outer end"}));
    EXPECT_TRUE(outer->isComplete());
    EXPECT_EQ(n->position.x, 1);
}

}  // namespace
}  // namespace ma
