#pragma once
// Every fighter of a battle (board units, the boss, heroes): targeting, walking, attacking
// through its attack clip's events, taking hits, dying, hero buffs, and the player's press,
// drag, release and double-tap merge before a battle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/box.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/node.h"
#include "engine/particle_effect.h"

namespace ma {

enum class Type { Melee = 0, Range = 1, BossMelee = 2, BossRange = 3 };

class Character;
class Projectile;
using CharacterList = std::vector<std::shared_ptr<Character>>;

class Character : public CloneableBehaviour<Character> {
    // What every frame of a battle reads of every unit (its own and the others' bodies,
    // targets and flags) comes first, close together, ahead of the scene references and
    // settings it seldom touches.
    bool gone_ = false;
    // The last direction FaceTarget turned to, and the angle it gave.
    bool faceKnown_ = false;
    uint32_t faceX_ = 0, faceZ_ = 0;
    float faceAngle_ = 0;
    Vec3 roation;

public:
    /// Radius of the battle body (contact and separation).
    float bodyRadius = 0.45f;
    float clicked = 0;
    float clicktime = 0;
    float clickdelay = 0.2f;
    bool IsEnemy = false;
    bool isHero = false;
    bool IsDead = false;
    bool isBuff = false;
    std::shared_ptr<Character> Target;
    std::shared_ptr<Animator> anim;
    Type type = Type::Melee;
    int MaxHP = 0;
    int HP = 0;
    int Dame = 0;
    /// `value` raised by `percent` percent, saturated to 0..INT32_MAX (skill raises).
    static int RaisedByPercent(int value, int percent);

private:
    float FireRate = 1;

public:
    float Range = 1.2f;

private:
    float curRange = 1.2f;
    float speed = 2;

public:
    /// The health bar, turned back upright every frame.
    Node::Ptr SprHP;
    /// The merge-hint outline, shown while an equal unit is pressed.
    std::vector<Node::Ptr> ListMeshOutLine;
    std::shared_ptr<Box> BoxTarget;

private:
    Plane plane{{0, 1, 0}, 0};

public:
    int ID = 0;
    std::string IdStr;
    /// The name the player reads (unit cards, the new-unit popup), from the unit data.
    std::string displayName;
    CharacterList* listTarget = nullptr;

private:
    CharacterList* listChar = nullptr;

public:
private:
    Node::Ptr projectileTemplate;
    std::vector<std::shared_ptr<ParticleEffect>> bloodEffects;
    Node::Ptr shootPoint;

public:
    Node::Ptr SprProgressHP;

private:
    Node::Ptr baseProjectile;
    Color trailStartColor = Color::white();
    Color trailEndColor = Color::clear();
    Color sprHPRed = Color::hex(0xFF3B30);

public:
    /// Hero templates: the interval [percentage[0], percentage[1]) that picks this hero
    /// for a PVP opponent.
    std::vector<float> percentage{0, 0};

    int maxID = 0;
    bool isOrbcaster = false;
    std::shared_ptr<Projectile> projectile;
    Node::Ptr skillParticle;

private:
    Vec3 offsetPos;

public:
    // Scene data that has no home in the fields above.
    /// The press-and-drag box is on before a battle and off during it.
    bool boxColliderEnabled = true;
    /// The battle body; a dead unit's body no longer blocks anyone.
    bool capsuleEnabled = false;
    bool capsuleIsTrigger = false;
    std::shared_ptr<ParticleEffect> deathEffect;

    // Configuration and placement ---------------------------------------------------------
    void GetData(int maxHP, int dame, float fireRate, const std::string& id);
    void SetID(int ID, const std::shared_ptr<Box>& box, bool IsEnemy, CharacterList* list,
               const Node::Ptr& BaseProjectile, CharacterList* ListChar);
    /// Template data (scene data of the unit kind).
    void SetTemplate(Type t, float range, float walkSpeed, float fireRate, bool orbcaster,
                     Color trailStart, Color trailEnd, Node::Ptr projectileTemplate, float radius);

