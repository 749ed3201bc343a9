// The lesson stages of the shipped catalogue must play out as the tutorial expects.
#include "battle_fixture.h"

namespace ma::test {
namespace {

// One opening board and its expected outcome; level is zero-based, so the Stage1 cases carry 0.
struct LessonCase {
    const char* name;
    int level;
    std::vector<std::pair<int, const char*>> board;  // (cell, id)
    bool wins;
};

class LessonStage : public BattleTest, public ::testing::WithParamInterface<LessonCase> {};

// The outcome must hold for several random seeds, since a lesson that depends on luck could leave
// the player stuck.
TEST_P(LessonStage, IsDecidedAsTheLessonNeeds) {
    for (uint64_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ma::random().reseed(seed);
        // The first seed creates the battle and the later ones reuse it. The level, the saved
        // board and the defeat flag are therefore put back before ResetLevel, or one pass could
        // carry over into the next.
        if (!gc) Start(GetParam().level);
        StaticData::level = GetParam().level;
        ma::store().setString("DataYourChar", "");
        gc->isLose = false;
        gc->ResetLevel();
        Step();
        for (auto [cell, id] : GetParam().board) gc->GenChar(StaticData::IndexOf(id), cell);
        gc->StartGame();
        ASSERT_TRUE(RunBattle(180));
        EXPECT_EQ(!gc->isLose, GetParam().wins);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, LessonStage,
    ::testing::Values(LessonCase{"Stage1LoneMeleeLoses", 0, {{2, "m1"}}, false},
                      LessonCase{"Stage1LoneMeleeFrontLoses", 0, {{12, "m1"}}, false},
                      LessonCase{"Stage1WithRangeWins", 0, {{2, "m1"}, {1, "s1"}}, true},
                      LessonCase{"Stage1DraggedForwardWins", 0, {{12, "m1"}, {1, "s1"}}, true},
                      LessonCase{"Stage1RangeForwardWins", 0, {{2, "m1"}, {12, "s1"}}, true},
                      LessonCase{"Stage2MergedWins", 1, {{2, "m2"}, {1, "s1"}}, true},
                      LessonCase{"Stage2MergedForwardWins", 1, {{12, "m2"}, {1, "s1"}}, true},
                      LessonCase{"Stage2MergedOnCellSevenWins", 1, {{7, "m2"}, {12, "s1"}}, true}),
    [](const auto& info) { return info.param.name; });

// The index is zero-based, so i = 9 is stage 10 and must hold a boss, while i = 10 must not: the
// comparison fails on a missing boss as well as on a surplus one.
TEST(ShippedData, CatalogueHasSixtyStagesWithABossOnEveryTenth) {
    auto text = ReadTextFile(BuiltinDataPath("levels.json"));
    ASSERT_TRUE(text);
    auto cat = parseRecord<ObjectList>(*text);
    ASSERT_TRUE(cat);
    ASSERT_GE(cat->level.size(), 60u);
    for (size_t i = 0; i < cat->level.size(); ++i) {
        bool boss = false;
        for (auto& e : cat->level[i].enemys) {
            boss |= e.id == "boss";
            // IndexOf gives a negative number for an unknown id; the boss is let through by name.
            EXPECT_TRUE(e.id == "boss" || StaticData::IndexOf(e.id) >= 0) << e.id;
            // A side of the board has 15 cells, numbered 0 to 14.
            EXPECT_TRUE(e.pos >= 0 && e.pos < 15);
        }
        EXPECT_EQ(boss, (i + 1) % 10 == 0) << "stage " << i + 1;
        EXPECT_FALSE(cat->level[i].enemys.empty());
    }
}

}  // namespace
}  // namespace ma::test
