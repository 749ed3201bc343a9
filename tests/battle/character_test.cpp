/*
 * Tests how units choose targets, walk, strike, shoot, die, merge and take the hero's buff. A
 * typical test starts a stage, clears its enemies and lays out a small army, then either calls a
 * unit's methods directly or sets "Start" to 1 and lets frames drive the fight. Lists and cells
 * both refer to the same units, and a death changes the lists, so tests keep their own pointer to
 * a unit they need later. Sixty steps make one second of battle. Settings the hero reads at
 * creation have to be stored before the scene starts.
 */
#include <bit>
#include <limits>
#include <sstream>

#include "battle_fixture.h"

namespace ma::test {
namespace {

using Units = BattleTest;

TEST_F(Units, TargetsTheNearestLivingEnemyWithTiesToTheEarlier) {
    Start();
    ClearEnemies();
    gc->GenChar(11, 2);  // a range unit at the centre of the back row
    gc->GenEnemy(0, 11);
    gc->GenEnemy(0, 13);  // mirrored: the same distance from the centre
    auto u = UnitOn(2);
    u->CheckTarget();
    // Both enemies stand one column off the centre, so the distances are equal and the one
    // generated first wins.
    EXPECT_EQ(u->Target, gc->listEnemy[0]);
    gc->listEnemy[0]->Dead();
    // With this setting at 1 the frames themselves look for a new target, so no direct CheckTarget
    // call is needed after the death.
    ma::store().setInt("Start", 1);
    Step();
    EXPECT_EQ(u->Target, gc->listEnemy[0]) << "the survivor, now first in the list";
    EXPECT_EQ(UnitOn(13, true), u->Target);
    gc->listEnemy[0]->Dead();
    // A little over a second, with no enemy left to find.
    Step(70);
    EXPECT_EQ(u->Target, nullptr);
    EXPECT_TRUE(u->anim->GetBool("IsIdle"));
}

struct ReachCase {
    const char* name;
    int attacker, target;
    bool boss;
    float expected;  // as a formula of the template ranges, computed in the test
};

// Runs the same attacker setup against a melee, a range and a boss target, since the reach is
// worked out from the target and not from the attacker alone.
class Reach : public BattleTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(Reach, MeleeReachDependsOnTheTarget) {
    const auto& c = GetParam();
    Start();
    ClearEnemies();
    gc->GenChar(c.attacker, 2);
    auto u = UnitOn(2);
    std::shared_ptr<Character> t;
    if (c.boss) {
        t = gc->GenBoss(c.target, 12);
        // This id also contains an "s", the letter that marks range units, so the expected value
        // below has to ask about the boss first.
        t->IdStr = "boss";
    } else {
        gc->GenEnemy(c.target, 12);
        t = UnitOn(12, true);
    }
    u->CheckTarget();
    ASSERT_EQ(u->Target, t);
    // Against a melee unit the reach is the mean of both ranges: 2 and 4 would give 3. Against a
    // range unit it is the attacker's own range, and against a boss twice that.
    float expected =
        c.boss
            ? u->Range * 2
            : (t->IdStr.find('s') == std::string::npos ? (u->Range + t->Range) * 0.5f : u->Range);
    EXPECT_FLOAT_EQ(u->GetCurRange(), expected);
    if (c.boss) {
        // The doubled reach stays against a later range target.
        gc->GenEnemy(11, 2);
        // The boss has to be dead before the new check, so that the range unit is the only target
        // left.
        t->Dead();
        u->CheckTarget();
        EXPECT_EQ(u->Target, UnitOn(2, true));
        EXPECT_FLOAT_EQ(u->GetCurRange(), u->Range * 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reach,
                         ::testing::Values(ReachCase{"MeleeVsMelee", 0, 4, false, 0},
                                           ReachCase{"MeleeVsRange", 2, 13, false, 0},
                                           ReachCase{"MeleeVsBoss", 0, 3, true, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Units, RangeUnitsNeverMoveAndMeleeWalkWithoutOvershooting) {
    Start();
    ClearEnemies();
    gc->GenChar(11, 2);
    gc->GenChar(0, 12);
    gc->GenEnemy(4, 12);
    gc->listEnemy[0]->Dame = 0;  // a harmless target, so nobody dies on the way
    auto archer = UnitOn(2), fighter = UnitOn(12);
    // The archer would otherwise shoot the target down and leave the fighter nothing to walk to.
    archer->Dame = 0;
    Vec3 a0 = archer->node()->position;
    ma::store().setInt("Start", 1);
    // Starts far above any real distance, so the first frame passes and later ones may only come
    // closer.
    float last = 1e9f;
    for (int i = 0; i < 120; ++i) {
        Step();
        float d = distance(fighter->node()->position, gc->listEnemy[0]->node()->position);
        EXPECT_LE(d, last + 1e-3f);
        last = d;
    }
    EXPECT_EQ(archer->node()->position, a0);
    // The lower bound allows for one frame's stride past the exact reach.
    EXPECT_GE(last, fighter->GetCurRange() * 0.9f) << "stops at reach, does not walk into the body";
    EXPECT_LE(last, fighter->GetCurRange() + 1e-3f);
}

TEST_F(Units, MeleeHitOutsideReachMisses) {
    Start();
    ClearEnemies();
    gc->GenChar(0, 2);
    gc->GenEnemy(0, 12);
    auto u = UnitOn(2);
    u->CheckTarget();
    int hp = u->Target->HP;
    // Reach is judged when the blow lands: having a target is not enough, and from this far the
    // health stays as it was.
    u->SendDame();
    EXPECT_EQ(u->Target->HP, hp);
    // One unit in front of the target is within reach, so the same call now takes the full damage.
    u->node()->position = u->Target->node()->position + Vec3{0, 0, -1.0f};
    u->SendDame();
    EXPECT_EQ(u->Target->HP, hp - u->Dame);
}

TEST_F(Units, EnemyDamageIsCappedAndPaysCoinsForWhatWasTaken) {
    Start(5);
    ClearEnemies();
    gc->GenEnemy(0, 12);
    auto e = UnitOn(12, true);
    // ClearEnemies left the total at 0, so it gets a value before the ratio is worked out.
    gc->enemyHP = 100;
    gc->GetRatioHP();
    double ratio = gc->RatioHP();
    ASSERT_GT(ratio, 0);
    e->HP = 30;
    // A blow of 50 on 30 health takes only 30, and the coins follow the 30: ratio x 30, not ratio
    // x 50.
    e->GetDame(50, 0, 1);
    EXPECT_EQ(e->HP, 0);
    EXPECT_TRUE(e->IsDead);
    EXPECT_DOUBLE_EQ(gc->coinLevel, ratio * 30);
    EXPECT_EQ(recordingHaptics().pulses, std::vector<int>{20});
    // Player units are not capped; HP ends at 0.
    gc->GenChar(0, 2);
    auto p = UnitOn(2);
    p->GetDame(500, 0, 1);
    EXPECT_EQ(p->HP, 0);
    // Unchanged, because damage to the player's own units pays nothing.
    EXPECT_DOUBLE_EQ(gc->coinLevel, ratio * 30);
}

TEST_F(Units, DeadHappensOnce) {
    Start();
    ClearEnemies();
    gc->GenEnemy(0, 12);
    gc->GenEnemy(0, 11);
    gc->GenChar(0, 2);
    auto e = UnitOn(12, true);
    // Cleared after the units are placed, so that the count below holds only sounds of the death.
    recordingSound().played.clear();
    e->Dead();
    // The second call must find the unit already dead: no second sound, and no further removal
    // from the list.
    e->Dead();
    EXPECT_EQ(gc->listEnemy.size(), 1u);
    EXPECT_EQ(recordingSound().played.size(), 1u);
    EXPECT_TRUE(e->anim->GetBool("IsDeath"));
}

TEST_F(Units, VibrationSettingIsHonoured) {
    Start();
    ClearEnemies();
    // A stored 1 silences the pulses. Without it a killing blow gives one pulse, as the damage
    // test above shows.
    ma::store().setInt("Vibration", 1);
    gc->GenEnemy(0, 12);
    gc->GenEnemy(0, 11);
    UnitOn(12, true)->GetDame(1000, 0, 1);
    EXPECT_TRUE(recordingHaptics().pulses.empty());
}

TEST_F(Units, HitsComeFromTheAttackClipAtTheFireRate) {
    Start();
    ClearEnemies();
    gc->GenChar(0, 12);
    gc->GenEnemy(10, 12);  // a big target that survives
    auto u = UnitOn(12), t = UnitOn(12, true);
    // A target that deals no damage cannot kill the unit and cut the four seconds short.
    t->Dame = 0;
    gc->hero->node()->destroy();  // only this unit's swings count
    gc->hero = nullptr;
    u->node()->position = t->node()->position + Vec3{0, 0, -1.0f};
    ma::store().setInt("Start", 1);
    int hp0 = t->HP;
    Step(60 * 4 + 2);  // the first frame picks the target; then four seconds of swings
    float clip = u->anim->clips["attack"].length;
    // Hits are seconds x rate / clip length, rounded to the nearest whole number. With a rate of
    // 1.5 and a clip of 1 second, 4 x 1.5 / 1 gives 6.
    int expectedHits = static_cast<int>(4 * u->GetFireRate() / clip + 0.5f);
    // Each hit takes exactly Dame, so the lost health divided by it counts the hits.
    EXPECT_EQ((hp0 - t->HP) / u->Dame, expectedHits);
}

TEST_F(Units, HeroBuffsTheStrongestUnitOnceWithTheStoredPercent) {
    // Stored before Start, because the hero is created while the stage is set up.
    ma::store().setInt("HeroUse", 1);
    ma::store().setInt("HeroSkillData1", 50);
    Start();
    ASSERT_NE(gc->hero, nullptr);
    gc->GenChar(0, 2);
    // The stronger unit is generated second, so picking simply the first in the list would fail.
    gc->GenChar(1, 1);
    auto strong = UnitOn(1);
    int d = strong->Dame;
    ma::store().setInt("Start", 1);
    Step(3);
    // Whole-number arithmetic drops the fraction: a damage of 5 would become 5 + 250 / 100 = 7.
    EXPECT_EQ(strong->Dame, d + d * 50 / 100);
    EXPECT_TRUE(gc->hero->isBuff);
    Step(3);
    EXPECT_EQ(strong->Dame, d + d * 50 / 100) << "once per hero";
}

TEST_F(Units, HeroDamageFollowsTheHeroLevel) {
    ma::store().setInt("LevelHero", 3);
    Start();
    ASSERT_NE(gc->hero, nullptr);
    // The exponent is the level minus one: 1.5 squared x 5 is 11.25, cut to 11.
    EXPECT_EQ(gc->hero->Dame, static_cast<int>(std::floor(std::pow(1.5f, 2.f) * 5.f)));
    EXPECT_FALSE(gc->hero->IsEnemy);
}

TEST_F(Units, HeroDamagePastTheIntegerRangeIsHeldAtItsLargestValue) {
    // 5 x 2.3^24 no longer fits a 32-bit integer; the damage must not turn negative.
    ma::store().setFloat("HeroUpgradeAttack", 2.3f);
    ma::store().setInt("LevelHero", 25);
    Start();
    ASSERT_NE(gc->hero, nullptr);
    EXPECT_EQ(gc->hero->Dame, std::numeric_limits<int>::max());
    gc->OnCreateHeroEnemy();
    ASSERT_NE(gc->heroEnemy, nullptr);
    EXPECT_EQ(gc->heroEnemy->Dame, std::numeric_limits<int>::max());
    // One level lower is 5 x 2.3^23, about 1.04 billion, which still fits. The cap must therefore
    // not touch it, and the plain formula applies again.
    ma::store().setInt("LevelHero", 24);
    gc->OnCreateHero();
    EXPECT_EQ(gc->hero->Dame, static_cast<int>(std::floor(std::pow(2.3f, 23.f) * 5.f)));
    EXPECT_GT(gc->hero->Dame, 0);
}

// The pause between two taps, in seconds, and whether they should count as a double tap.
struct TapCase {
    const char* name;
    float gap;
    bool merges;
};

class DoubleTap : public BattleTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(DoubleTap, MergesIntoTheTappedCellOnlyWithinTheDelay) {
    Start(3);
    gc->GenChar(0, 2);
    gc->GenChar(0, 14);
    auto tapped = UnitOn(2);
    auto tap = [&] {
        Press(tapped);
        WorldPointer::ReleaseRay(DownAt(tapped->node()->worldPosition()));
    };
    tap();
    // Turns seconds into whole frames, rounded to the nearest: 0.15 gives 9 frames and 0.3 gives
    // 18.
    Step(static_cast<int>(GetParam().gap * 60 + 0.5f));
    tap();
    // Two seconds let a merge finish before the cells are read; without one, the same wait shows
    // that nothing happens late.
    Step(120);
    if (GetParam().merges) {
        ASSERT_NE(UnitOn(2), nullptr);
        // The result stands on the tapped cell 2, and the partner from cell 14 is used up.
        EXPECT_EQ(UnitOn(2)->ID, 1);
        EXPECT_EQ(UnitOn(14), nullptr);
        EXPECT_EQ(gc->listChar.size(), 1u);
    } else {
        EXPECT_EQ(UnitOn(2), tapped);
        EXPECT_NE(UnitOn(14), nullptr);
        EXPECT_EQ(gc->listChar.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleTap,
                         ::testing::Values(TapCase{"Inside", 0.15f, true},
                                           TapCase{"Outside", 0.3f, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Units, TopLevelUnitsNeverMergeByDoubleTap) {
    Start(3);
    gc->GenChar(10, 2);
    gc->GenChar(10, 1);
    auto u = UnitOn(2);
    Press(u);
    WorldPointer::ReleaseRay(DownAt(u->node()->worldPosition()));
    // Three frames are well inside the delay, since nine are enough for ordinary units, so only
    // the top level can prevent the merge.
    Step(3);
    Press(u);
    WorldPointer::ReleaseRay(DownAt(u->node()->worldPosition()));
    Step(120);
    EXPECT_EQ(gc->listChar.size(), 2u);
}

TEST_F(Units, PressShowsTheMergeHintOnEqualUnitsAndIsBlockedWhilePaused) {
    Start(3);
    gc->GenChar(0, 2);
    gc->GenChar(0, 1);
    gc->GenChar(11, 3);
    Press(UnitOn(2));
    EXPECT_TRUE(UnitOn(1)->OutlineOn() || table->charSelected);  // the dragged one left its cell
    // Index 0 is the pressed unit, 1 its equal and 2 a unit of another kind, in the order they
    // were generated. The list is used because a pressed unit may be off its cell.
    EXPECT_TRUE(gc->listChar[0]->OutlineOn());
    EXPECT_TRUE(gc->listChar[1]->OutlineOn());
    EXPECT_FALSE(gc->listChar[2]->OutlineOn());
    WorldPointer::ReleaseRay(DownAt(gc->listChar[0]->node()->worldPosition()));
    EXPECT_FALSE(gc->listChar[1]->OutlineOn());
    // Set after the release, so startCheck can only be up if the new press was accepted.
    gc->isPause = true;
    Press(UnitOn(2));
    EXPECT_FALSE(table->startCheck);
}

TEST_F(Units, ProjectileOutlivingItsTargetHitsNothingAndIsDestroyed) {
    Start();
    ClearEnemies();
    gc->GenChar(11, 2);
    gc->GenEnemy(0, 12);
    gc->GenEnemy(0, 14);
    auto archer = UnitOn(2), target = UnitOn(12, true), other = UnitOn(14, true);
    archer->CheckTarget();
    ASSERT_EQ(archer->Target, target);
    archer->Shoot();
    ASSERT_EQ(gc->baseProjectile->childCount(), 1u);
    auto shot = gc->baseProjectile->child(0)->getBehaviour<Projectile>();
    int dame = shot->dame;
    archer->Dame += 100;  // a later buff does not change the shot in the air
    // The blow equals all the health left, so the target dies while the shot is still on its way.
    target->GetDame(target->HP, 0, 1);
    int otherHp = other->HP;
    Step(120);
    EXPECT_TRUE(shot->Gone());
    // The shot must not pick a new victim, though another enemy stands on the same row.
    EXPECT_EQ(other->HP, otherHp);
    EXPECT_EQ(target->HP, 0);
    EXPECT_EQ(dame, 14);
    // A live target takes the damage fixed at firing.
    gc->GenEnemy(0, 13);
    auto t2 = UnitOn(13, true);
    // Set by hand, so the shot does not depend on which enemy is nearest.
    archer->Target = t2;
    archer->Dame = 7;
    archer->Shoot();
    archer->Dame = 99;
    Step(120);
    // The loss is 7, the damage at the moment of firing, and not the 99 set afterwards.
    EXPECT_EQ(t2->HP, t2->MaxHP - 7);
}

// Which way units and shots face is only seen. A game nobody draws (the simulator's) leaves
// it out, and its battle goes frame for frame as in a drawn one.
TEST_F(Units, AnUndrawnBattleTurnsNothingAndGoesTheSame) {
    // What one run leaves behind, held as plain values so that it can be compared after its engine
    // is gone.
    struct Played {
        std::vector<std::string> frames;  ///< every unit's health and place, and the coins
        bool unitTurned = false, shotTurned = false;
        bool decided = false;
    };
    // Plays the same battle in whichever engine it is given. It clears the stage's enemies itself,
    // because the fixture's helpers work on the fixture's own controller.
    auto play = [](Engine& e) {
        Played out;
        StaticData::level = 2;
        buildBattleScene(e.world());
        e.tick(Engine::kFixedStep);
        GameController* g = GameController::Intance;
        for (auto& enemy : g->listEnemy) {
            enemy->BoxTarget->CharTarget = nullptr;
            enemy->node()->destroy();
        }
        g->listEnemy.clear();
        g->GenChar(11, 2);  // range
        g->GenChar(1, 12);  // two melee in front, who jostle on their way
        g->GenChar(0, 11);
        g->GenEnemy(2, 14);  // off to one side, so everyone has to turn
        g->GenEnemy(12, 0);
        g->enemyHP = 0;
        // The total must match the new army, not the one the stage came with.
        for (auto& enemy : g->listEnemy) g->enemyHP += enemy->HP;
        e.store().setInt("Start", 1);
        // Stops after a minute of battle if nobody has won, so a stalled fight ends as undecided
        // and does not hang the test.
        for (int i = 0; i < 60 * 60 && !g->gameDone; ++i) {
            e.tick(Engine::kFixedStep);
            std::ostringstream f;
            for (const CharacterList* list : {&g->listChar, &g->listEnemy})
                for (const auto& c : *list) {
                    const Vec3 p = c->node()->position;
                    // Decimal text is easy to read in a failure but rounds to six digits; the bit
                    // patterns that follow catch smaller drift.
                    f << c->IdStr << ' ' << c->HP << ' ' << p.x << ' ' << p.z << ';';
                    // To the bit: the place, and the clip playing with its clock.
                    const float clock = c->anim->stateTime();
                    f << std::hex << std::bit_cast<uint32_t>(p.x) << ' '
                      << std::bit_cast<uint32_t>(p.y) << ' ' << std::bit_cast<uint32_t>(p.z) << ' '
                      << c->anim->playingState() << ' ' << std::bit_cast<uint32_t>(clock)
                      << std::dec << ';';
                    // Once true it stays true, so a turn in any single frame is remembered.
                    out.unitTurned = out.unitTurned || c->node()->rotation.y != 0;
                }
            for (const auto& shot : g->baseProjectile->children())
                out.shotTurned = out.shotTurned || shot->rotation.y != 0;
            f << g->coinLevel;
            out.frames.push_back(f.str());
        }
        out.decided = g->gameDone;
        return out;
    };
    const Played drawn = play(eng);
    EngineOptions undrawnOptions;
    undrawnOptions.nothingDrawn = true;
    Played undrawn;
    {
        // Ends with this block; the comparison below needs only the recorded strings.
        Engine quiet(undrawnOptions);
        undrawn = play(quiet);
    }
    ASSERT_TRUE(drawn.decided);
    // The drawn run must really turn, or finding no turn in the undrawn one would prove nothing.
    EXPECT_TRUE(drawn.unitTurned);
    EXPECT_TRUE(drawn.shotTurned);
    EXPECT_FALSE(undrawn.unitTurned);
    EXPECT_FALSE(undrawn.shotTurned);
    // Equal lengths mean both battles ended on the same frame, and they keep the loop within both
    // lists.
    ASSERT_EQ(drawn.frames.size(), undrawn.frames.size());
    for (size_t i = 0; i < drawn.frames.size(); ++i)
        ASSERT_EQ(drawn.frames[i], undrawn.frames[i]) << "frame " << i;
}

TEST_F(Units, ProjectileShrinksAwayWhenItsTargetIsDestroyed) {
    Start();
    ClearEnemies();
    gc->GenChar(11, 2);
    gc->GenEnemy(0, 12);
    auto archer = UnitOn(2);
    archer->CheckTarget();
    archer->ShowEnergy();  // held: does not fly
    ASSERT_NE(archer->projectile, nullptr);
    // Kept separately, to follow the shot whatever the archer does with its own pointer.
    auto held = archer->projectile;
    Vec3 p0 = held->node()->worldPosition();
    Step(30);
    EXPECT_EQ(held->node()->worldPosition(), p0);
    // Destroys the node outright, unlike Dead, so the shot loses its target without any blow or
    // death.
    archer->Target->node()->destroy();
    Step(30);
    EXPECT_TRUE(held->Shrinking());
    Step(70);
    EXPECT_TRUE(held->Gone());
}

TEST_F(Units, HeldShotFliesToTheTargetOfItsCreationWhenReleased) {
    Start();
    ClearEnemies();
    gc->GenChar(13, 2);  // s3 charges its shots
    gc->GenEnemy(0, 12);
    auto caster = UnitOn(2);
    ASSERT_TRUE(caster->isOrbcaster);
    caster->CheckTarget();
    auto first = caster->Target;
    caster->ShowEnergy();
    auto held = caster->projectile;
    gc->GenEnemy(0, 2);
    // Aims the caster at the newer enemy while the shot is still held, so the target at creation
    // and the one at release differ.
    caster->Target = UnitOn(2, true);
    caster->Shoot();
    EXPECT_TRUE(held->canFly);
    // Letting go hands the shot over, which leaves the caster free to charge another.
    EXPECT_EQ(caster->projectile, nullptr);
    Step(240);
    EXPECT_LT(first->HP, first->MaxHP);
    // Full health on the second enemy shows that the shot kept its first target.
    EXPECT_EQ(UnitOn(2, true)->HP, UnitOn(2, true)->MaxHP);
}

}  // namespace
}  // namespace ma::test
