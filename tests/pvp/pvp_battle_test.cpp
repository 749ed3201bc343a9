// The PVP rules against the real battle controller and board.
#include <set>

#include "battle/battle_fixture.h"
#include "core/message_manager.h"
#include "pvp/pvp_controller.h"

namespace ma::test {
namespace {

// Runs the PVP controller on a live battle. The controller is spawned as a behaviour of a world
// node, as in a real scene, and the setup stops at once if no generated players were loaded.
class PvpOnTheBoard : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        installPvpBattleHook();
        auto node = Node::create("PVPController");
        eng.world().spawn(node);
        c = node->addBehaviour<PVPController>();
        ASSERT_FALSE(c->datas.empty()) << "the shipped generated players";
    }
    void TearDown() override {
        // The shared pointer is dropped before the base teardown so that the test no longer keeps
        // the controller alive by then.
        c.reset();
        BattleTest::TearDown();
    }
    std::shared_ptr<PVPController> c;
};

TEST_F(PvpOnTheBoard, TheOpponentArmyStandsOnTheEnemySideAndComesBackForARetry) {
    ma::store().setString("DataYourChar",
                          "{\"enemys\":[{\"pos\":2,\"id\":\"m3\"},"
                          "{\"pos\":7,\"id\":\"s3\"}],\"coin_reward\":40}");
    Start(9);
    c->LoadAndPrepare(eng.calendar().now());
    // The enemy side is emptied first, so the size comparison below counts only the units that
    // RestPlayScreen puts there.
    ClearEnemies();
    pvp().setPlayPVP(1);
    EXPECT_EQ(c->playPVP, 1) << "the battle's mode flag is the controller's";
    c->powerPlayer = gc->PowerOfPlayer(gc->listChar);
    c->RestPlayScreen();
    ASSERT_TRUE(c->Opponent());
    ASSERT_EQ(gc->listEnemy.size(), c->listMonster.size());
    float hp = 0;
    // A set drops duplicates, so equal sizes at the end mean that no two units share a box.
    std::set<int> boxes;
    for (const auto& e : c->listMonster) {
        auto unit = UnitOn(e.pos, true);
        ASSERT_NE(unit, nullptr) << "box " << e.pos;
        EXPECT_EQ(unit->ID, e.id);
        hp += static_cast<float>(unit->MaxHP);
        boxes.insert(e.pos);
    }
    EXPECT_EQ(boxes.size(), c->listMonster.size());
    EXPECT_FLOAT_EQ(gc->enemyHPPVP, hp);
    EXPECT_TRUE(gc->hero);

    // This is a copy, so the retry is compared with the first army even if the controller rebuilds
    // its own list.
    const auto army = c->listMonster;
    c->ClearEnemy();
    Step();
    EXPECT_TRUE(gc->listEnemy.empty());
    EXPECT_FLOAT_EQ(gc->enemyHPPVP, 0);
    c->RestPlayScreen();  // the opponent is still chosen: the same army on the same boxes
    ASSERT_EQ(gc->listEnemy.size(), army.size());
    for (const auto& e : army) EXPECT_EQ(UnitOn(e.pos, true)->ID, e.id);
    EXPECT_FLOAT_EQ(gc->enemyHPPVP, hp);
}

TEST_F(PvpOnTheBoard, PauseAndQuitSaveTheRecord) {
    Start(9);
    c->LoadAndPrepare(eng.calendar().now());
    c->player().cup = 17;
    gc->OnApplicationPause(true);
    EXPECT_NE(ma::store().getString("PVPSAVELOAD").find("\"cup\":17"), std::string::npos);
    // A new value is needed here, since 17 would still be found in the record that the pause
    // stored.
    c->player().cup = 18;
    gc->OnApplicationQuit();
    EXPECT_NE(ma::store().getString("PVPSAVELOAD").find("\"cup\":18"), std::string::npos);
}

}  // namespace
}  // namespace ma::test
