#pragma once
// A shot of a range unit, the range boss or a hero: homes on the target its shooter had at
// firing, hits only that target, and shrinks away when the target is gone.
#include <memory>

#include "engine/node.h"

namespace ma {

class Character;

class Projectile : public CloneableBehaviour<Projectile> {
    // What every frame's update reads comes first, right after the behaviour.
    bool hit_ = false;
    float rotateStart = 0;

public:
    bool canFly = true;
    float speed = 2.5f;
    /// The shooter's target at firing time (its scene object).
    Node::Ptr target;
    /// The same target as a unit (its health and body).
    std::shared_ptr<Character> targetChar;
    std::shared_ptr<Character> CharBase;
    int dame = 0;

private:
    bool IsEnemy = false;

public:
    bool isArrow = true;
    Color trailStartColor = Color::white();
    Color trailEndColor = Color::clear();

    void SetDame(const std::shared_ptr<Character>& charBase, int Dame, Color startColor,
                 Color endColor);
    /// Starts the 1-second shrink, then the projectile is destroyed.
    void ShrinkAway();
    bool Shrinking() const { return shrinking_; }
    bool Enemy() const { return IsEnemy; }
    bool Gone() const { return gone_; }
    void onDestroy() override;

    void start() override;
    void update(float dt) override;

private:
    Routine ReCheck();
    Routine Shrink();
    void OnContact();
    bool shrinking_ = false;
    bool gone_ = false;
};

}  // namespace ma
