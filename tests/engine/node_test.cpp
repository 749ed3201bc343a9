/*
 * Tests the Node tree and its behaviours: reuse of freed memory, activity inherited from
 * ancestors, world and canvas placement, and which world a behaviour belongs to. Most tests
 * compare the engine's answer with a plain recomputation, such as walkedActive or
 * referenceWorldPosition, which climbs the parent chain without any shortcut. Float results are
 * largely compared byte for byte, so the order of multiplications and additions is part of what is
 * checked. Where a change is deferred, as with destroy, a tick has to run before its result is
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

// What activeInHierarchy means, walked from scratch: the node and every ancestor active.
bool walkedActive(const Node& n) {
    for (const Node* p = &n; p; p = p->parent())
        if (!p->activeSelf()) return false;
    return true;
}

// Recurses through the children and checks every node, so a stale activity value deep in a subtree
// is reported with the node's name and the step that caused it.
void expectTreeConsistent(const Node& n, const std::string& step) {
    EXPECT_EQ(n.activeInHierarchy(), walkedActive(n)) << n.name << " after " << step;
    for (const auto& c : n.children()) expectTreeConsistent(*c, step);
}

struct Counter : CloneableBehaviour<Counter> {
    int updates = 0;
    void update(float) override { ++updates; }
};

TEST(Node, NodesMadeAfterOthersWereFreedAreFreshAndNeverShareMemory) {
    // Rounds of making and freeing more nodes than the freed memory kept for reuse holds, by
    // creation and by copy, as stage set-ups and battles do; a node still watched through a
    // weak pointer keeps its memory.
    auto tmpl = Node::create("unit");
    // addChild returns the added child, so fill goes under bar, not under unit. The template is
    // four nodes: unit, bar, fill and shadow.
    tmpl->addChild(Node::create("bar"))->addChild(Node::create("fill"));
    tmpl->addChild(Node::create("shadow"));
    std::weak_ptr<Node> watched;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Node::Ptr> live;
        // Each pass adds one created node and one four-node copy, so a round holds 12500 live
        // nodes. Created nodes land at even indices of live and copies at odd ones.
        for (int i = 0; i < 2500; ++i) {
            live.push_back(Node::create("n" + std::to_string(i)));
            live.push_back(tmpl->clone());
        }
        std::vector<const Node*> seen;
        for (const auto& n : live) {
            seen.push_back(n.get());
            for (const auto& c : n->children()) {
                seen.push_back(c.get());
                for (const auto& g : c->children()) seen.push_back(g.get());
            }
        }
        // Sorting puts equal addresses side by side, so adjacent_find is enough to spot a
        // duplicate among them.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end())
            << "two live nodes in one place";
        // In the first round the pointer is still empty. In later rounds it refers to a copy from
        // the round before, whose owners went away with live, so it must not come back to life
        // when memory is reused.
        EXPECT_TRUE(watched.expired());
        for (size_t i = 0; i < live.size(); i += 2) {
            const Node& n = *live[i];
            // Created nodes are at even indices, so live[4] must be "n2".
            ASSERT_EQ(n.name, "n" + std::to_string(i / 2));
            ASSERT_EQ(n.childCount(), 0u);
            ASSERT_TRUE(n.activeSelf());
            // The previous round left text in one freed node, which a reused node must not show.
            ASSERT_EQ(n.text, "");
            ASSERT_TRUE(Node::unitScale(n.scale));
        }
        for (size_t i = 1; i < live.size(); i += 2) {
            ASSERT_EQ(live[i]->childCount(), 2u);
            ASSERT_EQ(live[i]->child(0)->child(0)->name, "fill");
            // The parent pointer must lead to this copy's own bar, not to the template's or
            // another copy's.
            ASSERT_EQ(live[i]->child(0)->child(0)->parent(), live[i]->child(0).get());
        }
        // A weak pointer does not keep the node alive; it dies when live goes out of scope at the
        // end of the round.
        watched = live.back();
        live[0]->text = "freed with text";
    }
}

TEST(Node, ActivityInTheHierarchyFollowsEveryChangeOfAFlagOrAParent) {
    // A chain root > a > b > c, a second branch root > d, and a template outside the world.
    struct Tree {
        Node::Ptr root, a, b, c, d, loose;
    };
    struct Case {
        const char* name;
        // Applied to a freshly built tree before the tick, so one case cannot affect the next.
        std::function<void(Tree&)> change;
    };
    const std::vector<Case> cases = {
        {"grandparent off", [](Tree& t) { t.a->setActive(false); }},
        {"grandparent off then on",
         [](Tree& t) {
             t.a->setActive(false);
             t.a->setActive(true);
         }},
        {"grandparent off, child off, grandparent on",
         [](Tree& t) {
             t.a->setActive(false);
             // c has its own flag off, so it must stay inactive once a is on again, while b
             // becomes active.
             t.c->setActive(false);
             t.a->setActive(true);
         }},
        {"moved under an inactive branch",
         [](Tree& t) {
             t.d->setActive(false);
             // b already has a parent, so addChild moves it, and c goes along as its child.
             t.d->addChild(t.b);
         }},
        {"moved out of an inactive branch",
         [](Tree& t) {
             t.a->setActive(false);
             t.d->addChild(t.b);
         }},
        {"moved back and forth, then the new parent off",
         [](Tree& t) {
             t.d->addChild(t.b);
             t.a->addChild(t.b);
             // The last of three moves leaves b under d, so the change to d's flag below has to
             // reach it and c.
             t.d->addChild(t.b);
             t.d->setActive(false);
         }},
        {"detached from an inactive parent",
         [](Tree& t) {
             t.a->setActive(false);
             t.b->removeFromParent();
         }},
        {"inactive template attached",
         [](Tree& t) {
             t.loose->setActive(false);
             t.c->addChild(t.loose);
         }},
        {"attached under an inactive node, then that node on",
         [](Tree& t) {
             t.c->setActive(false);
             // loose and its child are active themselves but must become inactive on attachment,
             // then active again with c.
             t.c->addChild(t.loose);
             t.c->setActive(true);
         }},
        {"destroyed under an inactive parent",
         [](Tree& t) {
             t.a->setActive(false);
             t.b->destroy();
         }},
    };
    for (const Case& k : cases) {
        Engine eng;
        Tree t;
        t.root = eng.world().spawn(Node::create("root"));
        t.a = t.root->addChild("a", NodeKind::World);
        t.b = t.a->addChild("b", NodeKind::World);
        t.c = t.b->addChild("c", NodeKind::World);
        t.d = t.root->addChild("d", NodeKind::World);
        t.loose = Node::create("loose");
        t.loose->addChild("looseChild", NodeKind::World);
        k.change(t);
        eng.tick(1 / 60.f);  // destruction and detaching happen at the end of the frame
        // root covers whatever is still attached. b and loose are checked separately because some
        // cases leave them outside root's tree; where they are attached they are simply checked
        // twice.
        for (const auto& n : {t.root, t.b, t.loose}) expectTreeConsistent(*n, k.name);
    }
}

TEST(Node, TemplateCopiesKeepTheActivityOfTheirParts) {
    auto tpl = Node::create("tpl");
    auto off = tpl->addChild("off", NodeKind::World);
    auto under = off->addChild("under", NodeKind::World);
    off->setActive(false);
    for (bool tplActive : {true, false}) {
        // The template's root flag changes between copies while off stays inactive, so under is
        // inactive in both copies for its own parent's sake.
        tpl->setActive(tplActive);
        auto copy = tpl->clone();
        expectTreeConsistent(*copy,
                             tplActive ? "copy of an active template" : "copy of an inactive one");
        EXPECT_EQ(copy->activeInHierarchy(), tplActive);
        EXPECT_FALSE(copy->find("off/under")->activeInHierarchy());
        copy->find("off")->setActive(true);
        // Once off is on, only the copy's root decides: under is active in the first copy and
        // inactive in the second.
        EXPECT_EQ(copy->find("off/under")->activeInHierarchy(), tplActive);
        EXPECT_FALSE(under->activeInHierarchy()) << "the template is not touched by its copy";
    }
}

TEST(Node, ABehaviourBelowADeactivatedGrandparentStopsAndResumesUpdating) {
    Engine eng;
    auto root = eng.world().spawn(Node::create("root"));
    auto mid = root->addChild("mid", NodeKind::World);
    auto leaf = mid->addChild("leaf", NodeKind::World);
    // The returned pointer keeps the behaviour readable wherever its node is moved to.
    auto counter = leaf->addBehaviour<Counter>();
    eng.tick(1 / 60.f);
    ASSERT_EQ(counter->updates, 1);
    root->setActive(false);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 1);
    EXPECT_FALSE(counter->isActiveAndEnabled());
    // Switched off before root comes back on, so leaf never has a fully active chain between the
    // two ticks.
    mid->setActive(false);
    root->setActive(true);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 1) << "the parent is still off";
    mid->setActive(true);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 2);
    // Moved to another branch that is off, then that branch turned on.
    auto other = root->addChild("other", NodeKind::World);
    other->setActive(false);
    // Moves leaf, with its counter, from an active branch to an inactive one; the count must hold
    // at 2 until that branch is switched on.
    other->addChild(leaf);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 2);
    other->setActive(true);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 3);
}

// The world position as the rule says it: the parent's world position plus the local position
// times the parent's world scale (the scales multiplied from the parent upwards).
Vec3 referenceWorldScale(const Node& n) {
    // Starts from the node's own scale and multiplies upwards. The order is kept fixed because
    // float products can differ in the last bit when regrouped.
    Vec3 s = n.scale;
    for (const Node* p = n.parent(); p; p = p->parent())
        s = {s.x * p->scale.x, s.y * p->scale.y, s.z * p->scale.z};
    return s;
}

// Recurses to the root first and then adds positions on the way down. With a root at x = 10 scaled
// by 2 and a child at x = 3, the child's world x is 10 + 3 * 2 = 16; the child's own scale plays
// no part.
Vec3 referenceWorldPosition(const Node& n) {
    if (!n.parent()) return n.position;
    Vec3 ps = referenceWorldScale(*n.parent());
    Vec3 pp = referenceWorldPosition(*n.parent());
    return {pp.x + n.position.x * ps.x, pp.y + n.position.y * ps.y, pp.z + n.position.z * ps.z};
}

TEST(Node, WorldPositionIsTheParentChainAppliedFromTheRootToTheBit) {
    struct Case {
        const char* name;
        int depth;
        bool scaled;  // some ancestors scaled (mirrored, as a boss is)
    };
    for (Case c : {Case{"shallow", 3, false}, Case{"shallow scaled", 3, true},
                   Case{"deep", 40, false}, Case{"deep scaled", 40, true}}) {
        std::vector<Node::Ptr> chain{Node::create("n0")};
        for (int i = 1; i < c.depth; ++i)
            chain.push_back(chain.back()->addChild("n" + std::to_string(i), NodeKind::World));
        for (int i = 0; i < c.depth; ++i) {
            // Positions that do not add up exactly in floating point.
            chain[i]->position = Vec3{0.1f * (i + 1), -0.37f + i * 0.013f, 1.f / (i + 3)};
            // Scales nodes 1, 4, 7 and so on. At depth 3 that is just the middle node, and at
            // depth 40 the leaf, node 39, stays unscaled.
            if (c.scaled && i % 3 == 1) chain[i]->scale = Vec3{1.5f, 0.7f, -1.5f};
        }
        for (int step = 0; step < 3; ++step) {
            for (const auto& n : chain) {
                Vec3 got = n->worldPosition(), want = referenceWorldPosition(*n);
                // Compares bytes rather than values, so even a difference between 0 and -0 would
                // fail.
                EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << c.name << " " << n->name << " step " << step;
            }
            // The parents move and rescale between reads: nothing is remembered across them.
            chain[0]->position.x += 0.3f;
            chain[c.depth / 2]->position.z -= 0.11f;
            // The first step doubles node 1's scale and the later ones set it back to one, so both
            // directions of change are read. The last change is not read inside the loop.
            chain[1]->scale = step == 0 ? Vec3{2, 2, 2} : Vec3::one();
        }
        // Moved under another parent.
        auto other = Node::create("other");
        other->position = Vec3{5, 0, -5};
        // Moves the leaf's parent, so the leaf gets a new set of ancestors without being touched
        // itself.
        other->addChild(chain[c.depth - 2]);
        EXPECT_EQ(chain.back()->worldPosition(), referenceWorldPosition(*chain.back())) << c.name;
        chain.back()->setWorldPosition(Vec3{1, 2, 3});
        // Only near equality is asked for, because subtracting the parent's position and adding it
        // back can round.
        EXPECT_NEAR(chain.back()->worldPosition().x, 1.f, 1e-4f) << c.name;
    }
}

TEST(Node, AParentFrameReadsAndPlacesLikeTheWorldPositionRule) {
    // What a shot does each frame: one climb for the frame, then a read and a placement
    // through it, which must agree to the bit with the rule (quotients by zero scale are 0).
    struct Case {
        const char* name;
        int depth;
        Vec3 scale;  // of every third ancestor
    };
    for (Case c : {Case{"unit scales", 4, Vec3::one()}, Case{"mirrored", 4, Vec3{1, 1, -1}},
                   Case{"scaled", 5, Vec3{1.5f, 0.7f, -1.5f}}, Case{"flattened", 4, Vec3{1, 0, 1}},
                   Case{"deep", 40, Vec3::one()}, Case{"deep scaled", 40, Vec3{2, 2, 0.5f}},
                   // One axis off one at a time, down to a single float step: a climb that
                   // takes a scale for one when only some of its axes are must not pass.
                   Case{"stretched along x", 4, Vec3{1.25f, 1, 1}},
                   Case{"mirrored along x", 5, Vec3{-1, 1, 1}},
                   Case{"a step above one in z", 4, Vec3{1, 1, std::nextafter(1.f, 2.f)}},
                   Case{"a step below one in x", 4, Vec3{std::nextafter(1.f, 0.f), 1, 1}}}) {
        std::vector<Node::Ptr> chain{Node::create("n0")};
        for (int i = 1; i < c.depth; ++i)
            chain.push_back(chain.back()->addChild("n" + std::to_string(i), NodeKind::World));
        for (int i = 0; i < c.depth; ++i) {
            chain[i]->position = Vec3{0.1f * (i + 1), -0.37f + i * 0.013f, 1.f / (i + 3)};
            // Leaves the leaf itself unscaled. At depth 5 node 4 would match the pattern, and the
            // second condition keeps it out.
            if (i % 3 == 1 && i < c.depth - 1) chain[i]->scale = c.scale;
        }
        Node& leaf = *chain.back();
        // Taken once and used for both the read and the placement. It describes the parents, so
        // moving the leaf does not make it stale, whereas moving or rescaling an ancestor would.
        const Node::ParentFrame f = leaf.parentFrame();
        Vec3 got = leaf.worldPositionIn(f), want = referenceWorldPosition(leaf);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.name << " read";
        const Vec3 direct = leaf.worldPosition();
        EXPECT_EQ(std::memcmp(&direct, &want, sizeof direct), 0) << c.name << " climbed";
        const Vec3 target{0.3f, 1.7f, -2.9f};
        leaf.setWorldPositionIn(f, target);
        Vec3 pp = referenceWorldPosition(*leaf.parent()), ps = referenceWorldScale(*leaf.parent());
        // Mirrors the zero-scale rule: in the flattened case the parent's y scale is 0, so the
        // local y becomes 0 instead of infinity or NaN.
        auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
        // Inverts the world position rule axis by axis. With a parent at 1, a scale of 2 and a
        // target of 5, the local coordinate is (5 - 1) / 2 = 2.
        Vec3 local{div(target.x - pp.x, ps.x), div(target.y - pp.y, ps.y),
                   div(target.z - pp.z, ps.z)};
        EXPECT_EQ(std::memcmp(&leaf.position, &local, sizeof local), 0) << c.name << " placed";
        // Keeps the position placed through the frame, so that the placement by setWorldPosition,
        // which is given no frame, can be compared with it.
        Vec3 viaWorld = leaf.position;
        leaf.setWorldPosition(target);
        EXPECT_EQ(std::memcmp(&leaf.position, &viaWorld, sizeof viaWorld), 0) << c.name;
    }
    // A root has no frame: its local position is its world position.
    auto root = Node::create("root");
    const Node::ParentFrame none = root->parentFrame();
    EXPECT_FALSE(none.hasParent);
    root->setWorldPositionIn(none, Vec3{4, 5, 6});
    EXPECT_EQ(root->position, (Vec3{4, 5, 6}));
}

TEST(Node, EveryLevelOfAShortClimbAgreesWithTheRuleToTheBit) {
    // The short climbs are written out level by level: every depth from a root to past the
    // written-out levels, with no scale off one, or one scaled ancestor at each height in
    // turn (a level that forgot its check, or added in another order, differs somewhere).
    for (int depth = 1; depth <= 7; ++depth) {
        // -1 stands for no scaled node. Depth 7 therefore gives eight variants, and all the depths
        // together give 35.
        for (int scaledAt = -1; scaledAt < depth; ++scaledAt) {
            std::vector<Node::Ptr> chain{Node::create("n0")};
            for (int i = 1; i < depth; ++i)
                chain.push_back(chain.back()->addChild("n" + std::to_string(i), NodeKind::World));
            for (int i = 0; i < depth; ++i)
                chain[i]->position = Vec3{0.1f * (i + 1), -0.37f + i * 0.013f, 1.f / (i + 3)};
            // Scales y alone, so a check that looks at x or z only would miss it.
            if (scaledAt >= 0) chain[scaledAt]->scale = Vec3{1, 1.5f, 1};
            const std::string what =
                "depth " + std::to_string(depth) + " scaled at " + std::to_string(scaledAt);
            for (const auto& n : chain) {
                Vec3 got = n->worldPosition(), want = referenceWorldPosition(*n);
                EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << what << " " << n->name;
                // The root has no parent to build a reference frame from, so only its world
                // position is checked.
                if (!n->parent()) continue;
                const Node::ParentFrame f = n->parentFrame();
                Vec3 origin = referenceWorldPosition(*n->parent()),
                     scale = referenceWorldScale(*n->parent());
                // Origin and scale are checked separately from the final position, which shows
                // whether a mismatch comes from the climb or from applying the frame.
                EXPECT_EQ(std::memcmp(&f.origin, &origin, sizeof origin), 0)
                    << what << " " << n->name;
                EXPECT_EQ(std::memcmp(&f.scale, &scale, sizeof scale), 0) << what << " " << n->name;
                Vec3 read = n->worldPositionIn(f);
                EXPECT_EQ(std::memcmp(&read, &want, sizeof read), 0) << what << " " << n->name;
            }
        }
    }
}

TEST(Node, ABehaviourKnowsItsWorldThroughEveryMove) {
    Engine first;
    auto n = first.world().spawn(Node::create("n"));
    auto leaf = n->addChild("leaf", NodeKind::World);
    auto b = leaf->addBehaviour<Counter>();
    EXPECT_EQ(b->world(), &first.world());
    n->removeFromParent();
    EXPECT_EQ(b->world(), nullptr) << "detached";
    {
        // Lives only within this block, so it is destroyed after the node has moved back to the
        // first world. The check after the block shows that its end does not clear the behaviour's
        // world.
        Engine second;
        second.world().spawn(n);
        EXPECT_EQ(b->world(), &second.world()) << "moved into another world";
        first.world().spawn(n);
        EXPECT_EQ(b->world(), &first.world()) << "and back";
    }
    EXPECT_EQ(b->world(), &first.world()) << "the other world came and went";
    World* seenWhileLeaving = nullptr;
    struct Watcher : CloneableBehaviour<Watcher> {
        World** seen = nullptr;
        // Records the world through a pointer to the test's local variable, which must stay alive
        // until the tick has run onDestroy.
        void onDestroy() override { *seen = world(); }
    };
    leaf->addBehaviour<Watcher>()->seen = &seenWhileLeaving;
    n->destroy();
    // Runs the deferred destruction: onDestroy still sees the world, and only afterwards does
    // world() become null. b keeps the counter object alive for that last check.
    first.tick(1 / 60.f);
    EXPECT_EQ(seenWhileLeaving, &first.world()) << "still in its world while being destroyed";
    EXPECT_EQ(b->world(), nullptr);
}

TEST(Node, AParentsFrameGivesItsChildrenTheirCanvasPlaceAndSizeToTheBit) {
    // Scales that round: a shortcut that multiplied in another order would differ in the last
    // bit somewhere here.
    const float scales[] = {1.f, 0.7f, 1 / 3.f, 3.f, 1.1f};
    // The third scale is a single float step above one in y, so treating it as exactly one could
    // change the result.
    const Vec3 childScales[] = {Vec3::one(), {0.3f, 2.f, 1}, {1, 1.0000001f, 1}};
    // Both kinds of bar, five outer and five inner scales and three child scales make 150 trees.
    // The kind varies for the bar alone; the other nodes are Ui.
    for (NodeKind kind : {NodeKind::Ui, NodeKind::World})
        for (float outer : scales)
            for (float inner : scales)
                for (const Vec3& childScale : childScales) {
                    auto root = Node::createUi("Root", {1080, 1920});
                    auto panel = Node::createUi("Panel", {900, 400}, {13.3f, -71.9f});
                    auto bar = Node::create("Bar", kind);
                    bar->size = {840, 90};
                    bar->position = {5.5f, 2.25f, 0};
                    root->addChild(panel);
                    panel->addChild(bar);
                    // x and y get different factors, so mixing up the axes would show.
                    panel->scale = {outer, outer * 1.3f, 1};
                    bar->scale = {inner, inner, 1};
                    auto seg = Node::createUi("Seg", {118.3f, 90.7f}, {-240.f, 0.37f});
                    seg->scale = childScale;
                    bar->addChild(seg);
                    // Taken after the scales above are set, since it has to reflect the bar and
                    // its ancestors as they are now.
                    const auto frame = bar->childCanvasFrame();
                    // The frame's shortcut is compared with the node's own canvasSize, and below
                    // its place with canvasCenter, so both routes must round alike.
                    const Vec2 size = frame.sizeOf(*seg), expected = seg->canvasSize();
                    EXPECT_EQ(std::memcmp(&size, &expected, sizeof size), 0)
                        << outer << " " << inner << " " << childScale.y;
                    const Vec2 at = frame.of(*seg), centre = seg->canvasCenter();
                    EXPECT_EQ(std::memcmp(&at, &centre, sizeof at), 0);
                }
}

}  // namespace
}  // namespace ma
