// Battle speed and balance.
//   merge_arena_bench            a full 15-against-15 battle headless, against a bare loop
//   merge_arena_bench --balance  a greedy buyer playing the 60 stages, the curve it reaches
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/projectile.h"
#include "battle/unit_catalog.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"

using namespace ma;
using Clock = std::chrono::steady_clock;

namespace {

// One step length for both loops: the real battle ticks by it and the bare loop multiplies speeds
// and attack rates by it, so frame counts and times of the two can be compared.
constexpr float kDt = Engine::kFixedStep;

// The real battle ----------------------------------------------------------------------------

struct BattleRun {
    // Counts only the ticks after StartGame; the ticks that set the scene up are left out, as they
    // are from wallSeconds.
    int frames = 0;
    double wallSeconds = 0;
    int maxProjectiles = 0;
    bool won = false;
    /// Digest of where every unit ended and with what health: any change in behaviour
    /// (not only in speed) shows here.
    uint64_t digest = 0;
};

// Folds one value into the running hash. The old hash feeds the new one, so order matters, and the
// constant makes zeros count too: mix(0, 0) gives 0x9e3779b97f4a7c15, not 0.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Takes the float's exact bit pattern, so the digest changes even when a position differs only in
// its last bit.
uint64_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t digestOf(const GameController& gc) {
    uint64_t h = 0;
    for (const CharacterList* list : {&gc.listChar, &gc.listEnemy})
        for (const auto& c : *list) {
            h = mix(h, static_cast<uint64_t>(c->HP));
            // A gone unit adds only its health; this test has to come before the node is
            // dereferenced.
            if (c->Gone()) continue;
            const Node& n = *c->node();
            for (float f : {n.position.x, n.position.y, n.position.z, n.rotation.y})
                h = mix(h, bits(f));
        }
    return h;
}

void layOut(GameController* gc) {
    for (auto& e : gc->listEnemy) {
        // Unlinks the cell from its unit before the node is destroyed, so that the cell no longer
        // points at it when new units are placed.
        e->BoxTarget->CharTarget = nullptr;
        e->node()->destroy();
    }
    gc->listEnemy.clear();
    gc->enemyHP = 0;
    // Mixed armies of equal strength: melee in front, range behind.
    const int ids[15] = {2, 2, 2, 3, 3, 13, 13, 14, 14, 12, 1, 1, 12, 13, 2};
    // Entry i is the cell of ids[i]. The numbers 0 to 14 appear once each, so no two units of a
    // side are sent to one cell; the two units of id 14, for example, go to cells 3 and 0.
    const int cells[15] = {12, 11, 13, 10, 14, 2, 1, 3, 0, 4, 7, 6, 8, 5, 9};
    for (int i = 0; i < 15; ++i) {
        gc->GenChar(ids[i], cells[i]);
        gc->GenEnemy(ids[i], cells[i]);
    }
}

// One index names the same unit in every vector. Units are never erased: a dead one stays with hp
// at or below zero, which keeps the indexes held in target and in shots valid.
struct Flat {
    std::vector<float> x, z, hp, timer, range, speed, rate, dame, radius, shotSpeed, facing;
    std::vector<int> side, melee, target;
    struct Shot {
        float x, z, heading, speed;
        int target;
        float dame;
    };
    std::vector<Shot> shots;
};

/// The armies of the real battle as they stand when it starts, on flat arrays: the bare loop
/// fights the same fight, unit for unit.
Flat snapshotOf(const GameController& gc) {
    const UnitCatalogue kinds = LoadUnitCatalogue();
    Flat f;
    for (const CharacterList* list : {&gc.listChar, &gc.listEnemy})
        for (const auto& c : *list) {
            const bool melee = c->type == Type::Melee || c->type == Type::BossMelee;
            // World positions put both sides in one coordinate system, which the distances between
            // units need.
            Vec3 p = c->node()->worldPosition();
            f.x.push_back(p.x);
            f.z.push_back(p.z);
            f.hp.push_back(static_cast<float>(c->HP));
            f.timer.push_back(0);
            f.range.push_back(c->Range);
            f.speed.push_back(c->GetSpeed());
            // One attack cycle a second at playback speed 1, one hit in each.
            f.rate.push_back(c->GetFireRate());
            f.dame.push_back(static_cast<float>(c->Dame));
            f.radius.push_back(c->bodyRadius);
            // Used when no catalogue entry has the unit's IdStr.
            float shot = 9.f;
            for (const auto& t : kinds.units)
                if (t.id == c->IdStr) shot = t.projectile_speed;
            f.shotSpeed.push_back(shot);
            f.facing.push_back(0);
            // Must be 0 or 1, since oneSideFallen uses it as an array index.
            f.side.push_back(c->IsEnemy ? 1 : 0);
            f.melee.push_back(melee);
            f.target.push_back(-1);
        }
    return f;
}

// Builds a new engine and scene on each call, so that repeated runs start alike and can be
// compared by digest. Only the loop after StartGame is timed.
BattleRun runBattle(Flat* snapshot = nullptr) {
    EngineOptions opt;
    Engine eng(opt);
    StaticData::level = 20;
    buildBattleScene(eng.world());
    eng.tick(kDt);
    auto* gc = GameController::Intance;
    layOut(gc);
    eng.tick(kDt);
    gc->StartGame();
    // Copied after StartGame but before the clock starts, so the bare loop gets the opening state
    // and the copying is not measured.
    if (snapshot) *snapshot = snapshotOf(*gc);
    BattleRun r;
    auto t0 = Clock::now();
    // The cap of 36000 frames, ten minutes at 60 steps a second, ends a battle that is never
    // decided.
    while (!gc->gameDone && r.frames < 60 * 600) {
        eng.tick(kDt);
        ++r.frames;
        r.maxProjectiles =
            std::max(r.maxProjectiles, static_cast<int>(gc->baseProjectile->childCount()));
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.won = !gc->isLose;
    r.digest = digestOf(*gc);
    return r;
}

// The bare reference loop: the same per-frame arithmetic on flat arrays --------------------

double bareFrame(Flat& f) {
    int n = static_cast<int>(f.x.size());
    double checksum = 0;
    for (int i = 0; i < n; ++i) {
        if (f.hp[i] <= 0) continue;
        int t = f.target[i];
        // A unit without a living target spends this frame choosing the nearest living enemy and
        // neither walks nor attacks. On equal distances the lowest index wins; with no enemy
        // nearer than 5000 the target stays -1 and the search runs again next frame.
        if (t < 0 || f.hp[t] <= 0) {
            float best = 5000;
            t = -1;
            for (int j = 0; j < n; ++j) {
                if (f.side[j] == f.side[i] || f.hp[j] <= 0) continue;
                float d = std::hypot(f.x[j] - f.x[i], f.z[j] - f.z[i]);
                if (d < best) best = d, t = j;
            }
            f.target[i] = t;
            continue;
        }
        float dx = f.x[t] - f.x[i], dz = f.z[t] - f.z[i];
        float d = std::sqrt(dx * dx + dz * dz);
        // Only melee units walk; the others shoot from where they stand, whatever the distance.
        if (f.melee[i] && d > f.range[i]) {
            // The last step stops at 98% of the range, so that rounding cannot leave the unit just
            // outside it. With range 2 and distance 2.01 the step is at most 2.01 - 1.96 = 0.05,
            // and the unit can attack next frame.
            float step = std::min(f.speed[i] * kDt, d - f.range[i] * 0.98f);
            f.x[i] += dx / d * step;
            f.z[i] += dz / d * step;
            // A walking body is pushed out of every other living body but its target's.
            for (int j = 0; j < n; ++j) {
                if (j == i || j == t || f.hp[j] <= 0) continue;
                float sx = f.x[i] - f.x[j], sz = f.z[i] - f.z[j];
                float minD = f.radius[i] + f.radius[j];
                // Comparing squares saves the square root for bodies that do not touch. Bodies
                // closer than 0.0001 are skipped too, because dividing by so small a distance
                // gives no useful direction.
                float s2 = sx * sx + sz * sz;
                if (s2 >= minD * minD || s2 < 1e-8f) continue;
                float s = std::sqrt(s2);
                // The walker takes the whole push and the other body stays: with radii adding up
                // to 1 and a distance of 0.75 it moves 0.25. Later bodies in the loop are tested
                // against the moved position.
                f.x[i] += sx / s * (minD - s);
                f.z[i] += sz / s * (minD - s);
            }
            // Degrees measured from the +z axis towards +x: a target straight along +x gives 90.
            // The direction is the one from before the step and the pushes.
            f.facing[i] = std::atan2(dx, dz) * 57.29578f;
            continue;
        }
        f.timer[i] += kDt * f.rate[i];
        if (f.timer[i] >= 1.f) {
            // Subtracting 1 keeps the remainder, so the average rate holds: a timer at 1.01 goes
            // on from 0.01. At most one hit falls in a frame.
            f.timer[i] -= 1.f;
            // Melee damage lands at once, so units later in this pass already see it. A ranged hit
            // becomes a shot that carries its damage and lands when it arrives.
            if (f.melee[i])
                f.hp[t] -= f.dame[i];
            else
                f.shots.push_back({f.x[i], f.z[i], 0.f, f.shotSpeed[i], t, f.dame[i]});
        }
    }
    // The index advances only when a shot survives. A finished shot is overwritten by the last
    // one, which must then be handled in the same slot.
    for (size_t s = 0; s < f.shots.size();) {
        auto& p = f.shots[s];
        float dx = f.x[p.target] - p.x, dz = f.z[p.target] - p.z;
        float d = std::sqrt(dx * dx + dz * dz);
        float step = p.speed * kDt;
        // The shot hits once this frame's step reaches the edge of the body. Past this test d is
        // greater than zero, so the divisions below are sound.
        if (d <= step + f.radius[p.target]) {
            // A shot whose target died on the way still flies to the body and is removed there,
            // without doing damage.
            if (f.hp[p.target] > 0) f.hp[p.target] -= p.dame;
            f.shots[s] = f.shots.back();
            f.shots.pop_back();
            continue;
        }
        p.x += dx / d * step;
        p.z += dz / d * step;
        p.heading = std::atan2(dx, dz) * 57.29578f;
        ++s;
    }
    for (float h : f.hp) checksum += h;
    return checksum;
}

// The real battle is decided when a side falls; the bare one starts again then, so that it
// never idles through frames with nothing left to fight.
bool oneSideFallen(const Flat& f) {
    bool alive[2] = {false, false};
    for (size_t i = 0; i < f.hp.size(); ++i)
        if (f.hp[i] > 0) alive[f.side[i]] = true;
    return !alive[0] || !alive[1];
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; an even
// count averages the middle two, so 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int speedReport() {
    // One battle is about ten milliseconds of work, so a single run is at the mercy of the
    // scheduler: repeat it and report the median, with the best run beside it.
    constexpr int kRuns = 15;
    std::vector<double> battleTimes;
    BattleRun first{};
    Flat armies;
    for (int i = 0; i < kRuns; ++i) {
        BattleRun r = runBattle(i == 0 ? &armies : nullptr);
        if (i == 0) first = r;
        // The times are only comparable if every run did the same work, so any difference from the
        // first run ends the report with exit code 1.
        if (r.frames != first.frames || r.won != first.won || r.digest != first.digest) {
            std::printf(
                "the battle is not deterministic: %d frames (digest %016llx) then %d (%016llx)\n",
                first.frames, static_cast<unsigned long long>(first.digest), r.frames,
                static_cast<unsigned long long>(r.digest));
            return 1;
        }
        battleTimes.push_back(r.wallSeconds);
    }
    const int frames = first.frames;
    double simSeconds = frames * kDt;
    double battleMedian = median(battleTimes);
    double battleBest = *std::min_element(battleTimes.begin(), battleTimes.end());
    // The bare loop runs as many frames, restarting its armies when one side falls.
    std::vector<double> bareTimes;
    // Collects the checksums and is printed at the end, so the compiler cannot drop the bare
    // loop's arithmetic.
    double sink = 0;
    int bareDecided = 0;
    {
        // An untimed fight that only counts how many frames the bare armies need for a decision,
        // under the same cap as the real battle.
        Flat f = armies;
        while (!oneSideFallen(f) && bareDecided < 60 * 600) sink += bareFrame(f), ++bareDecided;
    }
    for (int rep = 0; rep < kRuns; ++rep) {
        Flat f = armies;
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            sink += bareFrame(f);
            // The restart also drops the shots in flight, since the snapshot has none. This check
            // and copy are part of the measured time.
            if (oneSideFallen(f)) f = armies;
        }
        bareTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    double bareMedian = median(bareTimes);
    double bareBest = *std::min_element(bareTimes.begin(), bareTimes.end());
    std::printf(
        "15 v 15 battle: %d frames = %.1f simulated s, decided (%s), up to %d projectiles in "
        "flight; median (best) of %d runs\n",
        frames, simSeconds, first.won ? "victory" : "defeat", first.maxProjectiles, kRuns);
    std::printf("  final state digest:                %016llx\n",
                static_cast<unsigned long long>(first.digest));
    std::printf("  simulated seconds per wall second: %.0f (%.0f) (target >= 5000)\n",
                simSeconds / battleMedian, simSeconds / battleBest);
    std::printf("  logic cost of one battle frame:    %.2f us (%.2f us)\n",
                battleMedian / frames * 1e6, battleBest / frames * 1e6);
    std::printf("  bare reference loop frame:         %.2f us (%.2f us) (checksum %.0f)\n",
                bareMedian / frames * 1e6, bareBest / frames * 1e6, sink);
    std::printf("  bare loop, same armies, decided in: %d frames\n", bareDecided);
    // Both loops ran the same number of frames, so the ratio of the total times is also the ratio
    // per frame.
    std::printf("  ratio full frame / bare loop:      %.1f x (%.1f x) (target <= 10)\n",
                battleMedian / bareMedian, battleBest / bareBest);
    return 0;
}

// Balance: a greedy buyer over the 60 stages ------------------------------------------------

void tick(Engine& eng, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) eng.tick(kDt);
}

// Merges one pair, then scans again from the start, because a merge can change the list being
// walked. It ends when a whole pass finds no two units with the same ID below maxID.
void mergeAll(GameController* gc) {
    auto* table = gc->tableControl;
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < gc->listChar.size() && !merged; ++i)
            for (size_t j = i + 1; j < gc->listChar.size() && !merged; ++j) {
                auto a = gc->listChar[i], b = gc->listChar[j];
                if (a->ID != b->ID || a->ID >= a->maxID) continue;
                // Plays a player's drag: pick up a, point at b's cell, let go. The target has to
                // be set between the two calls.
                table->StartCheck(a);
                table->target = b->BoxTarget;
                table->EndCheck();
                gc->SaveData();
                merged = true;
            }
    }
}

