#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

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
    EXPECT_EQ(log, (std::vector<std::string>{"a:awake", "a:enable"}));
    eng.tick(1 / 60.f);
    EXPECT_EQ(log.back(), "a:update");
    EXPECT_EQ(log[2], "a:start");
    log.clear();
    n->setActive(false);
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a:disable"}));
    log.clear();
    n->setActive(true);
    n->destroy();
    EXPECT_FALSE(n->destroyed()) << "destruction waits for the end of the frame";
    eng.tick(1 / 60.f);
    EXPECT_TRUE(n->destroyed());
    EXPECT_EQ(log, (std::vector<std::string>{"a:enable", "a:disable", "a:destroy"}));
    EXPECT_EQ(eng.world().sceneRoot()->childCount(), 0u);
}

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
    for (int i = 0; i < 29; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(w->stamps.size(), 1u);
    eng.tick(1 / 60.f);
    ASSERT_EQ(w->stamps.size(), 2u);
    EXPECT_NEAR(w->stamps[1], 0.5, 1e-6);
    eng.tick(1 / 60.f);
    eng.tick(1 / 60.f);
    EXPECT_EQ(w->stamps.size(), 3u);

    auto w2 = n->addBehaviour<Waiter>();
    w2->startRoutine(w2->run());
    n->setActive(false);
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    n->setActive(true);
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(w2->stamps.size(), 1u) << "deactivating the node stops its routines for good";
}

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
    for (int i = 0; i < 10; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(b->isInvoking("A"));
}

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
    h->value = 7;
    auto copy = tpl->clone();
    auto hc = copy->getBehaviour<Holder>();
    ASSERT_TRUE(hc);
    EXPECT_EQ(hc->value, 7);
    EXPECT_EQ(hc->bar, copy->find("bar").get());
    EXPECT_NE(hc->bar, bar.get());
}

struct Named : CloneableBehaviour<Named> {
    std::vector<std::string>* log = nullptr;
    std::function<void()> onUpdate;
    void update(float) override {
        log->push_back(node()->name);
        if (onUpdate) onUpdate();
    }
};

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

TEST(World, UpdateOrderIsRegistrationOrderAcrossLeavesAndReturns) {
    Engine eng;
    std::vector<std::string> log;
    auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    nodes[1]->removeFromParent();
    nodes[2]->destroy();
    EXPECT_EQ(eng.world().behaviourCount(), 3u) << "a detached node's behaviour leaves at once";
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d"})) << "c is pending destruction";
    EXPECT_EQ(eng.world().behaviourCount(), 2u);
    eng.world().spawn(nodes[1]);
    log.clear();
    eng.tick(1 / 60.f);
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
    nodes[2]->setActive(true);
    nodes[1]->setActive(true);
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d", "inner"}));
    // Hidden and shown again between two frames, and a newcomer at the end.
    nodes[0]->setActive(false);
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
        Engine eng;
        std::vector<std::string> log;
        auto nodes = spawnNamed(eng.world(), log, {"a", "b", "c", "d"});
        eng.tick(1 / 60.f);
        if (c.show) nodes[static_cast<size_t>(c.target)]->setActive(false);
        bool done = false;
        nodes[static_cast<size_t>(c.actor)]->getBehaviour<Named>()->onUpdate = [&] {
            if (done) return;
            done = true;
            nodes[static_cast<size_t>(c.target)]->setActive(c.show);
        };
        log.clear();
        eng.tick(1 / 60.f);
        EXPECT_EQ(log, c.thisFrame);
        // From the next frame on, every shown node once, in registration order.
        log.clear();
        eng.tick(1 / 60.f);
        std::vector<std::string> next;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->activeInHierarchy()) next.push_back(nodes[i]->name);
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
            nodes[1]->removeFromParent();
            nodes[1].reset();
        }
    };
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(eng.world().behaviourCount(), 2u);
}

TEST(World, ABehaviourHeldPastItsNodeSeesTheNodeGone) {
    // Each way a node can be freed while something else still holds one of its behaviours.
    enum class Way { DestroyedInWorld, DetachedFromWorld, TemplateDropped };
    for (Way way : {Way::DestroyedInWorld, Way::DetachedFromWorld, Way::TemplateDropped}) {
        Engine eng;
        std::vector<std::string> log;
        auto n = Node::create("held");
        std::shared_ptr<Named> held = n->addBehaviour<Named>();
        held->log = &log;
        if (way != Way::TemplateDropped) eng.world().spawn(n);
        eng.tick(1 / 60.f);
        ASSERT_TRUE(alive(held));
        std::weak_ptr<Node> watch = n;
        if (way == Way::DestroyedInWorld) n->destroy();
        if (way == Way::DetachedFromWorld) n->removeFromParent();
        n.reset();
        eng.tick(1 / 60.f);
        ASSERT_TRUE(watch.expired()) << "the node itself is freed";
        EXPECT_EQ(held->node(), nullptr);
        EXPECT_FALSE(alive(held));
        EXPECT_EQ(held->world(), nullptr);
        EXPECT_FALSE(held->isActiveAndEnabled());
        held->setEnabled(false);  // harmless on an orphan
        EXPECT_FALSE(held->isInvoking("x"));
    }
}

