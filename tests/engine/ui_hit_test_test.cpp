// The hit test finds the canvases anew after any change to the trees that can change them.
#include "engine/ui_hit_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

/// Two canvases with a button each over the canvas centre: "A" on a canvas at the scene
/// root, "B" on a canvas drawn above it, held by a world node.
struct TwoCanvases {
    // Declared before the node handles, so the engine is destroyed after they are released.
    Engine eng;
    Node::Ptr canvasA, holder, canvasB;
    TwoCanvases() {
        canvasA = eng.world().spawn(Node::createUi("CanvasA", {1080, 1920}));
        button(canvasA, "A");
        holder = eng.world().spawn(Node::create("Holder"));
        canvasB = holder->addChild(Node::createUi("CanvasB", {1080, 1920}));
        // Puts CanvasB above CanvasA, which keeps its default order. Both buttons cover the same
        // point, so the canvas order alone decides that "B" is hit.
        canvasB->sortOrder = 1;
        button(canvasB, "B");
    }
    // Static, so that cases and other tests can put a button on canvases of their own. The button
    // gets no position and so stays at the canvas centre, where hit() looks.
    static Node::Ptr button(const Node::Ptr& canvas, const std::string& name) {
        auto b = canvas->addChild(Node::createUi(name, {200, 200}));
        b->raycastTarget = true;
        return b;
    }
    std::string hit() {
        // The middle of a 1080 by 1920 canvas. The result may be null, so it is tested before its
        // name is read.
        Node* n = uiHitTest(eng.world(), {540, 960});
        return n ? n->name : "";
    }
};

TEST(UiHitTest, FollowsEveryChangeOfTheCanvases) {
    struct Case {
        const char* name;
        std::function<void(TwoCanvases&)> change;
        const char* hit;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](TwoCanvases&) {}, "B"},
        {"the world node above a canvas hides", [](TwoCanvases& t) { t.holder->setActive(false); },
         "A"},
        {"the canvas hides", [](TwoCanvases& t) { t.canvasB->setActive(false); }, "A"},
        {"the canvas hides and shows again",
         [](TwoCanvases& t) {
             t.canvasB->setActive(false);
             // Asks once while the canvas is hidden, so that an answer worked out without CanvasB
             // exists before it shows again. Without this call the case would not prove that
             // showing is noticed too.
             t.hit();
             t.canvasB->setActive(true);
         },
         "B"},
        {"the canvas is destroyed",
         [](TwoCanvases& t) {
             t.canvasB->destroy();
             // Destruction takes effect at the end of a frame, so one has to run before the hit is
             // compared.
             t.eng.tick(1 / 60.f);
         },
         "A"},
        {"the world node leaves the scene", [](TwoCanvases& t) { t.holder->removeFromParent(); },
         "A"},
        {"the canvas moves under a hidden node",
         [](TwoCanvases& t) {
             auto hidden = t.eng.world().spawn(Node::create("Hidden"));
             // The new parent is hidden before the canvas arrives. CanvasB's own active flag is
             // never touched: the move alone has to take it out of the hit test.
             hidden->setActive(false);
             hidden->addChild(t.canvasB);
         },
         "A"},
        {"the canvas drops below the other", [](TwoCanvases& t) { t.canvasB->sortOrder = -1; },
         "A"},
        {"a canvas above both arrives",
         [](TwoCanvases& t) {
             auto c = t.holder->addChild(Node::createUi("CanvasC", {1080, 1920}));
             c->sortOrder = 2;
             TwoCanvases::button(c, "C");
         },
         "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCanvases t;
        // Besides checking the start, this runs the hit test before the change, so canvases
        // remembered from here would give a stale answer below.
        ASSERT_EQ(t.hit(), "B");
        c.change(t);
        EXPECT_EQ(t.hit(), c.hit);
        std::vector<std::string> drawn;
        for (Node* n : uiDrawOrder(t.eng.world())) drawn.push_back(n->name);
        ASSERT_FALSE(drawn.empty());
        // The draw order runs from back to front, so its last node is the frontmost one, and that
        // has to be the button the hit test named.
        EXPECT_EQ(drawn.back(), c.hit) << "the draw order agrees with the hit test";
    }
}

