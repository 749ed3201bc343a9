/*
 * Drives an Engine frame by frame and compares what behaviours, routines, named calls and systems
 * record with the sequences expected of them. Small recording behaviours write to a log the test
 * owns through a raw pointer, which has to be set before their first logging callback. Many
 * scenarios are tables of cases, each played on a fresh engine, so no state passes from one case
 * to the next. Hooks run from inside an update let a test change the world while it is being
 * walked. Later tests hold nodes or behaviours past their scene and use weak pointers to see when
 * they are freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

// Logs each lifecycle callback as "name:event". The log pointer is used without a check from awake
// on, so it has to be set before the node enters a world.
struct Recorder : CloneableBehaviour<Recorder> {
    std::vector<std::string>* log = nullptr;
    void awake() override { log->push_back(node()->name + ":awake"); }
    void onEnable() override { log->push_back(node()->name + ":enable"); }
    void start() override { log->push_back(node()->name + ":start"); }
    void update(float) override { log->push_back(node()->name + ":update"); }
    void onDisable() override { log->push_back(node()->name + ":disable"); }
    void onDestroy() override { log->push_back(node()->name + ":destroy"); }
};

TEST(World, LifecycleOrderAndDeferredDestroy) {
    Engine eng;
    std::vector<std::string> log;
    auto n = Node::create("a");
    n->addBehaviour<Recorder>()->log = &log;
    EXPECT_TRUE(log.empty()) << "a node outside the world is a template: no awake";
    eng.world().spawn(n);
    // Spawning runs awake and enable at once, before any frame. Start is left to the first tick,
    // which the entry at index 2 shows below.
    EXPECT_EQ(log, (std::vector<std::string>{"a:awake", "a:enable"}));
    eng.tick(1 / 60.f);
    EXPECT_EQ(log.back(), "a:update");
    EXPECT_EQ(log[2], "a:start");
    log.clear();
    n->setActive(false);
    eng.tick(1 / 60.f);
    // The tick adds nothing after the disable: a hidden node gets no update.
    EXPECT_EQ(log, (std::vector<std::string>{"a:disable"}));
    log.clear();
    n->setActive(true);
    // The node is shown and destroyed between two frames. Showing logs the enable at once, while
    // disable and destroy come at the end of the tick, with no update in between because the node
    // is already pending destruction.
    n->destroy();
    EXPECT_FALSE(n->destroyed()) << "destruction waits for the end of the frame";
    eng.tick(1 / 60.f);
    EXPECT_TRUE(n->destroyed());
    EXPECT_EQ(log, (std::vector<std::string>{"a:enable", "a:disable", "a:destroy"}));
    // The test's own handle still holds the node here, so this checks that the tree let go of it.
    EXPECT_EQ(eng.world().sceneRoot()->childCount(), 0u);
}

// Notes the world's time at the start of its routine and after each of its two waits, so the
// number of stamps tells how far the routine got.
struct Waiter : CloneableBehaviour<Waiter> {
    std::vector<double> stamps;
    Routine run() {
        stamps.push_back(world()->time());
        co_await waitSeconds(0.5f);
        stamps.push_back(world()->time());
        co_await waitFrames(2);
        stamps.push_back(world()->time());
    }
};

TEST(World, RoutinesRunAtOnceThenWaitAndStopWithTheirNode) {
    Engine eng;
    auto n = eng.world().spawn(Node::create("w"));
    auto w = n->addBehaviour<Waiter>();
    w->startRoutine(w->run());
    ASSERT_EQ(w->stamps.size(), 1u) << "the body runs up to its first wait at once";
    // 29 frames make about 0.483 seconds, still short of the half second; the 30th reaches it.
    for (int i = 0; i < 29; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(w->stamps.size(), 1u);
    eng.tick(1 / 60.f);
    ASSERT_EQ(w->stamps.size(), 2u);
    EXPECT_NEAR(w->stamps[1], 0.5, 1e-6);
    eng.tick(1 / 60.f);
    // The second frame after the wake ends waitFrames(2), which brings the third stamp.
    eng.tick(1 / 60.f);
    EXPECT_EQ(w->stamps.size(), 3u);

    // A second behaviour on the same node gives a routine that is still in its first wait when the
    // node hides. Both loops below run a full second, twice the wait, so a routine that was merely
    // paused would have added a stamp.
    auto w2 = n->addBehaviour<Waiter>();
    w2->startRoutine(w2->run());
    n->setActive(false);
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    n->setActive(true);
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(w2->stamps.size(), 1u) << "deactivating the node stops its routines for good";
}

// Unlike routines, named calls go on while their node is hidden. Both calls are due at the same
// time, so only the cancellation separates them.
TEST(World, NamedCallsAreCancelledByNameAndSurviveDeactivation) {
    Engine eng;
    auto n = eng.world().spawn(Node::create("i"));
    auto b = n->addBehaviour<Waiter>();
    int a = 0, c = 0;
    b->invoke("A", 0.1f, [&] { ++a; });
    b->invoke("C", 0.1f, [&] { ++c; });
    EXPECT_TRUE(b->isInvoking("A"));
    b->cancelInvoke("C");
    n->setActive(false);
    // Ten frames make about 0.167 seconds, past the 0.1 second delay. A call that has been made is
    // no longer pending, so isInvoking answers false afterwards.
    for (int i = 0; i < 10; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(b->isInvoking("A"));
}

// Keeps a raw pointer into its own node's subtree. A plain copy would still point at the
// template's child, so remapReferences looks up the copied node in the map.
struct Holder : CloneableBehaviour<Holder> {
    Node* bar = nullptr;
    int value = 0;
    void remapReferences(const CloneMap& m) override { bar = m.map(bar); }
};

TEST(World, TemplateCopiesRemapTheirOwnReferences) {
    Engine eng;
    auto tpl = Node::create("tpl");
    auto bar = tpl->addChild("bar", NodeKind::World);
    auto h = tpl->addBehaviour<Holder>();
    h->bar = bar.get();
    // A plain value, to show that ordinary fields come over in the copy unchanged while the
    // pointer is translated.
    h->value = 7;
    auto copy = tpl->clone();
    auto hc = copy->getBehaviour<Holder>();
    ASSERT_TRUE(hc);
    EXPECT_EQ(hc->value, 7);
    EXPECT_EQ(hc->bar, copy->find("bar").get());
    // The template's child is still alive here, so a pointer left unmapped would look valid; this
    // line tells the two apart.
    EXPECT_NE(hc->bar, bar.get());
}

// Logs its node's name at each update and then runs the hook. The name goes in first, so a
// behaviour that hides itself from its hook still appears in that frame's log.
struct Named : CloneableBehaviour<Named> {
    std::vector<std::string>* log = nullptr;
    std::function<void()> onUpdate;
    void update(float) override {
        log->push_back(node()->name);
        if (onUpdate) onUpdate();
    }
};

// Spawns one node with a Named behaviour per name, registered in the order given. The log can be
// set after the behaviour joins the world, because Named first reads it in an update and no frame
// runs in between.
std::vector<Node::Ptr> spawnNamed(World& w, std::vector<std::string>& log,
                                  std::initializer_list<const char*> names) {
    std::vector<Node::Ptr> nodes;
    for (const char* name : names) {
        auto n = w.spawn(Node::create(name));
        n->addBehaviour<Named>()->log = &log;
        nodes.push_back(n);
    }
    return nodes;
}

/// Behaviours "a" to "d" in the walk, one frame old.
struct FourInTheWalk {
    // The engine and the log come first because the initializer of `nodes` uses both, and members
    // are initialized in the order they are declared.
    Engine eng;
    std::vector<std::string> log;
    std::vector<Node::Ptr> nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
    // One frame lets the four behaviours start, so later tests see the effect of the change they
    // make and not of a pending start.
    FourInTheWalk() { eng.tick(1 / 60.f); }
    /// Runs `fn` in the next update of behaviour `actor`, once.
    void onceIn(int actor, std::function<void()> fn) {
        // The function is held through a shared pointer, so copies of the hook share one pending
        // function and cannot each run it.
        auto pending = std::make_shared<std::function<void()>>(std::move(fn));
        nodes[static_cast<size_t>(actor)]->getBehaviour<Named>()->onUpdate = [pending] {
            if (!*pending) return;
            // Taken out and cleared before it is called, so later updates find nothing to run. The
            // explicit clearing matters because a moved-from std::function is not guaranteed to be
            // empty.
            auto f = std::move(*pending);
            *pending = nullptr;
            f();
        };
    }
    /// The behaviours updated in the next frame.
    std::vector<std::string> frame() {
        // Cleared first, so the result holds this frame's updates alone.
        log.clear();
        eng.tick(1 / 60.f);
        return log;
    }
};

TEST(World, UpdateOrderIsRegistrationOrderAcrossLeavesAndReturns) {
    Engine eng;
    std::vector<std::string> log;
    auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    nodes[1]->removeFromParent();
    nodes[2]->destroy();
    // Of four behaviours, b left with its node, while c still counts: its destruction waits for
    // the end of the next frame, after which two remain.
    EXPECT_EQ(eng.world().behaviourCount(), 3u) << "a detached node's behaviour leaves at once";
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d"})) << "c is pending destruction";
    EXPECT_EQ(eng.world().behaviourCount(), 2u);
    // The test's own handle kept b alive while it was out of the tree, so the same node can be put
    // back.
    eng.world().spawn(nodes[1]);
    log.clear();
    eng.tick(1 / 60.f);
    // Two frames show that the new place at the end is lasting.
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d", "b", "a", "d", "b"}))
        << "a returning behaviour is registered anew, at the end";
}

TEST(World, AHiddenNodesBehaviourWaitsAndComesBackInItsPlace) {
    Engine eng;
    std::vector<std::string> log;
    auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
    // A hidden parent hides its child's behaviour too; showing the parent shows it again.
    auto screen = eng.world().spawn(Node::create("screen"));
    // The inner node is itself never hidden; it follows its parent. Its behaviour is registered
    // fifth, so it belongs after d.
    auto inner = screen->addChild(Node::create("inner"));
    inner->addBehaviour<Named>()->log = &log;
    eng.tick(1 / 60.f);
    nodes[1]->setActive(false);
    nodes[2]->setActive(false);
    screen->setActive(false);
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d"}));
    // Shown in another order than registered: the walk keeps registration order.
    screen->setActive(true);
    // c is shown before b on purpose. If showing a node appended it to the walk, the log would
    // read c before b.
    nodes[2]->setActive(true);
    nodes[1]->setActive(true);
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d", "inner"}));
    // Hidden and shown again between two frames, and a newcomer at the end.
    nodes[0]->setActive(false);
    // The node is back before a frame sees it hidden, and it must be neither skipped nor updated
    // twice nor moved to the end.
    nodes[0]->setActive(true);
    spawnNamed(eng.world(), log, {"e"});
    log.clear();
    eng.tick(1 / 60.f);
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d", "inner", "e", "a", "b", "c", "d",
                                             "inner", "e"}));
}

TEST(World, ANodeShownDuringTheWalkUpdatesThisFrameOnlyWhenItsPlaceIsAhead) {
    struct Case {
        const char* name;
        // Indexes into "a" to "d", which is also the order of the walk. A shown target updates in
        // this frame when its index is greater than the actor's: actor 0 and target 2 do, actor 2
        // and target 0 do not.
        int actor;   ///< the behaviour whose update changes the other node
        int target;  ///< the node hidden or shown
        bool show;
        std::vector<std::string> thisFrame;
    };
    const std::vector<Case> cases = {
        {"an earlier one shows a later one", 0, 2, true, {"a", "b", "c", "d"}},
        {"a later one shows an earlier one", 2, 0, true, {"b", "c", "d"}},
        {"a later one shows the one just updated", 2, 1, true, {"a", "c", "d"}},
        {"an earlier one hides a later one", 0, 2, false, {"a", "b", "d"}},
        {"one hides itself", 1, 1, false, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FourInTheWalk w;
        Node& target = *w.nodes[static_cast<size_t>(c.target)];
        // Hidden after its first frame, so the target has already started and only its place in
        // the walk decides whether it updates.
        if (c.show) target.setActive(false);
        w.onceIn(c.actor, [&target, &c] { target.setActive(c.show); });
        EXPECT_EQ(w.frame(), c.thisFrame);
        // From the next frame on, every shown node once, in registration order.
        const std::vector<std::string> log = w.frame();
        std::vector<std::string> next;
        // Worked out from the nodes' state instead of the table. When b has hidden itself, for
        // example, this gives a, c, d.
        for (const auto& n : w.nodes)
            if (n->activeInHierarchy()) next.push_back(n->name);
        EXPECT_EQ(log, next);
    }
}

// The scheduler ---------------------------------------------------------------------------

/// "name@frame": who resumed or was called, in which frame.
std::string stamp(const World& w, const std::string& name) {
    // The first tick is frame 1, so something due at once in a new world is stamped "@1".
    return name + "@" + std::to_string(w.frameCount());
}

/// Waits `frames` frames, or else `seconds`, then logs and runs `then`.
Routine logAfter(World* w, std::vector<std::string>* log, std::string name, float seconds,
                 int frames, std::function<void()> then) {
    // A positive frame count selects the frame wait; zero falls through to the time wait, which
    // may itself be zero seconds. The name is a by-value parameter, so the coroutine keeps its own
    // copy across the wait, while the world and the log are pointers and must outlive it.
    if (frames > 0)
        co_await waitFrames(frames);
    else
        co_await waitSeconds(seconds);
    log->push_back(stamp(*w, name));
    if (then) then();
}

/// Waits until `*flag` holds, then logs.
Routine logWhen(World* w, std::vector<std::string>* log, std::string name, const bool* flag) {
    // The flag is read through its pointer each time the condition is checked, so it has to stay
    // in place until the routine ends.
    auto ready = waitUntil([flag] { return *flag; });
    co_await std::move(ready);
    log->push_back(stamp(*w, name));
}

/// Holds `kept` until its wait is over.
Routine holdFor(float seconds, std::shared_ptr<int> kept) {
    // The suspended coroutine owns `kept` through its parameter. The pointer is therefore let go
    // when the coroutine is destroyed, even if the wait never ends.
    co_await waitSeconds(seconds);
    ++*kept;
}

/// A frame of a quarter second: waits of whole quarters fall on exact frames.
constexpr float kQuarter = 0.25f;

// One engine and one behaviour that starts all the routines and calls of a case. Wakes go to `log`
// and updates of the walk to `updates`, so the expected lists hold nothing but scheduled work.
struct Scheduled {
    Engine eng;
    std::vector<std::string> log;
    std::vector<std::string> updates;
    Node::Ptr node = eng.world().spawn(Node::create("s"));
    // Built in an initializer so that its log is set before any frame runs. It uses `node` and
    // `updates`, which must stay declared above it.
    std::shared_ptr<Named> b = [this] {
        auto n = node->addBehaviour<Named>();
        n->log = &updates;
        return n;
    }();
    bool flag = false;

    // Starts a routine that waits for time: the frame count passed on is 0. With frames of a
    // quarter second, 0.5 wakes it at frame 2 and 10 at frame 40.
    RoutineId after(const std::string& name, float seconds, std::function<void()> then = {}) {
        return b->startRoutine(logAfter(&eng.world(), &log, name, seconds, 0, std::move(then)));
    }
    // `frames` has to be positive here, since a count of 0 would make logAfter wait for zero
    // seconds instead.
    RoutineId afterFrames(const std::string& name, int frames, std::function<void()> then = {}) {
        return b->startRoutine(logAfter(&eng.world(), &log, name, 0, frames, std::move(then)));
    }
    void when(const std::string& name) {
        b->startRoutine(logWhen(&eng.world(), &log, name, &flag));
    }
    // The callback keeps its own copies of the name and of `then`, as it runs long after this
    // function has returned.
    void call(const std::string& name, float seconds, std::function<void()> then = {}) {
        b->invoke(name, seconds, [this, name, then] {
            log.push_back(stamp(eng.world(), name));
            if (then) then();
        });
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) eng.tick(kQuarter);
    }
};

/// A scheduler set up one way, the frames it runs and what it must log.
struct ScheduleCase {
    // Used as the trace label, so a failure tells which row of the table it comes from.
    const char* name;
    std::function<void(Scheduled&)> setUp;
    int frames;
    std::vector<std::string> expected;
};

// Compares the whole log, so an entry too many, a missing one or one in the wrong frame each fail
// the case.
void expectSchedules(const std::vector<ScheduleCase>& cases) {
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        c.setUp(s);
        s.ticks(c.frames);
        EXPECT_EQ(s.log, c.expected);
    }
}

TEST(World, RoutinesAndNamedCallsRunWhenTheirTimeComesAndInOrderAtEqualTimes) {
    // The same table runs once with routines and once with named calls, which holds both to the
    // same rules of time and order.
    for (bool routines : {true, false}) {
        SCOPED_TRACE(routines ? "routines" : "named calls");
        // A routine started, or a call asked for, `seconds` from now.
        auto later = [routines](Scheduled& s, const std::string& name, float seconds,
                                std::function<void()> then = {}) {
            if (routines)
                s.after(name, seconds, std::move(then));
            else
                s.call(name, seconds, std::move(then));
        };
        expectSchedules({
            {"equal times in the order asked for",
             [later](Scheduled& s) {
                 // The names are out of alphabetical order, so an order by name could not pass for
                 // the order of asking.
                 later(s, "c", 0.5f);
                 later(s, "a", 0.5f);
                 later(s, "b", 0.5f);
             },
             3,
             {"c@2", "a@2", "b@2"}},
            {"a shorter wait asked for later comes first",
             [later](Scheduled& s) {
                 // One second is four frames and half a second is two, so the later request has to
                 // overtake the earlier one.
                 later(s, "long", 1.0f);
                 later(s, "short", 0.5f);
             },
             5,
             {"short@2", "long@4"}},
            {"one asked for by one that came, for no time, comes in the next frame",
             [later](Scheduled& s) {
                 // The second wait is asked for while the scheduler handles frame 2. Its zero
                 // delay is already over, but it is left for frame 3, so work that keeps asking
                 // for more cannot hold up a frame forever.
                 later(s, "first", 0.5f, [&s, later] { later(s, "then", 0); });
             },
             4,
             {"first@2", "then@3"}},
            {"one asked for during the walk, for no time, comes in the same frame",
             [later](Scheduled& s) {
                 later(s, "far", 10.f);
                 s.b->onUpdate = [&s, later] {
                     // Behaviours update before the scheduler's turn in a frame, so a zero wait
                     // asked for in frame 2's walk is still due in frame 2. The frame check keeps
                     // later updates from asking again.
                     if (s.eng.world().frameCount() == 2) later(s, "walk", 0);
                 };
             },
             3,
             {"walk@2"}},
            {"one asked for before any frame, for no time, comes in the first frame",
             [later](Scheduled& s) { later(s, "now", 0); },
             2,
             {"now@1"}},
        });
    }
}

TEST(World, RoutinesWakeInTheFrameTheirWaitEndsAndInStartOrderWithinIt) {
    const std::vector<ScheduleCase> cases = {
        {"time and frame waits due together keep start order",
         [](Scheduled& s) {
             // Two frames and half a second both end at frame 2. The time wait sits between the
             // two frame waits, so handling one kind before the other would break the expected
             // order.
             s.afterFrames("f1", 2);
             s.after("t", 0.5f);
             s.afterFrames("f2", 2);
         },
         3,
         {"f1@2", "t@2", "f2@2"}},
        {"a frame wait among long time waits",
         [](Scheduled& s) {
             // The long wait is started first and ends at frame 40. The short frame waits must not
             // be held back behind it.
             s.after("far", 10.f);
             s.afterFrames("soon", 3);
             s.afterFrames("next", 1);
         },
         41,
         {"next@1", "soon@3", "far@40"}},
        {"a condition set by an earlier routine is seen in the same pass",
         [](Scheduled& s) {
             // The setter was started first, so in frame 2 it raises the flag before the waiter's
             // condition is checked.
             s.after("setter", 0.5f, [&s] { s.flag = true; });
             s.when("waiter");
         },
         4,
         {"setter@2", "waiter@2"}},
        {"a condition set by a later routine is seen in the next frame",
         [](Scheduled& s) {
             // Here the waiter is checked first in frame 2 and finds the flag still down. The
             // setter raises it later in the same pass, so the waiter goes on in frame 3.
             s.when("waiter");
             s.after("setter", 0.5f, [&s] { s.flag = true; });
         },
         4,
         {"setter@2", "waiter@3"}},
        {"a routine stopped by an earlier one due in the same frame does not run",
         [](Scheduled& s) {
             // The stopper has to start before the victim to run first, when the victim's id is
             // not known yet. The shared slot is filled in afterwards and read when the stopper
             // wakes.
             auto victim = std::make_shared<RoutineId>(0);
             s.after("stopper", 0.5f, [&s, victim] { s.b->stopRoutine(*victim); });
             *victim = s.after("victim", 0.5f);
             s.after("bystander", 0.5f);
         },
         4,
         {"stopper@2", "bystander@2"}},
    };
    expectSchedules(cases);
}

TEST(World, NamedCallsRunInTimeThenCallOrderAndCancelledOnesAreDropped) {
    const std::vector<ScheduleCase> cases = {
        {"one cancelled by an earlier call due in the same frame is not called",
         [](Scheduled& s) {
             // All three are due at frame 2, so the victim is already due when it is cancelled.
             // The bystander shows that the call after it is still made.
             s.call("canceller", 0.5f, [&s] { s.b->cancelInvoke("victim"); });
             s.call("victim", 0.5f);
             s.call("bystander", 0.5f);
         },
         4,
         {"canceller@2", "bystander@2"}},
    };
    expectSchedules(cases);
}

TEST(World, AStoppedRoutineOrCancelledCallLetsGoOfWhatItHoldsAtTheNextFrame) {
    // Something else waits far ahead in each case, so the frame has nothing due: what was
    // stopped must still be let go then, not whenever the next wait ends.
    struct Case {
        const char* name;
        /// Hands `kept` to the scheduler; returns what lets it go.
        std::function<std::function<void()>(Scheduled&, std::shared_ptr<int>)> hold;
    };
    // Each entry hands over the only lasting reference to `kept` and returns the action that
    // should release it.
    const std::vector<Case> cases = {
        {"a stopped routine",
         [](Scheduled& s, std::shared_ptr<int> kept) -> std::function<void()> {
             // Moved into the routine, so that no copy stays behind and the coroutine is the sole
             // owner.
             RoutineId id = s.b->startRoutine(holdFor(5.f, std::move(kept)));
             return [&s, id] { s.b->stopRoutine(id); };
         }},
        {"a cancelled call",
         [](Scheduled& s, std::shared_ptr<int> kept) -> std::function<void()> {
             // The callback's copy is the one that lasts, since the parameter goes away when this
             // function returns.
             s.b->invoke("held", 5.f, [kept] { ++*kept; });
             return [&s] { s.b->cancelInvoke("held"); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduled s;
        // These two keep both kinds of waiting alive until frame 40, well past the 5 seconds of
        // the held ones.
        s.after("far", 10.f);
        s.call("far call", 10.f);
        auto kept = std::make_shared<int>(0);
        // A weak pointer watches without holding, so it expires exactly when the scheduler lets go
        // of its reference.
        std::weak_ptr<int> watch = kept;
        auto let = c.hold(s, std::move(kept));
        s.ticks(2);
        // Half a second has passed out of five, so the value must still be held; otherwise the
        // check after the release would prove nothing.
        ASSERT_FALSE(watch.expired());
        let();
        // One frame, in which no wait ends.
        s.ticks(1);
        EXPECT_TRUE(watch.expired());
        s.ticks(40);
        // 43 frames have run in all. The routine was asked for before the call, yet the call is
        // logged first, so the order of the two kinds does not depend on the order of asking.
        EXPECT_EQ(s.log, (std::vector<std::string>{"far call@40", "far@40"}))
            << "named calls run before routines; the others were never called";
    }
}

TEST(World, ABehaviourRegisteredDuringTheWalkIsUpdatedFromTheNextFrame) {
    // A node taken out of the world and put back is registered anew, at the end of the
    // order; it has started already, so only its registration keeps it out of this walk.
    struct Case {
        const char* name;
        int actor;  ///< the behaviour whose update puts "b" back
        std::vector<std::string> thisFrame;
    };
    const std::vector<Case> cases = {
        {"put back by an earlier one", 0, {"a", "c", "d"}},
        {"put back by a later one", 3, {"a", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FourInTheWalk w;
        // Taken out before the frame, so b has no place in the walk until the actor puts it back.
        w.nodes[1]->removeFromParent();
        // Started survives leaving the world. Without this, a pending start could also explain why
        // b is missing from the frame.
        ASSERT_TRUE(w.nodes[1]->getBehaviour<Named>()->started());
        w.onceIn(c.actor, [&w] { w.eng.world().spawn(w.nodes[1]); });
        EXPECT_EQ(w.frame(), c.thisFrame);
        // The second frame finds b after d, at its new place, instead of in its old one between a
        // and c.
        EXPECT_EQ(w.frame(), (std::vector<std::string>{"a", "c", "d", "b"}));
    }
}

TEST(World, TheWalkUpdatesOnlyStartedAndEnabledBehaviours) {
    // Each way a behaviour in the walk can be disabled, enabled or not started yet when its
    // turn comes; "b" is the one concerned, "a" to "d" update in that order.
    enum class Step { DisableBefore, Disable, Enable, ShowUnstarted, CopyDisabled, CopyEnabled };
    struct Case {
        const char* name;
        Step step;
        int actor;  ///< the behaviour whose update takes the step (-1: before the frame)
        std::vector<std::string> thisFrame, nextFrame;
    };
    const std::vector<Case> cases = {
        {"disabled before the frame", Step::DisableBefore, -1, {"a", "c", "d"}, {"a", "c", "d"}},
        {"disabled by an earlier one", Step::Disable, 0, {"a", "c", "d"}, {"a", "c", "d"}},
        {"disabled by a later one", Step::Disable, 2, {"a", "b", "c", "d"}, {"a", "c", "d"}},
        {"enabled again by an earlier one",
         Step::Enable,
         0,
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"}},
        {"enabled again by a later one", Step::Enable, 2, {"a", "c", "d"}, {"a", "b", "c", "d"}},
        // Never started (its node was hidden from the first): shown ahead of the walk, it
        // waits for its start at the next frame.
        {"shown unstarted by an earlier one",
         Step::ShowUnstarted,
         0,
         {"a", "c", "d"},
         {"a", "b", "c", "d"}},
        // A copy of a started behaviour has not started: it is updated once it has, and a
        // disabled one not until it is enabled.
        {"copied disabled", Step::CopyDisabled, -1, {"a", "c", "d"}, {"a", "c", "d"}},
        {"copied enabled", Step::CopyEnabled, -1, {"a", "c", "d", "b"}, {"a", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        std::vector<std::string> log;
        auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
        Node::Ptr b = nodes[1];
        // Hidden before the first frame, so the behaviour never gets its start.
        if (c.step == Step::ShowUnstarted) b->setActive(false);
        eng.tick(1 / 60.f);
        // Disabled after that first frame, so here the behaviour has started and only waits to be
        // enabled.
        if (c.step == Step::Enable) b->getBehaviour<Named>()->setEnabled(false);
        if (c.step == Step::CopyDisabled || c.step == Step::CopyEnabled) {
            ASSERT_TRUE(b->getBehaviour<Named>()->started());
            if (c.step == Step::CopyDisabled) b->getBehaviour<Named>()->setEnabled(false);
            // The copy carries over the log pointer and the disabled state, but not the fact of
            // having started.
            auto copy = b->clone();
            // The copy takes the original's part as "b". It is registered at spawn, so an enabled
            // copy updates after d and not between a and c.
            b->removeFromParent();
            b = eng.world().spawn(copy);
            ASSERT_FALSE(b->getBehaviour<Named>()->started());
        }
        // Performs the change the case asks for. The copy cases match none of the conditions, as
        // their work was done during set-up.
        auto take = [&c, b] {
            auto named = b->getBehaviour<Named>();
            if (c.step == Step::DisableBefore || c.step == Step::Disable) named->setEnabled(false);
            if (c.step == Step::Enable) named->setEnabled(true);
            if (c.step == Step::ShowUnstarted) b->setActive(true);
        };
        bool taken = false;  // once, in the actor's next update
        // A negative actor means the change happens between frames, before the walk begins.
        if (c.actor < 0)
            take();
        else
            nodes[static_cast<size_t>(c.actor)]->getBehaviour<Named>()->onUpdate = [&take, &taken] {
                if (!taken) take();
                taken = true;
            };
        log.clear();
        eng.tick(1 / 60.f);
        EXPECT_EQ(log, c.thisFrame);
        log.clear();
        // The second frame shows the settled state: a change that came too late for the first walk
        // counts here.
        eng.tick(1 / 60.f);
        EXPECT_EQ(log, c.nextFrame);
    }
}

TEST(World, TheWalkFollowsTheListWhenAnUpdateMakesItGrow) {
    // "a" registers enough new behaviours that the list moves to a larger buffer, and then
    // changes a later one: the rest of the walk reads the moved list, not the old one.
    enum class Then { Nothing, RemoveC, ShowD, ShowDThenRemoveC };
    struct Case {
        const char* name;
        Then then;
        std::vector<std::string> thisFrame;
    };
    const std::vector<Case> cases = {
        {"grows", Then::Nothing, {"a", "b", "c", "d"}},
        {"grows, then c leaves", Then::RemoveC, {"a", "b", "d"}},
        {"grows, then d shows ahead", Then::ShowD, {"a", "b", "c", "d"}},
        {"grows, d shows, c leaves", Then::ShowDThenRemoveC, {"a", "b", "d"}},
    };
    constexpr int kNew = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine eng;
        std::vector<std::string> log;
        auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
        // Two cases show d again, so for them it is hidden first and then shown from inside the
        // walk.
        const bool showD = c.then == Then::ShowD || c.then == Then::ShowDThenRemoveC;
        eng.tick(1 / 60.f);
        if (showD) nodes[3]->setActive(false);  // started, then hidden
        std::vector<Node::Ptr> spawned;
        bool grown = false;  // once, in a's next update
        nodes[0]->getBehaviour<Named>()->onUpdate = [&] {
            if (grown) return;
            grown = true;
            // Registers the new behaviours while a's own update is still running, which makes the
            // list grow under the walk.
            for (int i = 0; i < kNew; ++i) {
                auto n = eng.world().spawn(Node::create("new"));
                n->addBehaviour<Named>()->log = &log;
                spawned.push_back(n);
            }
            // The changes come after the growth on purpose: they have to reach the list the walk
            // goes on reading. c and d both lie ahead of a, so their effect shows in this same
            // frame.
            if (showD) nodes[3]->setActive(true);
            if (c.then == Then::RemoveC || c.then == Then::ShowDThenRemoveC)
                nodes[2]->removeFromParent();
        };
        log.clear();
        eng.tick(1 / 60.f);
        EXPECT_EQ(log, c.thisFrame) << "the new ones wait for the next frame";
        log.clear();
        eng.tick(1 / 60.f);
        std::vector<std::string> next = c.thisFrame;
        // The settled order is what updated in the first frame followed by the 200 newcomers,
        // since these were registered last.
        next.insert(next.end(), kNew, "new");
        EXPECT_EQ(log, next);
    }
}

TEST(World, ABehaviourFreedDuringTheFrameIsNeverTouched) {
    Engine eng;
    std::vector<std::string> log;
    auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c"});
    eng.tick(1 / 60.f);
    nodes[0]->getBehaviour<Named>()->onUpdate = [&nodes] {
        // The last owner lets go: the node and its behaviour are freed in the middle of the walk.
        if (nodes[1]) {
            // Removed from the tree first, so that the reset drops the last reference and frees
            // the node at once. The walk's next place belonged to b and must be passed over
            // without reading the freed behaviour.
            nodes[1]->removeFromParent();
            nodes[1].reset();
        }
    };
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    // Two remain of three: the freed behaviour has left the count as well.
    EXPECT_EQ(eng.world().behaviourCount(), 2u);
}

TEST(World, ABehaviourHeldPastItsNodeSeesTheNodeGone) {
    // Each way a node can be freed while something else still holds one of its behaviours.
    enum class Way { DestroyedInWorld, DetachedFromWorld, TemplateDropped };
    for (Way way : {Way::DestroyedInWorld, Way::DetachedFromWorld, Way::TemplateDropped}) {
        Engine eng;
        std::vector<std::string> log;
        auto n = Node::create("held");
        // This reference outlives the node, which is the situation under test.
        std::shared_ptr<Named> held = n->addBehaviour<Named>();
        held->log = &log;
        // A template never enters the world, so it is freed by dropping its handle alone.
        if (way != Way::TemplateDropped) eng.world().spawn(n);
        eng.tick(1 / 60.f);
        ASSERT_TRUE(alive(held));
        std::weak_ptr<Node> watch = n;
        if (way == Way::DestroyedInWorld) n->destroy();
        if (way == Way::DetachedFromWorld) n->removeFromParent();
        // Drops the test's own handle. A node marked for destruction is still held by the tree, so
        // the tick below is needed before it is freed.
        n.reset();
        eng.tick(1 / 60.f);
        ASSERT_TRUE(watch.expired()) << "the node itself is freed";
        // The behaviour must not keep the address of the freed node. The answers that follow all
        // have to do without a node or a world.
        EXPECT_EQ(held->node(), nullptr);
        EXPECT_FALSE(alive(held));
        EXPECT_EQ(held->world(), nullptr);
        EXPECT_FALSE(held->isActiveAndEnabled());
        held->setEnabled(false);  // harmless on an orphan
        EXPECT_FALSE(held->isInvoking("x"));
    }
}

/// Destroys another node when it is destroyed itself (a unit taking its shot along).
struct TakesAlong : CloneableBehaviour<TakesAlong> {
    std::vector<std::string>* log = nullptr;
    // Owns the other node until this one is destroyed, so the pair can be linked before the test
    // drops its handles.
    Node::Ptr along;
    void onDestroy() override {
        // Logs before passing the destruction on, so a node always comes ahead of the one it takes
        // along.
        log->push_back(node()->name);
        if (along) along->destroy();
        along = nullptr;
    }
};

TEST(World, DestroyedNodesAreFreedAtTheEndOfTheirFrameFrameAfterFrame) {
    // Frame after frame, with destroys chained through onDestroy: each frame ends with
    // exactly the nodes destroyed in it gone and freed, in the order they were destroyed,
    // and nothing destroyed in an earlier frame is destroyed again or held.
    struct Frame {
        // Each index may appear once over all frames, because the handle of a destroyed node is
        // null from then on.
        std::vector<int> destroyed;  ///< nodes destroyed during the frame, in this order
        std::vector<std::string> want;
    };
    // Node i takes node along[i] with it (-1: none).
    const std::vector<int> along = {1, 2, -1, -1, 5, -1, -1, 8, -1, -1};
    // clang-format off
    const std::vector<Frame> frames = {
        {{3}, {"n3"}},
        {{0}, {"n0", "n1", "n2"}},
        {{}, {}},
        {{6, 4, 9}, {"n6", "n4", "n9", "n5"}},
        {{7}, {"n7", "n8"}},
    };
    // clang-format on
    Engine eng;
    std::vector<std::string> log;
    std::vector<Node::Ptr> nodes;
    for (size_t i = 0; i < along.size(); ++i) {
        auto n = Node::create("n" + std::to_string(i));
        n->addBehaviour<TakesAlong>()->log = &log;
        eng.world().spawn(n);
        nodes.push_back(n);
    }
    // The links form the chains 0, 1, 2 and 4, 5 and 7, 8. Nodes 3, 6 and 9 stand alone.
    for (size_t i = 0; i < along.size(); ++i)
        if (along[i] >= 0)
            nodes[i]->getBehaviour<TakesAlong>()->along = nodes[static_cast<size_t>(along[i])];
    // Weak pointers, so that watching does not keep a destroyed node alive.
    std::vector<std::weak_ptr<Node>> watch(nodes.begin(), nodes.end());
    std::vector<bool> gone(nodes.size(), false);
    eng.tick(1 / 60.f);
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        log.clear();
        // A node taken along is appended to the destructions still to come. With 6, 4, 9 asked
        // for, n4 adds n5 while n9 is waiting, which gives n6, n4, n9, n5.
        for (int i : frames[f].destroyed) nodes[static_cast<size_t>(i)]->destroy();
        for (auto& n : nodes) n.reset();  // only the tree and the world hold them now
        eng.tick(1 / 60.f);
        EXPECT_EQ(log, frames[f].want);
        // Turns a logged name back into its index, "n5" into 5. The marks add up over the frames,
        // so a node gone earlier is expected to stay gone.
        for (const auto& name : log) gone[static_cast<size_t>(std::stoi(name.substr(1)))] = true;
        for (size_t i = 0; i < watch.size(); ++i) {
            EXPECT_EQ(watch[i].expired(), gone[i]) << "n" << i;
            // Takes the handles back for the next frame's destroy calls; a freed node yields null.
            nodes[i] = watch[i].lock();
        }
        // The root keeps one child for each node not yet gone: 9, 6, 6, 2 and 0 over the five
        // frames.
        EXPECT_EQ(eng.world().sceneRoot()->childCount(),
                  static_cast<size_t>(std::count(gone.begin(), gone.end(), false)));
    }
}

// Overrides no callback, so it has nothing to do in an update.
struct Quiet : CloneableBehaviour<Quiet> {};

TEST(World, BehavioursWithNothingToUpdateLeaveTheWalkWithoutDisturbingItsOrder) {
    Engine eng;
    std::vector<std::string> log;
    auto a = spawnNamed(eng.world(), log, {"a"});
    // The quiet nodes are registered between the others, so dropping them from the walk has to
    // close gaps in its middle.
    auto q = eng.world().spawn(Node::create("q"));
    auto quiet = q->addBehaviour<Quiet>();
    auto b = spawnNamed(eng.world(), log, {"b"});
    auto r = eng.world().spawn(Node::create("r"));
    r->addBehaviour<Quiet>();
    auto c = spawnNamed(eng.world(), log, {"c"});
    for (int i = 0; i < 3; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a", "b", "c"}));
    EXPECT_TRUE(quiet->started());
    // Three that update and two quiet ones: leaving the walk is not the same as leaving the world.
    EXPECT_EQ(eng.world().behaviourCount(), 5u) << "quiet behaviours stay registered";
    // Leaving and coming back: the quiet one is not asked again, the others keep their order.
    q->removeFromParent();
    b[0]->removeFromParent();
    eng.world().spawn(q);
    eng.world().spawn(b[0]);
    spawnNamed(eng.world(), log, {"e"});
    log.clear();
    eng.tick(1 / 60.f);
    // q and b were both registered anew behind c, followed by e. The quiet one leaves no trace in
    // the log but does count, which makes six.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b", "e"}));
    EXPECT_EQ(eng.world().behaviourCount(), 6u);
}

// Counts its steps and can run a hook from inside one, which lets a test change the list of
// systems while it is being stepped.
struct CountingSystem : FrameSystem {
    int steps = 0;
    std::function<void()> onStep;
    void step(float) override {
        ++steps;
        if (onStep) onStep();
    }
};

TEST(World, ASystemAddedDuringAStepIsSteppedFromTheNextFrame) {
    // Few systems and more than a frame usually has.
    for (size_t count : {size_t{2}, size_t{12}}) {
        Engine eng;
        // Sized once and never resized, because the world is given pointers to the elements.
        std::vector<CountingSystem> systems(count);
        CountingSystem added;
        for (auto& s : systems) eng.world().addLateSystem(&s);
        systems[0].onStep = [&] {
            eng.world().addLateSystem(&added);
            systems[0].onStep = nullptr;
        };
        eng.tick(1 / 60.f);
        // The new system was added by the first one, so the rest of the step still lay ahead; even
        // so it has to wait a frame.
        EXPECT_EQ(added.steps, 0) << count << " systems";
        eng.tick(1 / 60.f);
        EXPECT_EQ(added.steps, 1) << count << " systems";
        for (auto& s : systems) EXPECT_EQ(s.steps, 2) << count << " systems";
        // The engine is declared before the systems and so is destroyed after them. They are taken
        // out here so that it is not left with pointers to systems already gone.
        for (auto& s : systems) eng.world().removeSystem(&s);
        eng.world().removeSystem(&added);
    }
}

TEST(World, ANodeHeldPastItsSceneIsDetachedFromTheFreedRoot) {
    // A node kept outside the world (a list, a target) when its scene goes away must be left
    // parentless, not pointing at the root that was freed with the scene.
    struct Case {
        const char* what;
        bool persistent;
        // Takes the owning pointer by reference, so a case can free the engine itself and leave
        // the pointer null.
        std::function<void(std::unique_ptr<Engine>&)> end;
    };
    const Case cases[] = {
        {"scene loaded at once", false,
         [](std::unique_ptr<Engine>& e) { e->world().loadSceneNow("Next"); }},
        {"scene loaded at the end of a frame", false,
         [](std::unique_ptr<Engine>& e) {
             // This load waits for the end of a frame, so the tick is what replaces the scene.
             e->world().loadScene("Next");
             e->tick(1 / 60.f);
         }},
        {"scene node, world shut down and freed", false,
         [](std::unique_ptr<Engine>& e) {
             e->world().shutdown();
             e.reset();
         }},
        {"persistent node, world freed", true, [](std::unique_ptr<Engine>& e) { e.reset(); }},
    };
    for (const Case& c : cases) {
        auto eng = std::make_unique<Engine>();
        // Gives the next scene one node of its own, by which the end of the test can tell that the
        // load happened.
        eng->world().registerScene("Next", [](World& w) { w.spawn(Node::create("fresh")); });
        std::vector<std::string> log;
        auto kept = eng->world().spawn(Node::create("kept"), c.persistent);
        kept->position = {2, 0, 3};
        auto inner = Node::create("inner");
        inner->position = {1, 0, 1};
        // The log is set before the node is added to `kept`, which is already in the world, since
        // joining it runs awake.
        inner->addBehaviour<Recorder>()->log = &log;
        kept->addChild(inner);
        auto sleeping = eng->world().spawn(Node::create("sleeping"), c.persistent);
        // A node hidden by its own flag. Being detached must not turn it active, just as it must
        // not turn the others inactive.
        sleeping->setActive(false);
        eng->tick(1 / 60.f);
        ASSERT_TRUE(kept->world() != nullptr) << c.what;

        c.end(eng);

        EXPECT_EQ(kept->parent(), nullptr) << c.what;
        EXPECT_EQ(kept->world(), nullptr) << c.what;
        // With no parent there is no place among siblings, which is given as -1.
        EXPECT_EQ(kept->siblingIndex(), -1) << c.what;
        EXPECT_EQ(inner->parent(), kept.get()) << c.what << ": its own subtree stays whole";
        EXPECT_EQ(kept->worldPosition(), (Vec3{2, 0, 3})) << c.what;
        // The inner offset of 1, 0, 1 is added to the kept node's 2, 0, 3. Nothing from the old
        // root enters the sum.
        EXPECT_EQ(inner->worldPosition(), (Vec3{3, 0, 4})) << c.what;
        EXPECT_TRUE(kept->activeInHierarchy()) << c.what;
        EXPECT_TRUE(inner->activeInHierarchy()) << c.what;
        EXPECT_FALSE(sleeping->activeInHierarchy()) << c.what;
        EXPECT_TRUE(kept->destroyed()) << c.what << ": it went with its scene";
        // The child's behaviour was told of the destruction too, although the test still holds the
        // node's owner.
        EXPECT_EQ(log.back(), "inner:destroy") << c.what;
        // Moving and searching it touches only what it owns.
        kept->setWorldPosition({5, 0, 5});
        // The child follows its moved parent: 5, 0, 5 plus its own 1, 0, 1.
        EXPECT_EQ(inner->worldPosition(), (Vec3{6, 0, 6})) << c.what;
        EXPECT_EQ(kept->find("inner"), inner) << c.what;
        // Both calls come late: the node already has no parent and is already destroyed. The
        // checks below show that the new scene does not change because of them.
        kept->removeFromParent();
        kept->destroy();
        // Null in the cases that freed the engine, where no next scene exists to look at.
        if (eng) {
            // The world went on with the next scene, untouched by the old node.
            ASSERT_EQ(eng->world().sceneRoot()->childCount(), 1u) << c.what;
            EXPECT_EQ(eng->world().sceneRoot()->child(0)->name, "fresh") << c.what;
        }
    }
}

}  // namespace
}  // namespace ma
