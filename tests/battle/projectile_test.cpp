#include "battle/projectile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"

namespace ma {
namespace {

std::array<uint32_t, 3> Bits(const Vec3& v) {
    std::array<uint32_t, 3> b{};
    std::memcpy(b.data(), &v, sizeof(Vec3));
    return b;
}

// A shot's flight step agrees to the bit with the general rule of the node tree (climb to
// the parent's frame, read, move toward the target's world position plus the aim height,
// place back through the frame), whatever its holder and its target's holder look like.
TEST(Projectile, AFlightStepMovesTheShotAsTheTreesRuleDoesToTheBit) {
    constexpr float kNegZero = -0.f;
    struct Case {
        const char* name;
        Vec3 holder;             ///< position of the shot's holder
        Vec3 holderScale;        ///< its scale
        Vec3 shot;               ///< the shot's local position
        Vec3 targetHolder;       ///< position of the target's holder
        Vec3 targetHolderScale;  ///< its scale
        Vec3 target;             ///< the target's local position
        bool targetHeld = true;  ///< the target is below its holder (else a root)
        Vec3 root{};             ///< position of the root both holders hang below
        bool ownTree = false;    ///< the target's holder below a root of its own instead
        Vec3 ownRoot{};          ///< that root's position
    };
    const Vec3 one = Vec3::one();
    // clang-format off
    const std::vector<Case> cases = {
        {"holders at rest", {}, one, {1.5f, 0.9f, -3.25f}, {}, one, {-2.1f, 0, 4.3f}},
        {"negative zeros on the shot", {}, one, {kNegZero, 0.9f, kNegZero}, {}, one, {-1.7f, 0, 5.f}},
        {"negative zeros on the target", {}, one, {0.4f, 0.9f, -4.f}, {}, one, {kNegZero, kNegZero, 3.f}},
        {"a holder at negative zero", {kNegZero, 0, kNegZero}, one, {kNegZero, 1.f, kNegZero}, {}, one, {0.f, 0, 4.f}},
        {"the shot's holder moved", {0.25f, 0, -1.1f}, one, {1.3f, 0.9f, -2.7f}, {}, one, {0.7f, 0, 3.9f}},
        {"the shot's holder scaled", {}, {2.f, 1.f, 0.5f}, {0.3f, 0.45f, -1.9f}, {}, one, {-0.6f, 0, 4.4f}},
        {"a step off one in the holder's scale", {}, {1.f, 1.f, std::nextafter(1.f, 2.f)}, {0.3f, 0.9f, -1.9f}, {}, one, {-0.6f, 0, 4.4f}},
        {"the target's holder moved", {}, one, {1.1f, 0.9f, -3.3f}, {0.1f, 0, 0.3f}, one, {-0.8f, 0, 3.7f}},
        {"the target's holder mirrored", {}, one, {1.1f, 0.9f, -3.3f}, {}, {1.f, 1.f, -1.f}, {-0.8f, 0, 3.7f}},
        {"a target without a parent", {}, one, {0.2f, 0.9f, -2.2f}, {}, one, {kNegZero, 0.1f, 2.6f}, false},
        {"the battle's root moved", {}, one, {0.2f, 0.9f, -2.2f}, {}, one, {-0.3f, 0, 2.6f}, true, {0.5f, 0, -0.25f}},
        {"the target in another tree at rest", {}, one, {0.2f, 0.9f, -2.2f}, {}, one, {-0.3f, 0, 2.6f}, true, {}, true},
        {"the target in another tree whose root moved", {}, one, {0.2f, 0.9f, -2.2f}, {}, one, {-0.3f, 0, 2.6f}, true, {}, true, {0, 0, 0.75f}},
    };
    // clang-format on
    Engine eng;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both holders hang below one battle root, as the battle scene lays them out.
        auto root = Node::create("Battle");
        root->position = c.root;
        auto otherRoot = Node::create("Elsewhere");
        otherRoot->position = c.ownRoot;
        auto holder = root->addChild("BaseProjectile", NodeKind::World);
        holder->position = c.holder;
        holder->scale = c.holderScale;
        auto targetHolder = (c.ownTree ? otherRoot : root)->addChild("Base", NodeKind::World);
        targetHolder->position = c.targetHolder;
        targetHolder->scale = c.targetHolderScale;
        auto shotNode = holder->addChild("Projectile", NodeKind::World);
        shotNode->position = c.shot;
        auto target =
            c.targetHeld ? targetHolder->addChild("Enemy", NodeKind::World) : Node::create("Enemy");
        target->position = c.target;
        auto shot = shotNode->addBehaviour<Projectile>();
        shot->target = target;

        for (int frame = 0; frame < 3; ++frame) {
            const float dt = 1 / 60.f;
            const Vec3 before = shotNode->position;
            const Node::ParentFrame f = shotNode->parentFrame();
            const Vec3 aim = target->worldPosition() + Vec3{0, 0.6f, 0};
            const Vec3 next = moveTowards(shotNode->worldPositionIn(f), aim, shot->speed * dt);
            shotNode->setWorldPositionIn(f, next);
            const Vec3 want = shotNode->position;
            shotNode->position = before;

            shot->update(dt);
            EXPECT_EQ(Bits(shotNode->position), Bits(want)) << "frame " << frame;
            EXPECT_NE(Bits(shotNode->position), Bits(before)) << "the shot moved, frame " << frame;
        }
    }
}

}  // namespace
}  // namespace ma
