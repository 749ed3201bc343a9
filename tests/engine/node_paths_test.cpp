/*
 * Exercises NodePaths, which turns strings such as "Home/Buy[1]" into nodes of a world. The
 * fixture spawns one small canvas tree that the tests look nodes up in, either through registered
 * paths or, when nothing is registered, by node names. Registrations are shared static state, so
 * they are cleared around every test. The remaining tests cover malformed paths, removal by owner
 * and nodes that have been destroyed.
 */
#include "engine/node_paths.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace ma {
namespace {

class NodePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NodePaths::clear();
        canvas = eng.world().spawn(Node::createUi("Canvas", {1080, 1920}));
        home = canvas->addChild(Node::createUi("Home", {1080, 1920}));
        label = home->addChild(Node::createUi("Label", {200, 50}));
        panel = home->addChild(Node::createUi("Panel", {200, 50}));
        // Keeps the innermost node, two levels below Panel, so that paths can name or skip the
        // Group between them.
        deep = panel->addChild(Node::createUi("Group", {10, 10}))
                   ->addChild(Node::createUi("Deep", {1, 1}));
        // Two siblings share one name, so an index is what tells them apart: "Buy[1]" is the
        // second.
        buttons = {home->addChild(Node::createUi("Buy", {1, 1})),
                   home->addChild(Node::createUi("Buy", {1, 1}))};
    }
    void TearDown() override { NodePaths::clear(); }
    // Declared before the node pointers, so it is destroyed after them.
    Engine eng;
    Node::Ptr canvas, home, label, panel, deep;
    std::vector<Node::Ptr> buttons;
};

TEST_F(NodePathsTest, RegisteredPathsArraysAndPrefixesResolve) {
    // No node is named HomeState, so these paths can resolve only through the registrations.
    NodePaths::add("HomeState/TextStage", label);
    NodePaths::add("HomeState/Panel", panel);
    NodePaths::addArray("HomeState/ButtonBuy", buttons);
    auto& w = eng.world();
    EXPECT_EQ(NodePaths::resolve(w, "HomeState/TextStage"), label);
    EXPECT_EQ(NodePaths::resolve(w, "HomeState/ButtonBuy[1]"), buttons[1]);
    // The registered prefix "HomeState/Panel" supplies the starting node, and the remaining names
    // are searched for below it.
    EXPECT_EQ(NodePaths::resolve(w, "HomeState/Panel/Group/Deep"), deep);
    EXPECT_EQ(NodePaths::resolve(w, "HomeState/Panel/Deep"), deep) << "children may be deeper down";
    // The array has two entries, so index 2 is just past its end and gives null.
    EXPECT_EQ(NodePaths::resolve(w, "HomeState/ButtonBuy[2]"), nullptr);
    EXPECT_EQ(NodePaths::pathOf(buttons[0].get()), "HomeState/ButtonBuy[0]");
}

TEST_F(NodePathsTest, FallbackFindsNodesByNameBreadthFirst) {
    auto& w = eng.world();
    EXPECT_EQ(NodePaths::resolve(w, "Home/Label"), label);
    // The first name need not be a child of the canvas: Panel lies one level further down, under
    // Home.
    EXPECT_EQ(NodePaths::resolve(w, "Panel/Group/Deep"), deep);
    EXPECT_EQ(NodePaths::resolve(w, "Buy[1]"), buttons[1]);
    EXPECT_EQ(NodePaths::resolve(w, "Home/Buy[1]"), buttons[1]);
    EXPECT_EQ(NodePaths::resolve(w, "Home/Missing"), nullptr);
    EXPECT_EQ(NodePaths::pathOf(label.get()), "") << "found by name, not registered";
}

TEST_F(NodePathsTest, MalformedPathsResolveToNothing) {
    // Covers empty segments, unclosed or stray brackets, non-numeric and negative indices, an
    // index with no name before it, and an index of seven digits.
    const char* const bad[] = {"",       "/",       "Home/", "/Home", "Home//Label", "Buy[",
                               "Buy[x]", "Buy[-1]", "[0]",   "Buy]",  "Buy[1]]",     "Buy[1234567]",
                               "A/[2]"};
    for (const char* path : bad) EXPECT_EQ(NodePaths::resolve(eng.world(), path), nullptr) << path;
    // Even registered as they are: the path is checked before the registrations are asked.
    for (const char* path : bad) NodePaths::add(path, label);
    for (const char* path : bad)
        EXPECT_EQ(NodePaths::resolve(eng.world(), path), nullptr) << path << ", registered";
    std::vector<NodePaths::Segment> segs;
    for (const char* path : bad) EXPECT_FALSE(NodePaths::split(path, segs)) << path;
    // segs is reused after the failed calls, so the size check also shows that nothing from them
    // is left in front of the three new segments.
    ASSERT_TRUE(NodePaths::split("Home/Buy[12]/Label", segs));
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[1].name, "Buy");
    EXPECT_EQ(segs[1].index, 12);
    EXPECT_EQ(segs[2].name, "Label");
    // A segment without brackets gets index 0, the same as the first match.
    EXPECT_EQ(segs[2].index, 0);
}

TEST_F(NodePathsTest, DestroyedNodesAndRemovedOwnersVanish) {
    // Only the addresses serve as owner keys; the equal values do not matter.
    int ownerA = 0, ownerB = 0;
    NodePaths::add("A/Label", label, &ownerA);
    NodePaths::add("A/Panel", panel, &ownerA);
    NodePaths::add("B/Panel", panel, &ownerB);
    NodePaths::removeOwner(&ownerA);
    EXPECT_EQ(NodePaths::registered("A/Label"), nullptr);
    // The same node was registered under both owners, and removing one owner must leave the
    // other's entry.
    EXPECT_EQ(NodePaths::registered("B/Panel"), panel);
    panel->destroy();
    // Destruction takes effect during the tick, so the lookups below come after it.
    eng.tick(Engine::kFixedStep);
    EXPECT_EQ(NodePaths::registered("B/Panel"), nullptr);
    EXPECT_EQ(NodePaths::resolve(eng.world(), "B/Panel"), nullptr);
    EXPECT_TRUE(NodePaths::paths().empty());
}

}  // namespace
}  // namespace ma
