/*
 * Builds template trees, clones them and checks that the clone matches field for field while
 * sharing none of the template's mutable state. decorated fills nodes with unusual values for the
 * whole-tree comparison, and Linker carries node and behaviour pointers that clone has to redirect
 * through remapReferences. References within the template must land on the matching copied object,
 * references to outside nodes must stay as they are, and a reference to a behaviour that was not
 * copied must become null. Linkers can own each other's nodes in rings, so the chain test breaks
 * those links before its pointers go out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "support/node_compare.h"

namespace ma {
namespace {

using testing_support::expectSameTree;

// Points at nodes and behaviours of its template; a copy must point at the copy's.
struct Linker : CloneableBehaviour<Linker> {
    Node* next = nullptr;
    Node::Ptr shared;
    std::shared_ptr<Behaviour> peer;
    int value = 0;
    // Clears the two owning pointers, which can close a shared_ptr ring through the node that
    // holds this behaviour. The raw pointer next owns nothing, so it can stay.
    void letGo() {
        shared = nullptr;
        peer = nullptr;
    }
    // Passes each pointer through the map and stores the answer. value needs no mapping, because
    // it holds no reference and is copied as it is.
    void remapReferences(const CloneMap& m) override {
        next = m.map(next);
        shared = m.map(shared);
        peer = m.mapBehaviour(peer);
    }
};

// A behaviour that cannot be copied: the copy goes without it.
struct Fixed : Behaviour {};

// Derives several values from i so that nodes of one tree differ from each other and a mix-up
// between them shows. For i = 1 the kind is Ui, the position is about (0.1, -0.2, 1.3) and
// sortOrder is 4; for i = 0 or 2 the kind is World.
Node::Ptr decorated(const std::string& name, int i) {
    auto n = Node::create(name, i % 2 ? NodeKind::Ui : NodeKind::World);
    n->tag = "tag" + std::to_string(i);
    n->position = Vec3{0.1f * i, -0.2f * i, 0.3f + i};
    n->rotation = Vec3{10.f * i, 20, -30};
    n->scale = Vec3{1.5f, 1, -1};
    n->size = Vec2(2.f + i, 3);
    n->visual = Visual::RoundRect;
    n->color = Color(0.1f, 0.2f, 0.3f, 0.4f);
    n->sprite = "a sprite name longer than a short string's buffer " + std::to_string(i);
    n->cornerRadius = 7;
    n->fill = 0.25f;
    n->sortOrder = 3 + i;
    n->setText("text " + std::to_string(i));
    n->fontSize = 31;
    n->textColor = Color(0.9f, 0.8f, 0.7f, 1);
    n->textAlign = TextAlign::Right;
    n->textWrap = true;
    n->raycastTarget = true;
    // An empty lambda still makes the handler non-null, so there is something for the copy to
    // carry.
    n->onClick = [] {};
    n->interactable = false;
    return n;
}

TEST(NodeCopy, ACopyCarriesEveryFieldOfEveryNodeAndLeavesTheTemplateAlone) {
    auto tpl = decorated("tpl", 0);
    auto child = tpl->addChild(decorated("child", 1));
    // addChild returns the child, so this switches off the grandchild alone; its ancestors stay
    // active.
    child->addChild(decorated("grandchild", 2))->setActive(false);
    tpl->addChild(Node::create("plain"));  // every field at its default
    auto copy = tpl->clone();
    expectSameTree(*tpl, *copy, "tpl");
    EXPECT_EQ(copy->parent(), nullptr) << "a copy starts unparented";
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_FALSE(copy->find("child/grandchild")->activeInHierarchy());
    // Changing the copy leaves the template as it was.
    copy->find("child")->sprite = "changed";
    copy->find("child")->position.x += 1;
    EXPECT_EQ(child->sprite, "a sprite name longer than a short string's buffer 1");
    // Exact equality holds because decorated computed 0.1f * 1, which is 0.1f without rounding.
    EXPECT_EQ(child->position.x, 0.1f);
}

TEST(NodeCopy, ReferencesInsideTheTemplatePointAtTheCopyAndOutsideOnesAreKept) {
    struct Case {
        const char* name;
        int nodes;  ///< a chain this long, each node's Linker pointing at the next
    };
    // Chains short and long: past the sixteen pairs a copy keeps in place.
    for (Case c :
         {Case{"one node", 1}, Case{"a unit's size", 8}, Case{"just past", 17}, Case{"long", 60}}) {
        SCOPED_TRACE(c.name);
        // Never attached to the chain, so it and its Linker have no counterpart in the clone.
        auto outside = Node::create("outside");
        auto outsider = outside->addBehaviour<Linker>();
        std::vector<Node::Ptr> chain{Node::create("n0")};
        for (int i = 1; i < c.nodes; ++i)
            chain.push_back(chain.back()->addChild("n" + std::to_string(i), NodeKind::World));
        std::vector<std::shared_ptr<Linker>> links;
        // The Linkers are added after the whole chain exists, so the loop below can point forwards
        // as well as backwards.
        for (int i = 0; i < c.nodes; ++i) links.push_back(chain[i]->addBehaviour<Linker>());
        for (int i = 0; i < c.nodes; ++i) {
            const bool last = i + 1 == c.nodes;
            // With 8 nodes, link 0 points at node 1 and link 7 points at the outside node.
            links[i]->next = last ? outside.get() : chain[i + 1].get();
            // Mirrors the index: with 8 nodes, link 0 holds node 7 and link 7 holds node 0. Half
            // of the references therefore point down the chain and half point up, and with an odd
            // count such as 17 the middle link holds its own node.
            links[i]->shared = chain[c.nodes - 1 - i];
            links[i]->peer = last ? std::static_pointer_cast<Behaviour>(outsider) : links[0];
            links[i]->value = i;
        }
        auto copy = chain[0]->clone();
        std::vector<Node*> copied;
        // Follows first children down to the leaf, which lists the whole copy in template order
        // because every chain node has at most one child.
        for (Node* n = copy.get(); n; n = n->childCount() ? n->child(0).get() : nullptr)
            copied.push_back(n);
        // Has to stop the test on a mismatch, since the loop below indexes copied by the
        // template's node count.
        ASSERT_EQ(copied.size(), chain.size());
        auto firstCopy = copied[0]->getBehaviour<Linker>();
        for (int i = 0; i < c.nodes; ++i) {
            auto l = copied[i]->getBehaviour<Linker>();
            ASSERT_NE(l, nullptr);
            const bool last = i + 1 == c.nodes;
            EXPECT_EQ(l->value, i);
            EXPECT_EQ(l->node(), copied[i]);
            EXPECT_EQ(l->next, last ? outside.get() : copied[i + 1]) << "node " << i;
            EXPECT_EQ(l->shared.get(), copied[c.nodes - 1 - i]) << "node " << i;
            EXPECT_EQ(l->peer.get(), last ? static_cast<Behaviour*>(outsider.get())
                                          : static_cast<Behaviour*>(firstCopy.get()))
                << "node " << i;
            EXPECT_EQ(links[i]->next, last ? outside.get() : chain[i + 1].get())
                << "the template keeps its own references";
        }
        // References up the chain and to the first linker itself hold rings: let go of them.
        for (Node* n : copied) n->getBehaviour<Linker>()->letGo();
        for (auto& l : links) l->letGo();
    }
}

TEST(NodeCopy, ABehaviourThatCannotBeCopiedLeavesNoReferenceAndShiftsNoOther) {
    log::setStderrEnabled(false);
    auto tpl = Node::create("tpl");
    auto part = tpl->addChild("part", NodeKind::World);
    auto fixed = part->addBehaviour<Fixed>();
    // Sits at index 1 in the template but at index 0 in the copy, so pairing behaviours by index
    // alone would go wrong here.
    auto second = part->addBehaviour<Linker>();  // after the one that is not copied
    second->value = 5;
    auto first = tpl->addBehaviour<Linker>();
    first->peer = second;
    auto toFixed = tpl->addBehaviour<Linker>();
    toFixed->peer = fixed;
    auto copy = tpl->clone();
    // Switched back on before the first ASSERT: a failing ASSERT returns from the test and would
    // leave stderr logging off for the tests that follow.
    log::setStderrEnabled(true);
    auto copiedPart = copy->find("part");
    ASSERT_EQ(copiedPart->behaviours().size(), 1u) << "the copy goes without the fixed one";
    auto copiedSecond = std::dynamic_pointer_cast<Linker>(copiedPart->behaviours()[0]);
    ASSERT_NE(copiedSecond, nullptr);
    EXPECT_EQ(copiedSecond->value, 5);
    ASSERT_EQ(copy->behaviours().size(), 2u);
    auto copiedFirst = std::dynamic_pointer_cast<Linker>(copy->behaviours()[0]);
    auto copiedToFixed = std::dynamic_pointer_cast<Linker>(copy->behaviours()[1]);
    // The reference runs from the root to a behaviour in a child, and it must find the right one
    // despite the gap left by the Fixed behaviour.
    EXPECT_EQ(copiedFirst->peer, copiedSecond);
    EXPECT_EQ(copiedToFixed->peer, nullptr) << "not the template's behaviour";
}

}  // namespace
}  // namespace ma
