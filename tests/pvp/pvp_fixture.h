/*
 * Builds the setting that PVP tests run in: an engine with a fixed seed and clock, a controller on
 * its own node, a fake battle board that records what it is asked, and tuning written as JSON
 * text. PvpTest creates the engine first, spawns the controller into its world with the board's
 * address, and then loads the tuning. The controller does not own the board, so the board has to
 * live at least as long. Tests steer the board through its public fields and read back the spawns
 * and counters it keeps.
 */
#pragma once
// A PVP controller in a fresh engine, with a board of unit kinds the test describes and the
// tuning given as data-file text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "pvp/pvp_controller.h"
#include "pvp/pvp_ranks.h"

namespace ma::test {

/// Unit kinds of the game's units: m1..m11 from 148 power, s1..s11 from 116, doubling.
inline std::vector<int> gameKindPowers() {
    // The index is the kind id: 0 to 10 are the first series and 11 to 21 the second. Shifting
    // doubles each step, so id 3 has 148 << 3 = 1184 and id 12 has 116 << 1 = 232.
    std::vector<int> p;
    for (int i = 0; i < 11; ++i) p.push_back(148 << i);
    for (int i = 0; i < 11; ++i) p.push_back(116 << i);
    return p;
}

struct FakeBattle : IPvpBattle {
    std::vector<int> powers = gameKindPowers();
    std::vector<int> playerKinds;
    std::vector<std::pair<int, int>> spawned;  // kind, box
    int heroCreated = 0;
    int clears = 0;
    int UnitKindCount() const override { return static_cast<int>(powers.size()); }
    int GenPowerOfOpponent(int id) const override {
        // An id outside the table counts as 0 power instead of reading past the vector, so
        // PowerOfPlayer can sum playerKinds unchecked.
        return id >= 0 && id < UnitKindCount() ? powers[static_cast<size_t>(id)] : 0;
    }
    std::vector<int> PlayerUnitKinds() const override { return playerKinds; }
    int PowerOfPlayer() const override {
        int s = 0;
        for (int k : playerKinds) s += GenPowerOfOpponent(k);
        return s;
    }
    void GenEnemyOpponent(int id, int pos) override { spawned.emplace_back(id, pos); }
    void ClearEnemyUnits() override {
        spawned.clear();
        ++clears;
    }
    void DestroyEnemyHero() override {}
    void ClearAllyUnits() override { playerKinds.clear(); }
    void DestroyHero() override {}
    void OnCreateHero() override { ++heroCreated; }
};

/// Tuning text: every range and chance the tests need, and `players` generated players with
/// ids 1..players and cups 0.
inline std::string tuningText(int players = 30, const std::string& drift =
                                                    R"("randomInHour":{"add":-1,"subtract":-1},)"
                                                    R"("randomCupInHour":{"min":2,"max":3},)"
                                                    R"("randomEndGame":{"add":-1,"subtract":-1},)"
                                                    R"("randomCupEndGame":{"min":3,"max":4},)") {
    // drift is pasted between two members as it stands, so it must be empty or end with a comma.
    // Day d gets the cup range 10d to 10d + 5, so entry 3 is 30 to 35.
    std::string t = R"({"flagPlayer":"XX","cupRandomOfWeeks":[)";
    for (int d = 0; d < 7; ++d)
        t += (d ? "," : "") + std::string(R"({"min":)") + std::to_string(10 * d) + R"(,"max":)" +
             std::to_string(10 * d + 5) + "}";
    t += "]," + drift + R"("inforRanks":[)";
    // One gem reward per tier in the order of kAllRanks; the loop indexes this array by that list,
    // so a longer list needs more entries here.
    const int gems[] = {5, 10, 20, 30, 45, 65, 100};
    for (size_t i = 0; i < kAllRanks.size(); ++i) {
        TypeRank r = kAllRanks[i];
        t += (i ? "," : "") + std::string(R"({"typeRank":)") + std::to_string(static_cast<int>(r)) +
             R"(,"cupRank":{"min":)" + std::to_string(RankMinCup(r)) + R"(,"max":)" +
             std::to_string(MaxCupRank(r)) + R"(},"iconRank":"rank:)" + std::string(RankName(r)) +
             R"(","rewardGem":)" + std::to_string(gems[i]) + "}";
    }
    t += R"(],"players":[)";
    for (int i = 1; i <= players; ++i)
        t += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
             R"(,"namePlayer":"Gen)" + std::to_string(i) + R"(","country":"FI","cup":0})";
    return t + "]}";
}

/// A PVP controller on a node of its own in `eng`'s world, playing on `board`.
inline std::shared_ptr<PVPController> spawnPvpController(Engine& eng, IPvpBattle& board) {
    MessageManager::Ensure();
    auto node = Node::create("PVPController");
    eng.world().spawn(node);
    auto c = node->addBehaviour<PVPController>();
    c->battle = &board;
    return c;
}

class PvpTest : public ::testing::Test {
protected:
    static DateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
        return DateTime::fromCivil(y, mo, d, h, mi, s);
    }
    void SetUp() override {
        log::setStderrEnabled(false);
        EngineOptions o;
        o.seed = 11;
        o.now = At(2026, 12, 23, 10, 0, 0);  // a Wednesday
        eng = std::make_unique<Engine>(o);
        c = spawnPvpController(*eng, board);
        ASSERT_TRUE(c->LoadTuning(tuningText()));
    }
    void TearDown() override {
        // The controller goes before the engine whose world it was spawned into.
        c.reset();
        eng.reset();
        log::setStderrEnabled(true);
    }
    void SetNow(DateTime t) { eng->calendar().set(t); }
    DateTime Now() const { return eng->calendar().now(); }
    /// Rank draws that give exactly `power` for every tier.
    static void FixRankPower(int power) {
        // Seven tiers each get the range power to power + 1; with the upper end left out of the
        // draw, 500 gives 500 every time.
        for (int i = 0; i < 7; ++i) {
            keys::MinRank(i).set(power);
            keys::MaxRank(i).set(power + 1);
        }
    }

    std::unique_ptr<Engine> eng;
    FakeBattle board;
    std::shared_ptr<PVPController> c;
};

}  // namespace ma::test