// A rough strength for the printed table only; no decision rests on it. It uses MaxHP, so wounds
// do not count: 100 health and 10 damage give 140.
int armyValue(const CharacterList& list) {
    int v = 0;
    for (auto& c : list) v += c->MaxHP + 4 * c->Dame;
    return v;
}

// Plays one continuous game, so coins, units and prices carry over from battle to battle. It stops
// after 60 wins or maxAttempts battles, whichever comes first.
int balanceReport(int maxAttempts) {
    log::setStderrEnabled(false);
    Engine eng;
    auto& kv = ma::store();
    StaticData::level = 0;
    buildBattleScene(eng.world());
    eng.tick(kDt);
    auto* gc = GameController::Intance;
    // The lessons: stage 1 with the free melee unit and the range unit, stage 2 after the merge.
    gc->GenChar(0, 2);
    gc->GenChar(11, 1);
    kv.setInt("DoneTutLv1", 1);
    gc->SaveData();
    std::printf("stage attempts wins coins_before army_power enemy_power price\n");
    int attempts = 0, stage = 0, tries = 0;
    double coinsBefore = 0;
    while (stage < 60 && attempts < maxAttempts) {
        // The second lesson is played once: the flag set at its end keeps a retry of stage 2 from
        // buying again.
        if (StaticData::level == 1 && kv.getInt("DoneTutLv2", 0) == 0) {
            gc->ClickBuyMelee(false);
            mergeAll(gc);
            kv.setInt("DoneTutLv2", 1);
        }
        if (StaticData::level > 1) {
            // Greedy: buy the cheaper kind while affordable, merging whenever possible.
            for (int guard = 0; guard < 40; ++guard) {
                // Read anew on each pass, so a price that moves with a purchase is followed.
                double p0 = gc->GetPrice(0), p1 = gc->GetPrice(1);
                double p = std::min(p0, p1);
                if (gc->coin < p) break;
                // With no free cell, merging may make room; if there is still none, the shopping
                // ends.
                if (!gc->tableControl->GetBox(false)) mergeAll(gc);
                if (!gc->tableControl->GetBox(false)) break;
                // Price 0 belongs to the range unit and price 1 to the melee unit, which is also
                // bought when both cost the same.
                if (p0 < p1)
                    gc->ClickBuyRange(false);
                else
                    gc->ClickBuyMelee(false);
                mergeAll(gc);
            }
        }
        // Kept from the first try at a stage, and taken after the shopping, so it is what was left
        // unspent.
        if (tries == 0) coinsBefore = gc->coin;
        // Measured before StartGame, while both armies still stand as laid out.
        int power = armyValue(gc->listChar), enemy = armyValue(gc->listEnemy);
        gc->StartGame();
        for (int f = 0; f < 60 * 300 && !gc->gameDone; ++f) eng.tick(kDt);
        // Another 150 ticks after the decision, before the result is read and the level reset.
        tick(eng, 2.5f);
        ++attempts;
        ++tries;
        bool won = !gc->isLose;
        if (won) {
            std::printf("%5d %8d %4d %12.0f %10d %11d %6.0f\n", StaticData::level + 1, tries, 1,
                        coinsBefore, power, enemy, std::min(gc->GetPrice(0), gc->GetPrice(1)));
            if (StaticData::level == 0) kv.setInt("DoneLevel1", 1);
            if (StaticData::level == 1) kv.setInt("DoneLevel2", 1);
            // Raised before ResetLevel, so the reset prepares the next stage; after a defeat the
            // level stays and the same stage is tried again.
            ++StaticData::level;
            ++stage;
            tries = 0;
        }
        gc->ResetLevel();
        eng.tick(kDt);
    }
    std::printf("reached stage %d after %d battles\n", StaticData::level + 1, attempts);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log::setStderrEnabled(false);
    // Both reports build units, so the stats have to be loaded first; without them the program
    // exits with 1.
    if (!LoadBuiltinUnitStats()) return 1;
    // An optional second argument limits the battles, 400 by default. Text that is not a number
    // reads as 0, and then no battle is played.
    if (argc > 1 && std::strcmp(argv[1], "--balance") == 0)
        return balanceReport(argc > 2 ? std::atoi(argv[2]) : 400);
    return speedReport();
}