    // Battle --------------------------------------------------------------------------------
    void CheckTarget();
    void Attack();
    void Idle();
    void Victory();
    void Reset();
    void Dead();
    void GetDame(int dame, int state, int typeDamage);
    void SendDame();
    void Shoot();
    void ShowEnergy();
    void HeroBuff();
    void BuffParticle(Vec3 position);
    /// Index of the first element with the greatest projected value; -1 (and a log line)
    /// for an empty list.
    template <class F>
    static int FindMaxValueIndex(const CharacterList& list, F projection);

    // Input -------------------------------------------------------------------------------
    void OnMouseDown();
    void OnMouseDrag();
    void OnMouseUp();
    /// True when this unit accepted the current press (a drag is in progress for it).
    bool Pressing() const { return pressing_; }

    // State the tests and the HUD read ------------------------------------------------------
    float GetFireRate() const { return FireRate; }
    float GetCurRange() const { return curRange; }
    float GetSpeed() const { return speed; }
    CharacterList* GetListChar() const { return listChar; }
    Color TrailStartColor() const { return trailStartColor; }
    /// The press-and-drag box around the unit.
    Box3 PressBox() const;
    void SetOutline(bool on);
    /// Template set-up: hit effects (0 projectile hit, 1 melee hit) and the shoot point.
    void SetEffects(std::vector<std::shared_ptr<ParticleEffect>> effects, Node::Ptr shoot) {
        bloodEffects = std::move(effects);
        shootPoint = std::move(shoot);
    }
    bool OutlineOn() const;

    /// The unit's object has been destroyed; its node must not be touched any more (the
    /// node is freed while this behaviour can still be referenced from lists and cells).
    bool Gone() const { return gone_; }
    void onDestroy() override;

    void awake() override;
    void start() override;
    void update(float dt) override;
    void remapReferences(const CloneMap& map) override;

private:
    // A unit's frame in steps, each kept out of line: a unit that just keeps fighting then
    // makes no call that returns to it and sets up no frame of its own.
    /// The frame of a unit whose battle has no result yet, once a stale press is forgotten
    /// and whether the battle runs is known.
    [[gnu::noinline]] void fight(float dt);
    /// Forgets a stale press and reads again whether the battle runs, then fights.
    [[gnu::noinline]] void settle(float dt);
    /// A new target is looked for; the clip plays on.
    [[gnu::noinline]] void retarget(float dt);
    /// A melee unit walks into reach of its target or strikes it.
    [[gnu::noinline]] void closeIn(float dt);
    /// The rest of a fighting unit's frame, with nothing to do but the clip when nothing is
    /// drawn.
    void endFrame(float dt);
    /// A melee unit out of reach of its target `t` (at distance `d`) walks towards it, then
    /// finishes its frame.
    [[gnu::noinline]] void approach(Vec3 p, Vec3 t, float d, float dt);
    /// The end of a fighting unit's frame: a hero's buff, what is only seen, the clip.
    [[gnu::noinline]] void finishFrame(float dt);
    void FireProjectile(bool held);
    void OnAnimEvent(const std::string& name);
    void Separate();
    void StartDoubleTapMerge();
    Routine MergeInto(std::shared_ptr<Character> other, float duration);
    void FaceTarget();
    bool InputBlocked(bool isDrag) const;
    void Vibrate();

    bool pressing_ = false;
    bool merging_ = false;
    bool deadDone_ = false;
};

/// Set and its object not destroyed.
inline bool Live(const std::shared_ptr<Character>& c) {
    return c && !c->Gone() && !c->node()->destroyPending();
}

template <class F>
int Character::FindMaxValueIndex(const CharacterList& list, F projection) {
    if (list.empty()) return -1;
    int best = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (projection(*list[i]) > projection(*list[best])) best = static_cast<int>(i);
    return best;
}

}  // namespace ma
