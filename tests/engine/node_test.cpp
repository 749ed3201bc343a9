#include <gtest/gtest.h>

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

void expectTreeConsistent(const Node& n, const std::string& step) {
    EXPECT_EQ(n.activeInHierarchy(), walkedActive(n)) << n.name << " after " << step;
    for (const auto& c : n.children()) expectTreeConsistent(*c, step);
}

struct Counter : CloneableBehaviour<Counter> {
    int updates = 0;
    void update(float) override { ++updates; }
};

TEST(Node, ActivityInTheHierarchyFollowsEveryChangeOfAFlagOrAParent) {
    // A chain root > a > b > c, a second branch root > d, and a template outside the world.
    struct Tree {
        Node::Ptr root, a, b, c, d, loose;
    };
    struct Case {
        const char* name;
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
             t.c->setActive(false);
             t.a->setActive(true);
         }},
        {"moved under an inactive branch",
         [](Tree& t) {
             t.d->setActive(false);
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
        for (const auto& n : {t.root, t.b, t.loose}) expectTreeConsistent(*n, k.name);
    }
}

TEST(Node, TemplateCopiesKeepTheActivityOfTheirParts) {
    auto tpl = Node::create("tpl");
    auto off = tpl->addChild("off", NodeKind::World);
    auto under = off->addChild("under", NodeKind::World);
    off->setActive(false);
    for (bool tplActive : {true, false}) {
        tpl->setActive(tplActive);
        auto copy = tpl->clone();
        expectTreeConsistent(*copy,
                             tplActive ? "copy of an active template" : "copy of an inactive one");
        EXPECT_EQ(copy->activeInHierarchy(), tplActive);
        EXPECT_FALSE(copy->find("off/under")->activeInHierarchy());
        copy->find("off")->setActive(true);
        EXPECT_EQ(copy->find("off/under")->activeInHierarchy(), tplActive);
        EXPECT_FALSE(under->activeInHierarchy()) << "the template is not touched by its copy";
    }
}

TEST(Node, ABehaviourBelowADeactivatedGrandparentStopsAndResumesUpdating) {
    Engine eng;
    auto root = eng.world().spawn(Node::create("root"));
    auto mid = root->addChild("mid", NodeKind::World);
    auto leaf = mid->addChild("leaf", NodeKind::World);
    auto counter = leaf->addBehaviour<Counter>();
    eng.tick(1 / 60.f);
    ASSERT_EQ(counter->updates, 1);
    root->setActive(false);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 1);
    EXPECT_FALSE(counter->isActiveAndEnabled());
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
    other->addChild(leaf);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 2);
    other->setActive(true);
    eng.tick(1 / 60.f);
    EXPECT_EQ(counter->updates, 3);
}

}  // namespace
}  // namespace ma