struct Quiet : CloneableBehaviour<Quiet> {};

TEST(World, BehavioursWithNothingToUpdateLeaveTheWalkWithoutDisturbingItsOrder) {
    Engine eng;
    std::vector<std::string> log;
    auto a = spawnNamed(eng.world(), log, {"a"});
    auto q = eng.world().spawn(Node::create("q"));
    auto quiet = q->addBehaviour<Quiet>();
    auto b = spawnNamed(eng.world(), log, {"b"});
    auto r = eng.world().spawn(Node::create("r"));
    r->addBehaviour<Quiet>();
    auto c = spawnNamed(eng.world(), log, {"c"});
    for (int i = 0; i < 3; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a", "b", "c"}));
    EXPECT_TRUE(quiet->started());
    EXPECT_EQ(eng.world().behaviourCount(), 5u) << "quiet behaviours stay registered";
    // Leaving and coming back: the quiet one is not asked again, the others keep their order.
    q->removeFromParent();
    b[0]->removeFromParent();
    eng.world().spawn(q);
    eng.world().spawn(b[0]);
    spawnNamed(eng.world(), log, {"e"});
    log.clear();
    eng.tick(1 / 60.f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b", "e"}));
    EXPECT_EQ(eng.world().behaviourCount(), 6u);
}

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
        std::vector<CountingSystem> systems(count);
        CountingSystem added;
        for (auto& s : systems) eng.world().addLateSystem(&s);
        systems[0].onStep = [&] {
            eng.world().addLateSystem(&added);
            systems[0].onStep = nullptr;
        };
        eng.tick(1 / 60.f);
        EXPECT_EQ(added.steps, 0) << count << " systems";
        eng.tick(1 / 60.f);
        EXPECT_EQ(added.steps, 1) << count << " systems";
        for (auto& s : systems) EXPECT_EQ(s.steps, 2) << count << " systems";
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
        std::function<void(std::unique_ptr<Engine>&)> end;
    };
    const Case cases[] = {
        {"scene loaded at once", false,
         [](std::unique_ptr<Engine>& e) { e->world().loadSceneNow("Next"); }},
        {"scene loaded at the end of a frame", false,
         [](std::unique_ptr<Engine>& e) {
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
        eng->world().registerScene("Next", [](World& w) { w.spawn(Node::create("fresh")); });
        std::vector<std::string> log;
        auto kept = eng->world().spawn(Node::create("kept"), c.persistent);
        kept->position = {2, 0, 3};
        auto inner = Node::create("inner");
        inner->position = {1, 0, 1};
        inner->addBehaviour<Recorder>()->log = &log;
        kept->addChild(inner);
        auto sleeping = eng->world().spawn(Node::create("sleeping"), c.persistent);
        sleeping->setActive(false);
        eng->tick(1 / 60.f);
        ASSERT_TRUE(kept->world() != nullptr) << c.what;

        c.end(eng);

        EXPECT_EQ(kept->parent(), nullptr) << c.what;
        EXPECT_EQ(kept->world(), nullptr) << c.what;
        EXPECT_EQ(kept->siblingIndex(), -1) << c.what;
        EXPECT_EQ(inner->parent(), kept.get()) << c.what << ": its own subtree stays whole";
        EXPECT_EQ(kept->worldPosition(), (Vec3{2, 0, 3})) << c.what;
        EXPECT_EQ(inner->worldPosition(), (Vec3{3, 0, 4})) << c.what;
        EXPECT_TRUE(kept->activeInHierarchy()) << c.what;
        EXPECT_TRUE(inner->activeInHierarchy()) << c.what;
        EXPECT_FALSE(sleeping->activeInHierarchy()) << c.what;
        EXPECT_TRUE(kept->destroyed()) << c.what << ": it went with its scene";
        EXPECT_EQ(log.back(), "inner:destroy") << c.what;
        // Moving and searching it touches only what it owns.
        kept->setWorldPosition({5, 0, 5});
        EXPECT_EQ(inner->worldPosition(), (Vec3{6, 0, 6})) << c.what;
        EXPECT_EQ(kept->find("inner"), inner) << c.what;
        kept->removeFromParent();
        kept->destroy();
        if (eng) {
            // The world went on with the next scene, untouched by the old node.
            ASSERT_EQ(eng->world().sceneRoot()->childCount(), 1u) << c.what;
            EXPECT_EQ(eng->world().sceneRoot()->child(0)->name, "fresh") << c.what;
        }
    }
}

}  // namespace
}  // namespace ma
