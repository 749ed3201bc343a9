#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

struct Calls {
    std::map<std::string, int> enabled, disabled;
    std::vector<std::string> order;
};

// Counts its lifecycle calls under a name; may grow its node while it is being enabled.
struct Recorder : Behaviour {
    Recorder(std::string name, Calls* log, bool grow = false)
        : id(std::move(name)), calls(log), growOnEnable(grow) {}
    std::string id;
    Calls* calls;
    bool growOnEnable;
    void onEnable() override {
        ++calls->enabled[id];
        calls->order.push_back(id);
        if (!growOnEnable) return;
        growOnEnable = false;
        // A callback that adds to the lists being walked: a behaviour beside it and a child
        // with one of its own.
        node()->addBehaviour<Recorder>(id + "+beside", calls);
        auto child = Node::create(node()->name + "+child");
        child->addBehaviour<Recorder>(child->name, calls);
        node()->addChild(child);
    }
    void onDisable() override { ++calls->disabled[id]; }
};

TEST(NodeWalk, ShowingAndHidingATreeReachesEveryBehaviourOnceInTreeOrder) {
    struct Case {
        const char* name;
        int children;  ///< below the root, each with `perNode` behaviours
        int perNode;   ///< behaviours on every node
        bool grow;     ///< the first behaviour of the first child grows its node when enabled
    };
    // Lists of a few members and lists past the eight a walk keeps in place.
    for (Case c : {Case{"a leaf", 0, 1, false}, Case{"a unit's size", 6, 2, false},
                   Case{"eight and eight", 8, 8, false}, Case{"nine and nine", 9, 9, false},
                   Case{"many", 20, 3, false}, Case{"growing while shown", 3, 2, true},
                   Case{"growing past eight", 9, 9, true}}) {
        SCOPED_TRACE(c.name);
        Calls calls;  // outlives the engine, whose shutdown still disables the recorders
        Engine eng;
        std::vector<std::string> expected;
        auto root = Node::create("root");
        auto addRecorders = [&](Node& n, bool grow) {
            for (int i = 0; i < c.perNode; ++i) {
                const std::string id = n.name + "#" + std::to_string(i);
                n.addBehaviour<Recorder>(id, &calls, grow && i == 0);
                expected.push_back(id);
                if (grow && i == 0) {
                    // Attached to a shown node, the new behaviour is enabled at once, and the
                    // new child when it joins; the walk under way reaches neither again.
                    expected.push_back(id + "+beside");
                    expected.push_back(n.name + "+child");
                }
            }
        };
        addRecorders(*root, false);
        for (int i = 0; i < c.children; ++i)
            addRecorders(*root->addChild("child" + std::to_string(i), NodeKind::World),
                         c.grow && i == 0);

        eng.world().spawn(root);
        EXPECT_EQ(calls.order, expected);
        for (const auto& id : expected) EXPECT_EQ(calls.enabled[id], 1) << id;

        root->setActive(false);
        for (const auto& id : expected) EXPECT_EQ(calls.disabled[id], 1) << id;
        root->setActive(true);
        for (const auto& id : expected) EXPECT_EQ(calls.enabled[id], 2) << id;
        EXPECT_EQ(calls.enabled.size(), expected.size()) << "no one else was enabled";
    }
}

}  // namespace
}  // namespace ma
