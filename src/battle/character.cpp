#include "battle/character.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "battle/battle_hooks.h"
#include "battle/game_controller.h"
#include "battle/projectile.h"
#include "battle/table_control.h"
#include "battle/world_pointer.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"

namespace ma {

namespace {
constexpr float kBestDistanceStart = 5000.f;
constexpr float kPlaneRayLength = 100.f;

void setAnim(Animator* a, bool idle, bool move, bool attack) {
    if (!a) return;
    a->SetBool(Animator::StateFlag::Idle, idle);
    a->SetBool(Animator::StateFlag::Move, move);
    a->SetBool(Animator::StateFlag::Attack, attack);
}

bool contains(const std::string& s, char c) {
    return s.find(c) != std::string::npos;
}

// Every unit asks each frame whether the battle runs. The store stays the truth (other code
// writes "Start"); the key is looked up again only when the store has changed.
struct BattleStart {
    uint64_t seenRevision = 0;
    bool started = false;
    /// The answer below is the store's: no engine change and no write since it was read.
    bool known() const {
        return Engine::exists() && Engine::current().store().revision() == seenRevision;
    }
    void refresh() {
        const KeyValueStore& kv = ma::store();
        if (kv.revision() != seenRevision) {
            seenRevision = kv.revision();
            started = keys::Start.get() == 1;
        }
    }
};
BattleStart battleStart;
}  // namespace

void Character::GetData(int maxHP, int dame, float fireRate, const std::string& id) {
    IdStr = id;
    MaxHP = maxHP;
    Dame = dame;
    FireRate = fireRate;
}

void Character::SetTemplate(Type t, float range, float walkSpeed, float fireRate, bool orbcaster,
                            Color trailStart, Color trailEnd, Node::Ptr projectileTmpl,
                            float radius) {
    type = t;
    Range = range;
    curRange = range;
    speed = walkSpeed;
    FireRate = fireRate;
    isOrbcaster = orbcaster;
    trailStartColor = trailStart;
    trailEndColor = trailEnd;
    projectileTemplate = std::move(projectileTmpl);
    bodyRadius = radius;
}

void Character::onDestroy() {
    gone_ = true;
    // Units, cells and shots point at each other; a gone unit lets go so none of them is
    // kept alive in a ring of references.
    Target = nullptr;
    BoxTarget = nullptr;
    projectile = nullptr;
}

void Character::awake() {
    if (anim) anim->onEvent = [this](const std::string& name) { OnAnimEvent(name); };
}

void Character::start() {
    if (SprHP) roation = SprHP->rotation;
}

void Character::remapReferences(const CloneMap& map) {
    anim = map.mapBehaviour(anim);
    for (auto& n : ListMeshOutLine) n = map.map(n);
    for (auto& e : bloodEffects) e = map.mapBehaviour(e);
    deathEffect = map.mapBehaviour(deathEffect);
    shootPoint = map.map(shootPoint);
    SprHP = map.map(SprHP);
    SprProgressHP = map.map(SprProgressHP);
    Target = nullptr;
    BoxTarget = nullptr;
    projectile = nullptr;
}

void Character::SetID(int id, const std::shared_ptr<Box>& box, bool isEnemy, CharacterList* list,
                      const Node::Ptr& BaseProjectile, CharacterList* ListChar) {
    maxID = contains(IdStr, 'm') ? StaticData::maxMelee : StaticData::maxRange;
    HP = MaxHP;
    ID = id;
    BoxTarget = box;
    IsEnemy = isEnemy;
    listTarget = list;
    listChar = ListChar;
    baseProjectile = BaseProjectile;
    if (IsEnemy) {
        if (SprProgressHP) SprProgressHP->color = sprHPRed;
        if (SprHP) {
            SprHP->rotation = Vec3{-SprHP->rotation.x, 0, 0};
            SprHP->position.z = -SprHP->position.z;
        }
    }
    // Kept as the game always had it: a boss is named "boss", so this never fires.
    if (IdStr == "Boss") Range *= 2;
    curRange = Range;
}

void Character::CheckTarget() {
    if (!listTarget || listTarget->empty()) setAnim(anim.get(), true, false, false);
    Target = nullptr;
    if (!listTarget) return;
    float best = kBestDistanceStart;
    Vec3 p = node()->position;
    for (const auto& c : *listTarget) {
        if (c->IsDead) continue;
        float d = distance(p, c->node()->position);
        if (d < best) {
            best = d;
            Target = c;
        }
    }
    if (!Target) return;
    if (Target->IdStr == "boss") {
        curRange *= 2;
    } else if (!contains(Target->IdStr, 's')) {
        curRange = (Range + Target->Range) * 0.5f;
    }
}

void Character::update(float dt) {
    // Once a battle has its result every unit is still asked each frame until the board is
    // rebuilt, and does nothing; that answer is given before the frame's work is set up.
    auto* gc = GameController::Intance;
    if (gc && gc->gameDone) return;
    // A counted press is forgotten once it is stale. Most frames count none, and then there
    // is nothing to forget and no clock to read.
    if (clicked != 0 || !battleStart.known()) return settle(dt);
    fight(dt);
}

void Character::settle(float dt) {
    if (clicked != 0) {
        float now = static_cast<float>(world()->time());
        if (clicked > 2 || now - clicktime >= clickdelay) clicked = 0;
    }
    battleStart.refresh();
    fight(dt);
}

// A unit that just keeps fighting calls out only as the frame's last step (a new target, a
// walk, a hero's buff, what is only seen, the clip's walk), so its frame needs no set-up.
void Character::fight(float dt) {
    Animator* a = anim.get();
    if (!battleStart.started || IsDead) {
        if (a) {
            setAnim(a, true, false, false);
            a->advance(dt);
        }
        return;
    }
    if (!Live(Target) || Target->IsDead) return retarget(dt);
    if (type != Type::Range && type != Type::BossRange) return closeIn(dt);
    Attack();
    endFrame(dt);
}

void Character::closeIn(float dt) {
    Vec3 p = node()->position;
    Vec3 t = Target->node()->position;
    t.y = p.y;
    float d = distance(p, t);
    if (d > curRange) return approach(p, t, d, dt);
    if (anim) anim->SetBool(Animator::StateFlag::Move, false);
    Attack();
    endFrame(dt);
}

void Character::endFrame(float dt) {
    // Without an engine the question is asked again there (and the answer logged).
    if ((isHero && !isBuff) || !Engine::exists() || !nothingDrawn()) return finishFrame(dt);
    if (anim) anim->advance(dt);
}

void Character::finishFrame(float dt) {
    if (isHero && !isBuff) HeroBuff();
    // The health bar's turn and the unit's facing are only seen: a game that draws nothing
    // leaves both alone (the bar is a child of the unit and holds nothing a battle reads).
    if (!nothingDrawn()) {
        if (!isHero && SprHP) SprHP->rotation = roation;
        FaceTarget();
    }
    if (anim) anim->advance(dt);
}

void Character::retarget(float dt) {
    CheckTarget();
    if (anim) anim->advance(dt);
}

void Character::approach(Vec3 p, Vec3 t, float d, float dt) {
    Animator* a = anim.get();
    setAnim(a, false, true, false);
    if (a) a->speed = 1;
    // Stop just inside reach instead of walking into the target's body.
    float step = std::min(speed * dt, d - curRange * 0.98f);
    node()->position = moveTowards(p, t, step);
    Separate();
    finishFrame(dt);
}

void Character::FaceTarget() {
    // Which way a unit faces is only seen: a node's turn moves neither it nor its children,
    // so reach, shots and hits never depend on it.
    if (nothingDrawn()) return;
    if (isHero && IsEnemy) return;
    if (!Live(Target)) return;
    Vec3 d = IsEnemy ? node()->position - Target->node()->position
                     : Target->node()->position - node()->position;
    if (d.x == 0 && d.z == 0) return;
    // A unit standing at its target faces the same way frame after frame; the angle is
    // worked out again only when the direction changes (bit for bit: the sign of a zero
    // matters to atan2).
    if (std::bit_cast<uint32_t>(d.x) != faceX_ || std::bit_cast<uint32_t>(d.z) != faceZ_ ||
        !faceKnown_) {
        faceX_ = std::bit_cast<uint32_t>(d.x);
        faceZ_ = std::bit_cast<uint32_t>(d.z);
        faceKnown_ = true;
        faceAngle_ = atan2Degrees(d.x, d.z);
    }
    node()->rotation.y = faceAngle_;
}

void Character::Separate() {
    auto* gc = GameController::Intance;
    if (!gc) return;
    Vec3 p = node()->position;
    auto push = [&](const CharacterList& list) {
        for (const auto& o : list) {
            if (o.get() == this || o == Target || o->IsDead) continue;
            Vec3 op = o->node()->position;
            float dx = p.x - op.x, dz = p.z - op.z;
            float minD = bodyRadius + o->bodyRadius;
            // Apart along either axis is apart (and the squares below would say so too).
            if (std::fabs(dx) >= minD || std::fabs(dz) >= minD) continue;
            float d2 = dx * dx + dz * dz;
            if (d2 >= minD * minD) continue;
            float d = std::sqrt(d2);
            if (d < 1e-4f) {
                // Exactly on top of each other: step aside along x, the same way every time.
                dx = IsEnemy ? -1.f : 1.f;
                dz = 0;
                d = 1;
                p.x += dx * minD;
                continue;
            }
            p.x += dx / d * (minD - d);
            p.z += dz / d * (minD - d);
        }
    };
    push(gc->listChar);
    push(gc->listEnemy);
    node()->position = p;
}

void Character::Attack() {
    if (!anim) return;
    anim->SetBool(Animator::StateFlag::Idle, false);
    anim->SetBool(Animator::StateFlag::Attack, true);
    anim->speed = FireRate;
}

void Character::Idle() {
    capsuleIsTrigger = true;
}

void Character::Victory() {
    Vibrate();
}

void Character::Reset() {
    boxColliderEnabled = true;
    HP = MaxHP;
    node()->rotation = Vec3{};
    if (BoxTarget) node()->setWorldPosition(BoxTarget->node()->worldPosition());
    IsDead = false;
    deadDone_ = false;
    if (anim) {
        setAnim(anim.get(), true, false, false);
        anim->SetBool(Animator::StateFlag::Death, false);
        anim->speed = 1;
    }
}

void Character::Vibrate() {
    if (keys::Vibration.get() == 0) hapticsOutput().vibrate(20);
}

void Character::OnAnimEvent(const std::string& name) {
    if (name == "SendDame")
        SendDame();
    else if (name == "Shoot")
        Shoot();
    else if (name == "ShowEnergy")
        ShowEnergy();
}

void Character::SendDame() {
    if (!Live(Target)) return;
    // A swing that lands after the target died (killed earlier in the same frame) is a miss.
    if (Target->IsDead) return;
    Vec3 t = Target->node()->position;
    t.y = node()->position.y;
    if (distance(node()->position, t) > curRange) return;
    Target->GetDame(Dame, 0, 1);
    if (contains(IdStr, 's') && IdStr != "boss")
        audio().PlayAudio(AudioType::Skill, 0.1f);
    else
        audio().PlayAudio(ID < 3 ? AudioType::MonsterAttack2 : AudioType::MonsterAttack1, 0.05f);
}

void Character::FireProjectile(bool held) {
    if (!projectileTemplate || !baseProjectile) return;
    auto n = projectileTemplate->clone();
    baseProjectile->addChild(n);
    Vec3 from = shootPoint ? shootPoint->worldPosition() : node()->worldPosition();
    n->setWorldPosition(from);
    if (held && shootPoint) n->rotation = shootPoint->rotation;
    auto p = n->getBehaviour<Projectile>();
    if (!p) return;
    if (held) {
        p->canFly = false;
        projectile = p;
    }
    auto self = std::static_pointer_cast<Character>(shared_from_this());
    p->SetDame(self, Dame, trailStartColor, trailEndColor);
    audio().PlayAudio(AudioType::Skill, 0.1f);
}

void Character::Shoot() {
    if (IsDead || !Target) return;
    if (isOrbcaster && projectile && !projectile->Gone()) {
        projectile->canFly = true;
        // Released: no longer held, so a later death of the shooter leaves it flying.
        projectile = nullptr;
        return;
    }
    FireProjectile(false);
}

void Character::ShowEnergy() {
    if (IsDead || !Target) return;
    FireProjectile(true);
}

void Character::GetDame(int dame, int state, int typeDamage) {
    auto* gc = GameController::Intance;
    if (SprHP && !SprHP->activeSelf()) SprHP->setActive(true);
    bool inPvp = pvp().playPVP() != 0;
    // A hit never heals and never pays for more than the health it takes.
    if (dame < 0) dame = 0;
    if (IsEnemy) {
        if (dame > HP) dame = std::max(HP, 0);
        if (!inPvp && gc) gc->UpdateCoin(dame, node()->worldPosition());
    }
    HP = static_cast<int>(std::max<int64_t>(int64_t{HP} - dame, 0));
    if (SprProgressHP)
        SprProgressHP->scale.x = MaxHP > 0 ? static_cast<float>(std::max(HP, 0)) / MaxHP : 0.f;
    if (typeDamage >= 0 && typeDamage < static_cast<int>(bloodEffects.size()) &&
        bloodEffects[typeDamage])
        bloodEffects[typeDamage]->play();
    if (HP <= 0) {
        if (SprHP) SprHP->setActive(false);
        HP = 0;
        Dead();
        if (IsEnemy) Vibrate();
    } else if (state == 2) {
        audio().PlayAudio(AudioType::SkillHit, 0.1f);
    } else if (state == 1) {
        audio().PlayAudio(AudioType::ArrowHit, 0.1f);
    }
    if (!inPvp) {
        if (gc) IsEnemy ? gc->UpdateEnemyHP() : gc->UpdateCharHP();
    } else if (auto* bus = MessageManager::Instance()) {
        bus->SendMessage(Message(TeeMessageType::OnDataPVPChange));
    }
}

void Character::Dead() {
    if (deadDone_) return;
    deadDone_ = true;
    audio().PlayAudio(contains(IdStr, 's') ? AudioType::WarriorDead : AudioType::MonsterDead, 0.2f);
    if (anim) anim->speed = 1;
    auto self = std::static_pointer_cast<Character>(shared_from_this());
    if (auto* gc = GameController::Intance) gc->UpdateListChar(self, IsEnemy, false);
    capsuleIsTrigger = true;
    IsDead = true;
    if (anim) {
        setAnim(anim.get(), false, false, false);
        anim->SetBool(Animator::StateFlag::Death, true);
    }
    if (deathEffect) deathEffect->play();
    if (projectile && !projectile->Gone()) {
        projectile->ShrinkAway();
        projectile = nullptr;
    }
}

int Character::RaisedByPercent(int value, int percent) {
    const int64_t raised = int64_t{value} + int64_t{value} * percent / 100;
    return static_cast<int>(std::clamp<int64_t>(raised, 0, INT32_MAX));
}

void Character::HeroBuff() {
    if (listChar && !listChar->empty()) {
        if (ID == 2) {
            int P = keys::HeroSkillData(ID).get(10);
            int i = FindMaxValueIndex(*listChar, [](const Character& c) { return c.HP; });
            auto& u = (*listChar)[static_cast<size_t>(i)];
            u->HP = RaisedByPercent(u->HP, P);
            BuffParticle(u->node()->worldPosition());
        } else if (ID == 1) {
            int P = keys::HeroSkillData(ID).get(15);
            int i = FindMaxValueIndex(*listChar, [](const Character& c) { return c.Dame; });
            auto& u = (*listChar)[static_cast<size_t>(i)];
            u->Dame = RaisedByPercent(u->Dame, P);
            BuffParticle(u->node()->worldPosition());
        }
    }
    isBuff = true;
}

void Character::BuffParticle(Vec3 position) {
    auto* gc = GameController::Intance;
    Node::Ptr parent = gc && gc->Base ? gc->Base : nullptr;
    if (!parent) return;
    auto n = skillParticle ? skillParticle->clone() : Node::create("SkillEffect");
    parent->addChild(n);
    n->setWorldPosition(position);
    auto fx = n->getBehaviour<ParticleEffect>();
    if (!fx) {
        fx = n->addBehaviour<ParticleEffect>();
        fx->kind = "skill";
    }
    fx->play();
    after(fx->duration, [n] { n->destroy(); });
}

Box3 Character::PressBox() const {
    return Box3{node()->worldPosition() + Vec3{0, 0.7f, 0}, Vec3{0.55f, 0.7f, 0.55f}};
}

void Character::SetOutline(bool on) {
    for (auto& n : ListMeshOutLine)
        if (n) n->setActive(on);
}

bool Character::OutlineOn() const {
    for (auto& n : ListMeshOutLine)
        if (n && n->activeSelf()) return true;
    return false;
}

bool Character::InputBlocked(bool isDrag) const {
    auto* gc = GameController::Intance;
    if (!gc || gc->shopIsOpen || gc->isPause) return true;
    if (IsEnemy || isHero || IsDead) return true;
    if (tutorial().isLock()) return true;
    const auto& ps = WorldPointer::state();
    bool overUi = ps.overUi && !ps.overHome;
    if (isDrag) return overUi;
    return StaticData::level > 1 && overUi;
}

void Character::OnMouseDown() {
    if (InputBlocked(false) || pressing_) return;
    auto* table = TableControl::Intance;
    auto* gc = GameController::Intance;
    if (!table || !BoxTarget || table->startCheck) return;
    gc->CheckAction();
    if (auto t = RayPlaneDistance(WorldPointer::state().ray, plane, kPlaneRayLength))
        offsetPos = node()->worldPosition() - WorldPointer::state().ray.at(*t);
    else
        offsetPos = Vec3{};
    auto self = std::static_pointer_cast<Character>(shared_from_this());
    table->StartCheck(self);
    pressing_ = true;
    if (listChar)
        for (const auto& c : *listChar)
            if (c->ID == ID) c->SetOutline(true);
    float now = static_cast<float>(world()->time());
    clicked += 1;
    if (clicked == 1) {
        clicktime = now;
    } else if (now - clicktime < clickdelay) {
        clicked = 0;
        clicktime = 0;
        StartDoubleTapMerge();
    }
}

void Character::OnMouseDrag() {
    if (!pressing_ || InputBlocked(true)) return;
    if (auto t = RayPlaneDistance(WorldPointer::state().ray, plane, kPlaneRayLength))
        node()->setWorldPosition(WorldPointer::state().ray.at(*t) + offsetPos);
}

void Character::OnMouseUp() {
    if (!pressing_) return;
    pressing_ = false;
    auto* table = TableControl::Intance;
    auto* gc = GameController::Intance;
    if (listChar)
        for (const auto& c : *listChar)
            if (c->ID == ID) c->SetOutline(false);
    // A release the game would ignore (over the HUD, a popup opened meanwhile) still ends the
    // drag, as a drop back on the unit's own cell, so the board never stays mid-drag.
    bool cancelled = InputBlocked(false);
    if (cancelled && table && table->startCheck) table->target = table->box1;
    if (!cancelled) audio().PlayAudio(AudioType::CharDown, 0.1f);
    if (table) table->EndCheck();
    if (BoxTarget) {
        BoxTarget->SetHighlight(false);
        node()->setWorldPosition(BoxTarget->node()->worldPosition());
    }
    if (cancelled) return;
    if (StaticData::level == 1 && !keys::DoneTutLv2.get()) {
        tutorial().AnimHand();
    } else if (StaticData::level == 0) {
        tutorial().StopTutLevel();
        keys::DoneTutLv1.set(true);
    }
    if (gc) gc->SaveData();
}

void Character::StartDoubleTapMerge() {
    if (merging_ || ID >= maxID || !listChar) return;
    std::shared_ptr<Character> found;
    float best = kBestDistanceStart;
    for (const auto& c : *listChar) {
        if (c->IsDead || c.get() == this || c->ID != ID || c->type != type || c->merging_) continue;
        float d = distance(node()->position, c->node()->position);
        if (d < best) {
            best = d;
            found = c;
        }
    }
    if (!found) return;
    if (StaticData::level == 1) {
        tutorial().StopTutLevel();
        keys::DoneTutLv2.set(true);
        if (auto* gc = GameController::Intance) gc->SaveData();
    }
    startRoutine(MergeInto(found, best / 10.f));
}

Routine Character::MergeInto(std::shared_ptr<Character> other, float duration) {
    merging_ = true;
    other->merging_ = true;
    Vec3 from = other->node()->position;
    float t = 0;
    while (t < duration) {
        co_await nextFrame();
        if (!Live(other) || Gone()) {
            merging_ = false;
            co_return;
        }
        t += world()->deltaTime();
        float k = duration > 0 ? std::min(t / duration, 1.f) : 1.f;
        other->node()->position = lerp(from, node()->position, k);
    }
    Vibrate();
    audio().PlayAudio(AudioType::Merge, 0.1f);
    auto* table = TableControl::Intance;
    auto self = std::static_pointer_cast<Character>(shared_from_this());
    // Still held by the pointer: the drag ends here, the new unit takes the cell.
    if (table && table->charSelected == self) {
        table->CancelCheck();
        pressing_ = false;
    }
    if (auto* gc = GameController::Intance) gc->MergeUnits(self, other, BoxTarget);
}

}  // namespace ma