TEST(UiHitTest, NestedScaledButtonsAnswerAsTheirOwnRects) {
    // Panels inside panels, scaled at several levels (a popup growing in, a pulsing button, a
    // world node above the canvas), some buttons under others: at every point of a grid the
    // hit test names the frontmost button whose own rect, worked out node by node, holds it.
    Engine eng;
    auto holder = eng.world().spawn(Node::create("Holder"));
    holder->scale = {1.25f, 0.8f, 1};
    auto canvas = holder->addChild(Node::createUi("Canvas", {1080, 1920}));
    auto popup = canvas->addChild(Node::createUi("Popup", {900, 1200}, {30, -40}));
    popup->scale = {0.7f, 0.9f, 1};
    popup->raycastTarget = true;
    struct Layout {
        const char* name;
        const char* parent;
        Vec2 size, position;
        Vec3 scale;
    };
    const std::vector<Layout> layouts = {
        {"Row", "Popup", {800, 300}, {0, -200}, {1, 1, 1}},
        {"Left", "Row", {300, 200}, {-200, 0}, {1.3f, 1.1f, 1}},
        {"LeftIcon", "Left", {100, 100}, {40, 10}, {1, 1, 1}},
        {"Right", "Row", {300, 200}, {210, 15}, {1, 1, 1}},
        {"RightBadge", "Right", {120, 80}, {-60, 30}, {0.55f, 1.7f, 1}},
        {"Shrunk", "Row", {400, 400}, {0, 0}, {0, 0, 1}},
        {"Close", "Popup", {150, 150}, {380, -560}, {1.05f, 1.05f, 1}},
    };
    // The popup is entered first because the layouts name it as a parent.
    std::vector<Node::Ptr> nodes = {popup};
    // Finds a node among those made so far. The result is used without a null check below, so a
    // layout has to come after its parent in the table.
    auto byName = [&](const std::string& name) {
        for (auto& n : nodes)
            if (n->name == name) return n;
        return Node::Ptr();
    };
    for (const Layout& s : layouts) {
        auto n = byName(s.parent)->addChild(Node::createUi(s.name, s.size, s.position));
        n->scale = s.scale;
        // Row takes no hits itself: points on it that miss its buttons fall through to the popup.
        // This is why "Row" is missing from the expected set at the end.
        n->raycastTarget = std::string(s.name) != "Row";
        nodes.push_back(n);
    }
    // Taken once, since nothing in the trees changes while the grid is scanned.
    std::vector<Node*> order = uiDrawOrder(eng.world());
    std::set<std::string> seen;
    // A step of 7.5 is exact in a float, so the grid includes the far edges: 145 columns by 257
    // rows.
    for (float y = 0; y <= 1920; y += 7.5f)
        for (float x = 0; x <= 1080; x += 7.5f) {
            Node* expected = nullptr;
            // Later nodes are drawn above earlier ones, so each match replaces the one before and
            // the last match is the frontmost.
            for (Node* n : order)
                if (n->raycastTarget && uiContains(*n, {x, y})) expected = n;
            Node* hit = uiHitTest(eng.world(), {x, y});
            ASSERT_EQ(hit, expected)
                << "at " << x << ", " << y << ": " << (hit ? hit->name : "nothing")
                << " instead of " << (expected ? expected->name : "nothing");
            // Collects what was hit, so the test cannot pass with a button that no grid point ever
            // reached.
            if (hit) seen.insert(hit->name);
        }
    EXPECT_EQ(seen,
              (std::set<std::string>{"Close", "Left", "LeftIcon", "Popup", "Right", "RightBadge"}))
        << "every button but the shrunk one is hit somewhere";
}

TEST(UiHitTest, EachWorldAnswersWithItsOwnCanvases) {
    TwoCanvases first;
    ASSERT_EQ(first.hit(), "B");
    {
        // Lives in an inner scope so that this world is gone while the first one is still in use.
        Engine other;
        auto canvas = other.world().spawn(Node::createUi("Other", {1080, 1920}));
        TwoCanvases::button(canvas, "O");
        EXPECT_EQ(uiHitTest(other.world(), {540, 960})->name, "O");
        EXPECT_EQ(first.hit(), "B");
    }
    // A world made where the last one was, before any node changes.
    Engine next;
    // This world has no canvases, so any node returned here would come from another world.
    EXPECT_EQ(uiHitTest(next.world(), {540, 960}), nullptr);
    EXPECT_EQ(first.hit(), "B");
}

}  // namespace
}  // namespace ma
