/*
 * Presses, moves, releases and cancels a pointer at fixed canvas points and checks which interface
 * node and which world handler get each gesture. The fixture holds one engine, a canvas with a
 * clickable button, a click counter and one log that the recording handlers share, so calls to
 * different handlers can be compared as a single ordered list. The last test builds an engine of
 * its own for each case and, from inside the handlers' calls, compares the hit the router offers
 * with a hit test made at that moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui_hit_test.h"

namespace ma {
namespace {

// Appends "name:call@x" to a log owned by the test, with x cut to a whole number and y left out.
// The log pointer is used unchecked, so it must be set before the handler is registered.
struct RecordingHandler : WorldPointerHandler {
    std::string name;
    bool take = true;
    std::vector<std::string>* log = nullptr;
    bool pointerDown(Vec2 p) override {
        log->push_back(name + ":down@" + std::to_string(static_cast<int>(p.x)));
        // The answer decides who owns the gesture: after false the router asks the next handler,
        // after true the moves and the release come here.
        return take;
    }
    void pointerMove(Vec2 p) override {
        log->push_back(name + ":move@" + std::to_string(static_cast<int>(p.x)));
    }
    void pointerUp(Vec2 p) override {
        log->push_back(name + ":up@" + std::to_string(static_cast<int>(p.x)));
    }
};

class PointerRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = eng.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        // A button in the top half of the canvas, centred at (540, 480).
        button = canvas->addChild(Node::createUi("Button", {400, 200}, {0, -480}));
        // The button covers x 340 to 740 and y 380 to 580; the points the tests use are chosen
        // against these bounds.
        button->raycastTarget = true;
        button->onClick = [this] { ++clicks; };
    }
    // The caller gets the sole owning pointer and must keep it for as long as the handler should
    // be called, because registration does not keep a handler alive.
    std::shared_ptr<RecordingHandler> handler(std::string name, bool take) {
        auto h = std::make_shared<RecordingHandler>();
        h->name = std::move(name);
        h->take = take;
        h->log = &log;
        return h;
    }
    Engine eng;
    Node::Ptr canvas, button;
    int clicks = 0;
    std::vector<std::string> log;
};

TEST_F(PointerRouterTest, InterfaceTakesThePressBeforeTheWorld) {
    auto h = handler("board", true);
    eng.pointer().addWorldHandler(h);
    auto r = eng.pointer().down({540, 480});
    EXPECT_EQ(r.ui, button.get());
    EXPECT_EQ(r.world, nullptr);
    EXPECT_TRUE(eng.pointer().pointerOverUi());
    EXPECT_EQ(eng.pointer().up({540, 480}), button.get());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.empty()) << "a press on a button never reaches the board";
}

TEST_F(PointerRouterTest, PressesOffTheInterfaceGoToWorldHandlersByPriority) {
    auto low = handler("low", true);
    auto declines = handler("declines", false);
    auto high = handler("high", true);
    eng.pointer().addWorldHandler(low, {.priority = 0});
    eng.pointer().addWorldHandler(declines, {.priority = 5});
    eng.pointer().addWorldHandler(high, {.priority = 5});
    // Two handlers share priority 5, and the one registered first is asked first. It declines, the
    // next one takes the press, and the handler at priority 0 hears nothing.
    auto r = eng.pointer().down({100, 1500});
    EXPECT_EQ(r.ui, nullptr);
    EXPECT_EQ(r.world, high.get());
    eng.pointer().move({200, 1500});
    // The return value names a clicked interface node, so a gesture owned by a world handler ends
    // with null even though that handler gets its release.
    EXPECT_EQ(eng.pointer().up({300, 1500}), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"declines:down@100", "high:down@100", "high:move@200",
                                             "high:up@300"}));
    EXPECT_EQ(clicks, 0);
}

TEST_F(PointerRouterTest, AnOverlayBlocksTheButtonUnderIt) {
    // Added after the button, the overlay lies on top of it and covers the whole canvas.
    auto overlay = canvas->addChild(Node::createUi("Overlay", {1080, 1920}));
    overlay->raycastTarget = true;
    auto h = handler("board", true);
    eng.pointer().addWorldHandler(h);
    auto r = eng.pointer().down({540, 480});
    EXPECT_EQ(r.ui, overlay.get());
    // The overlay has no onClick, and the press does not fall through to the button, so there is
    // no clicked node to return.
    EXPECT_EQ(eng.pointer().up({540, 480}), nullptr);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(PointerRouterTest, HandlersThatAskForItAreOfferedPressesOverTheInterface) {
    auto h = handler("unit", true);
    // With this option one press can have both an interface target and a world owner; without it
    // the button would keep the press to itself.
    eng.pointer().addWorldHandler(h, {.alsoOverInterface = true});
    auto r = eng.pointer().down({540, 480});
    EXPECT_EQ(r.ui, button.get());
    EXPECT_EQ(r.world, h.get());
    EXPECT_EQ(log, (std::vector<std::string>{"unit:down@540"}));
}

TEST_F(PointerRouterTest, OverUiAndTheTagOfAnyTargetUnderThePoint) {
    // Centred at (540, 1560), the panel fills the width from y 1260 to 1860, so (540, 1000) falls
    // in the gap between it and the button's lower edge at 580.
    auto home = canvas->addChild(Node::createUi("HomePanel", {1080, 600}, {0, 600}));
    home->raycastTarget = true;
    home->tag = "Home";
    auto badge = home->addChild(Node::createUi("Badge", {100, 100}));
    badge->raycastTarget = true;  // on top of the tagged panel, untagged itself
    auto& p = eng.pointer();
    struct Case {
        Vec2 at;
        bool over, overHome;
    } cases[] = {
        {{540, 480}, true, false},    // the untagged button
        {{540, 1560}, true, true},    // the badge, over the tagged panel
        {{100, 1400}, true, true},    // the tagged panel alone
        {{540, 1000}, false, false},  // nothing
    };
    for (auto& c : cases) {
        EXPECT_EQ(p.overUi(c.at), c.over) << c.at.x << "," << c.at.y;
        // The tag is looked for on every target under the point, not just the topmost: the badge
        // is hit first, yet the panel beneath it still answers to "Home".
        EXPECT_EQ(p.overUiTagged(c.at, "Home"), c.overHome) << c.at.x << "," << c.at.y;
    }
    home->setActive(false);
    EXPECT_FALSE(p.overUiTagged({100, 1400}, "Home")) << "a hidden panel is not under the pointer";
}

TEST_F(PointerRouterTest, ExpiredAndRemovedHandlersAreSkipped) {
    auto gone = handler("gone", true);
    auto removed = handler("removed", true);
    auto kept = handler("kept", true);
    eng.pointer().addWorldHandler(gone, {.priority = 2});
    auto id = eng.pointer().addWorldHandler(removed, {.priority = 1});
    eng.pointer().addWorldHandler(kept);
    // This drops the last owner while the registration is still in place. Both missing handlers
    // would have accepted the press, so kept can win it only if they are passed over.
    gone.reset();
    eng.pointer().removeWorldHandler(id);
    EXPECT_EQ(eng.pointer().down({10, 1800}).world, kept.get());
    EXPECT_EQ(eng.pointer().worldHandlerCount(), 1u);
}

TEST_F(PointerRouterTest, CancelPutsDownTheWorldGestureWithoutClicking) {
    auto h = handler("board", true);
    eng.pointer().addWorldHandler(h);
    eng.pointer().down({100, 1500});
    eng.pointer().move({150, 1500});
    eng.pointer().cancel();
    EXPECT_FALSE(eng.pointer().isDown());
    // cancel() takes no point, so the handler's release comes at the last known position, 150 from
    // the move and not 100 from the press.
    EXPECT_EQ(log.back(), "board:up@150");
    eng.pointer().down({540, 480});
    eng.pointer().cancel();
    EXPECT_EQ(eng.pointer().up({540, 480}), nullptr) << "a release after a cancel clicks nothing";
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace ma

namespace ma {
namespace {

/// A world handler that, in every call, notes what the router offers as its fresh hit and
/// what a hit test of its own finds there now; it may change the interface when pressed.
struct FreshHitHandler : WorldPointerHandler {
    Engine* eng = nullptr;
    bool take = true;
    std::function<void()> onDown;  ///< run after noting, before answering
    struct Seen {
        std::string call;
        // Two kinds of nothing are kept apart: an empty optional means no hit was offered, while
        // an optional holding null means the router looked and found no node there.
        std::optional<Node*> offered;
        Node* actual;
    };
    std::vector<Seen> seen;
    void note(const char* call, Vec2 p) {
        seen.push_back({call, eng->pointer().freshHit(), uiHitTest(eng->world(), p)});
    }
    bool pointerDown(Vec2 p) override {
        note("down", p);
        // The note is taken first, so it describes the interface as this handler found it and not
        // after its own change.
        if (onDown) onDown();
        return take;
    }
    void pointerMove(Vec2 p) override { note("move", p); }
    void pointerUp(Vec2 p) override { note("up", p); }
};

TEST_F(PointerRouterTest, AFreshHitIsOfferedOnlyWhileItIsWhatAHitTestFinds) {
    /// What changes the interface during the gesture.
    enum class Change {
        None,
        ClickUntags,    ///< the button's click makes it take no more presses
        HandlerHides,   ///< a handler asked before the recorder turns the button off
        HandlerUntags,  ///< likewise, without any change to the trees
    };
    struct Case {
        const char* name;
        Vec2 press, release;
        Change change;
        /// Whether the recorder's down and up are offered the router's hit (its moves always
        /// are: nothing runs between the router's look and a move).
        bool freshDown, freshUp;
    };
    const Vec2 on{540, 480}, off{540, 1500};
    // A release on the pressed button runs its click before the handlers hear the release, so no
    // hit is offered then, even if the click changed nothing. Coming onto the button from outside
    // clicks nothing and the hit stays fresh. A handler that hides or untags the button on the
    // press spoils only the hit of the handler asked after it.
    const Case cases[] = {
        {"press and release on the button", on, on, Change::None, true, false},
        {"over nothing", off, off, Change::None, true, true},
        {"onto the button from outside", off, on, Change::None, true, true},
        {"the click changes the button", on, on, Change::ClickUntags, true, false},
        {"a handler before hides it", on, on, Change::HandlerHides, false, true},
        {"a handler before changes it", on, off, Change::HandlerUntags, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        auto cv = e.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        auto b = cv->addChild(Node::createUi("Button", {400, 200}, {0, -480}));
        b->raycastTarget = true;
        b->onClick = [&] {
            if (c.change == Change::ClickUntags) b->raycastTarget = false;
        };
        auto first = std::make_shared<FreshHitHandler>();
        first->eng = &e;
        // Declining lets the press go on to the recorder, which then owns the move and the
        // release. That is why this handler ends with a single note.
        first->take = false;
        if (c.change == Change::HandlerHides) first->onDown = [&] { b->setActive(false); };
        if (c.change == Change::HandlerUntags) first->onDown = [&] { b->raycastTarget = false; };
        auto recorder = std::make_shared<FreshHitHandler>();
        recorder->eng = &e;
        const bool handlerBefore =
            c.change == Change::HandlerHides || c.change == Change::HandlerUntags;
        // Priority 1 puts it ahead of the recorder at 0, and both set the second option to be
        // asked even when the press is on the button.
        if (handlerBefore) e.pointer().addWorldHandler(first, {1, true});
        e.pointer().addWorldHandler(recorder, {0, true});
        e.pointer().down(c.press);
        // The move goes halfway between the two points: from (540, 480) to (540, 1500) that is
        // (540, 990), where there is no target.
        e.pointer().move((c.press + c.release) * 0.5f);
        e.pointer().up(c.release);
        EXPECT_FALSE(e.pointer().freshHit()) << "outside a handler's call";
        // The loop below indexes three notes, down, move and up, so a different count has to stop
        // the test here.
        ASSERT_EQ(recorder->seen.size(), 3u);
        const bool fresh[] = {c.freshDown, true, c.freshUp};
        for (size_t i = 0; i < 3; ++i) {
            const auto& s = recorder->seen[i];
            SCOPED_TRACE(s.call);
            EXPECT_EQ(s.offered.has_value(), fresh[i]);
            // When no hit is offered there is nothing to compare; an offered one, null included,
            // must equal the handler's own result.
            if (s.offered) {
                EXPECT_EQ(*s.offered, s.actual);
            }
        }
        if (!handlerBefore) continue;
        // The handler asked first has nothing run before it.
        ASSERT_EQ(first->seen.size(), 1u);
        EXPECT_TRUE(first->seen[0].offered);
        if (first->seen[0].offered) {
            EXPECT_EQ(*first->seen[0].offered, first->seen[0].actual);
        }
    }
}

}  // namespace
}  // namespace ma
