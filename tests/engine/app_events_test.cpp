/*
 * Checks how pause, resume and quit reach their handlers, and the ways a handler stops hearing
 * them. The first cases drive an AppEvents object directly and count or log the calls. The last
 * goes through an Engine, where a behaviour subscribes in awake() and lets go in onDestroy(). A
 * handler can be dropped by its token or through a Subscription object, which may live longer than
 * the events it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

TEST(AppEvents, PauseAndResumeReportOnlyChanges) {
    AppEvents events;
    std::vector<bool> seen;
    events.onPause([&](bool p) { seen.push_back(p); });
    events.resume();  // already running
    events.pause();
    events.pause();  // already paused
    events.resume();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(events.paused());
}

TEST(AppEvents, QuitRunsEveryHandlerExactlyOnce) {
    AppEvents events;
    int a = 0, b = 0, pauses = 0;
    events.onQuit([&] { ++a; });
    events.onQuit([&] {
        ++b;
        events.quit();  // re-entrant quit from a handler does not run anyone twice
    });
    events.onPause([&](bool) { ++pauses; });
    events.quit();
    events.quit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(events.quitted());
    events.pause();
    EXPECT_EQ(pauses, 0) << "a quitted app does not pause any more";
}

TEST(AppEvents, UnsubscribeByTokenAndFromInsideAHandler) {
    AppEvents events;
    std::vector<std::string> log;
    // Declared ahead of the first handler so that its lambda can refer to it. The real token is
    // filled in by the second onPause, before any event fires.
    AppEvents::Token second = 0;
    auto first = events.onPause([&](bool) {
        log.push_back("first");
        events.unsubscribe(second);  // removed before its turn: not called this time either
    });
    second = events.onPause([&](bool) { log.push_back("second"); });
    events.pause();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    events.unsubscribe(first);
    events.resume();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(events.handlerCount(), 0u);
}

TEST(AppEvents, SubscriptionUnsubscribesWhenResetAndMayOutliveTheEvents) {
    int quits = 0;
    AppEvents::Subscription kept;
    {
        AppEvents events;
        auto sub = events.subscribeQuit([&] { ++quits; });
        EXPECT_TRUE(sub.active());
        kept = events.subscribeQuit([&] { ++quits; });
        sub.reset();
        EXPECT_FALSE(sub.active());
        events.quit();
        // Only kept is still subscribed at the quit, so the count is 1 and not 2.
        EXPECT_EQ(quits, 1);
    }
    EXPECT_FALSE(kept.active());
    kept.reset();  // the events are gone: nothing to touch, no crash
}

struct QuitListener : CloneableBehaviour<QuitListener> {
    int* quits = nullptr;
    AppEvents::Subscription sub;
    // The handler reads quits when it runs, not when it subscribes, so a test may set the pointer
    // after addBehaviour returns.
    void awake() override {
        sub = appEvents().subscribeQuit([this] { ++*quits; });
    }
    void onDestroy() override { sub.reset(); }
};

TEST(AppEvents, ABehaviourDestroyedBeforeQuitHearsNothing) {
    Engine eng;
    int quits = 0;
    auto keep = eng.world().spawn(Node::create("keep"));
    keep->addBehaviour<QuitListener>()->quits = &quits;
    auto gone = eng.world().spawn(Node::create("gone"));
    gone->addBehaviour<QuitListener>()->quits = &quits;
    gone->destroy();
    eng.tick(Engine::kFixedStep);
    eng.appEvents().quit();
    // Only the listener on keep adds to the count; the one on gone reset its subscription in
    // onDestroy().
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace ma
