#include "battle/projectile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "battle/character.h"
#include "engine/engine.h"
#include "engine/world.h"

namespace ma {

namespace {
constexpr float kRecheckSeconds = 0.3f;
constexpr float kShrinkSeconds = 1.f;
// Shots fly at the middle of the body, not at the feet.
constexpr float kAimHeight = 0.6f;

/// A holder that leaves its children where they are: at the origin (all bits zero, so no
/// negative zeros) with a scale of exactly one on every axis, told by the bits.
bool atRest(const Node& n) {
    static_assert(sizeof(Vec3) == 12);
    uint64_t pxy;
    uint32_t pz;
    std::memcpy(&pxy, &n.position, 8);
    std::memcpy(&pz, &n.position.z, 4);
    return (pxy | pz) == 0 && Node::unitScale(n.scale);
}

/// Every ancestor of the shot and of its target sits at rest: the battle's holders of units
/// and shots, which never move. Below such a chain the general rule, which sums the positions
/// from the root down, gives the node's own position plus a positive zero (turning a negative
/// zero positive and leaving every other value as it is), and moving the node there subtracts
/// a positive zero, which changes nothing: the same bits as the climbs, with one compare a
/// level and no sums. The target's climb stops where it meets the shot's above the shot's
/// holder (the battle's root, for a unit and a shot of the battle): the rest was looked at.
bool bothAtOrigin(const Node& shot, const Node& target) {
    const Node* holder = shot.parent();
    for (const Node* a = holder; a; a = a->parent())
        if (!atRest(*a)) return false;
    const Node* met = holder ? holder->parent() : nullptr;
    for (const Node* a = target.parent(); a && a != met; a = a->parent())
        if (!atRest(*a)) return false;
    return true;
}

/// worldPosition of a node below a chain at the origin.
Vec3 worldAtOrigin(const Node* n) {
    return n->parent() ? n->position + Vec3{} : n->position;
}
}  // namespace

void Projectile::SetDame(const std::shared_ptr<Character>& charBase, int Dame, Color startColor,
                         Color endColor) {
    CharBase = charBase;
    targetChar = charBase ? charBase->Target : nullptr;
    target = targetChar && targetChar->node() ? targetChar->node()->shared_from_this() : nullptr;
    if (!target) {
        targetChar = nullptr;
        ShrinkAway();
        return;
    }
    dame = Dame;
    IsEnemy = charBase->IsEnemy;
    trailStartColor = startColor;
    trailEndColor = endColor;
    node()->color = startColor;
    startRoutine(ReCheck());
}

void Projectile::onDestroy() {
    gone_ = true;
    // The shooter and the target may hold this shot in turn; let go of them.
    CharBase = nullptr;
    targetChar = nullptr;
    target = nullptr;
}

void Projectile::start() {
    rotateStart = node()->rotation.x;
}

Routine Projectile::ReCheck() {
    while (true) {
        co_await waitSeconds(kRecheckSeconds);
        if (!target || target->destroyed() || target->destroyPending()) {
            ShrinkAway();
            co_return;
        }
    }
}

void Projectile::ShrinkAway() {
    if (shrinking_) return;
    shrinking_ = true;
    startRoutine(Shrink());
}

Routine Projectile::Shrink() {
    Vec3 s0 = node()->scale;
    float t = 0;
    while (t < kShrinkSeconds) {
        co_await nextFrame();
        t += world()->deltaTime();
        node()->scale = s0 * std::max(0.f, 1.f - t / kShrinkSeconds);
    }
    node()->destroy();
}

void Projectile::update(float dt) {
    if (hit_ || !canFly || !target || target->destroyed() || target->destroyPending()) return;
    Node* self = node();
    Vec3 next, aim;
    if (bothAtOrigin(*self, *target)) {
        aim = worldAtOrigin(target.get()) + Vec3{0, kAimHeight, 0};
        next = moveTowards(worldAtOrigin(self), aim, speed * dt);
        self->position = next;
    } else {
        // Read and moved in the same frame of reference: one climb of the parent chain.
        const Node::ParentFrame frame = self->parentFrame();
        Vec3 p = self->worldPositionIn(frame);
        aim = target->worldPosition() + Vec3{0, kAimHeight, 0};
        next = moveTowards(p, aim, speed * dt);
        self->setWorldPositionIn(frame, next);
    }
    // Turned nose first toward the target, which only shows (a turn moves nothing).
    if (!nothingDrawn()) {
        Vec3 look{next.x - aim.x, rotateStart, next.z - aim.z};
        if (look.x != 0 || look.z != 0) self->rotation.y = atan2Degrees(look.x, look.z);
    }
    // Only the body of the target counts; other units are flown through.
    float reach = targetChar ? targetChar->bodyRadius : 0.3f;
    if (distance(next, aim) <= reach) OnContact();
}

void Projectile::OnContact() {
    hit_ = true;
    if (targetChar && !targetChar->Gone() && targetChar->HP > 0)
        targetChar->GetDame(dame, isArrow ? 1 : 2, 0);
    node()->destroy();
}

}  // namespace ma
