/*
 * Exercises the board: the order in which free cells are offered, where the two grids lie, and
 * what a drop does to the units. Tests place units with GenChar, move them by WorldPointer rays,
 * and read back both the cells and the controller's unit list. A drag is a press, moves with
 * frames between them, and a release, so a condition that should affect the drop has to be set
 * before the release.
 */
#include "battle_fixture.h"

namespace ma::test {
namespace {

using Board = BattleTest;

TEST_F(Board, FillsRowsCentreFirstAndReportsFull) {
    Start();
    std::vector<int> cells;
    for (int i = 0; i < 15; ++i) {
        auto box = table->GetBox(false);
        ASSERT_NE(box, nullptr);
        cells.push_back(box->node()->siblingIndex());
        // GetBox only names a free cell; placing a unit there is what makes the next call return
        // another one.
        gc->GenChar(0, cells.back());
    }
    // A row holds five cells, so the first row is 0 to 4 with centre 2, then its neighbours 1 and
    // 3, then the ends 0 and 4. The next rows repeat this with 5 and 10 added.
    EXPECT_EQ(cells, (std::vector<int>{2, 1, 3, 0, 4, 7, 6, 8, 5, 9, 12, 11, 13, 10, 14}));
    EXPECT_EQ(table->GetBox(false), nullptr);
    // The ID is (row, column): 7 is 1 x 5 + 2.
    EXPECT_EQ(table->GetBoxWithID(7, false)->ID, Vec2(1, 2));
    EXPECT_EQ(table->GetBoxWithID(15, false), nullptr);
}

TEST_F(Board, GridsAreMirroredWithTheFixedSteps) {
    Start();
    // Cell 6 lies one row and one column from cell 0, so a single difference gives both steps.
    Vec3 p0 = table->GetBoxWithID(0, false)->node()->worldPosition();
    Vec3 p6 = table->GetBoxWithID(6, false)->node()->worldPosition();
    EXPECT_NEAR(p6.x - p0.x, 1.31f, 1e-4);
    EXPECT_NEAR(p6.z - p0.z, 1.55f, 1e-4);
    Vec3 e0 = table->GetBoxWithID(0, true)->node()->worldPosition();
    Vec3 e6 = table->GetBoxWithID(6, true)->node()->worldPosition();
    EXPECT_NEAR(e6.x - e0.x, -1.31f, 1e-4);
    EXPECT_NEAR(e6.z - e0.z, -1.55f, 1e-4);
    EXPECT_FALSE(table->GetBoxWithID(3, true)->colliderEnabled);
}

// One drag on a prepared board. The expectation lists the cells that matter afterwards, including
// those that must have become empty.
struct DropCase {
    const char* name;
    std::vector<std::pair<int, int>> units;  // (cell, List_ID index)
    int from, to;
    // Expected unit ids on cells afterwards; -1 for an empty cell.
    std::vector<std::pair<int, int>> expect;
};

class BoardDrop : public BattleTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(BoardDrop, ResolvesTheDrop) {
    const auto& c = GetParam();
    Start();
    // GenChar takes the unit id first, the reverse of the (cell, id) pairs.
    for (auto [cell, id] : c.units) gc->GenChar(id, cell);
    DragCell(c.from, c.to);
    for (auto [cell, id] : c.expect) {
        auto u = UnitOn(cell);
        if (id < 0) {
            EXPECT_EQ(u, nullptr) << "cell " << cell;
        } else {
            ASSERT_NE(u, nullptr) << "cell " << cell;
            EXPECT_EQ(u->ID, id) << "cell " << cell;
            // The link between cell and unit runs both ways, so a drop has to update the unit's
            // BoxTarget as well as the cell's CharTarget.
            EXPECT_EQ(u->BoxTarget->node()->siblingIndex(), cell);
            EXPECT_NEAR(distance(u->node()->worldPosition(),
                                 table->GetBoxWithID(cell, false)->node()->worldPosition()),
                        0, 1e-4);
        }
    }
    EXPECT_FALSE(table->startCheck);
    // The units left are the entries without -1. For Merge that is 2 - 1 = 1, which catches a
    // merged unit that vanished from its cell but stayed in the list.
    EXPECT_EQ(static_cast<int>(gc->listChar.size()),
              static_cast<int>(c.expect.size()) -
                  static_cast<int>(std::count_if(c.expect.begin(), c.expect.end(),
                                                 [](auto& e) { return e.second < 0; })));
}

// Equal units merge into the next id, as 0 and 0 give 1, but ids 10 and 21 end their kinds. Two of
// those swap like different units, so the board looks the same and both stay in the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardDrop,
    ::testing::Values(DropCase{"Move", {{2, 0}}, 2, 12, {{2, -1}, {12, 0}}},
                      DropCase{"StayInPlace", {{2, 0}}, 2, 2, {{2, 0}}},
                      DropCase{"SwapDifferent", {{2, 0}, {7, 11}}, 2, 7, {{2, 11}, {7, 0}}},
                      DropCase{"SwapTopLevel", {{2, 10}, {7, 10}}, 2, 7, {{2, 10}, {7, 10}}},
                      DropCase{"SwapTopRange", {{2, 21}, {7, 21}}, 2, 7, {{2, 21}, {7, 21}}},
                      DropCase{"Merge", {{2, 0}, {7, 0}}, 2, 7, {{2, -1}, {7, 1}}},
                      DropCase{"MergeRange", {{1, 11}, {3, 11}}, 1, 3, {{1, -1}, {3, 12}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Board, MergeSavesTheBoardAndPlaysTheMergeEffect) {
    Start();
    gc->GenChar(0, 2);
    gc->GenChar(0, 7);
    DragCell(2, 7);
    // The saved text counts from one: two units of id 0 make id 1, written as "m2".
    EXPECT_EQ(ma::store().getString("DataYourChar"),
              "{\"enemys\":[{\"pos\":7,\"id\":\"m2\"}],\"coin_reward\":40}");
    EXPECT_EQ(table->GetBoxWithID(7, false)->EffectMerge->playCount, 1);
    EXPECT_EQ(recordingHaptics().pulses, std::vector<int>{20});
}

TEST_F(Board, DropRayHighlightsOnlyTheCellUnderThePointer) {
    Start();
    gc->GenChar(0, 2);
    Press(UnitOn(2));
    ASSERT_TRUE(table->startCheck);
    EXPECT_TRUE(table->GetBoxWithID(2, false)->HighlightShown());
    table->UpdateDropTarget(DownAt(table->GetBoxWithID(8, false)->node()->worldPosition()));
    // Cell 2 was lit by the press and is checked here too, so the highlight must have moved and
    // not just spread.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(table->listBox[i]->HighlightShown(), i == 8) << i;
    // A ray that misses the board keeps the last target.
    table->UpdateDropTarget(Ray{{0, 20, 0}, {0, 1, 0}});
    EXPECT_EQ(table->target, table->GetBoxWithID(8, false));
    // Farther than the ray reaches: no change either.
    table->UpdateDropTarget(
        Ray{table->GetBoxWithID(3, false)->node()->worldPosition() + Vec3{0, 150, 0}, {0, -1, 0}});
    EXPECT_EQ(table->target, table->GetBoxWithID(8, false));
}

TEST_F(Board, HideBoxHidesMarkingAndHighlights) {
    Start();
    table->listBox[4]->SetHighlight(true);
    table->HideBox();
    EXPECT_FALSE(table->SprBox->activeSelf());
    EXPECT_FALSE(table->listBox[4]->HighlightShown());
    // Showing the board again brings back its marking but not the highlight that was set before
    // hiding.
    table->ShowBox();
    EXPECT_TRUE(table->SprBox->activeSelf());
    EXPECT_FALSE(table->listBox[4]->HighlightShown());
}

TEST_F(Board, ReleaseOverTheHudReturnsTheUnitHome) {
    Start(3);
    gc->GenChar(0, 2);
    auto u = UnitOn(2);
    Press(u);
    WorldPointer::DragRay(DownAt(table->GetBoxWithID(12, false)->node()->worldPosition()));
    Step();
    // Set after the drag has reached cell 12, so only the flag can keep the release from moving
    // the unit there.
    WorldPointer::state().overUi = true;
    WorldPointer::ReleaseRay(DownAt(table->GetBoxWithID(12, false)->node()->worldPosition()));
    EXPECT_FALSE(table->startCheck);
    EXPECT_EQ(UnitOn(2), u);
    EXPECT_EQ(UnitOn(12), nullptr);
}

}  // namespace
}  // namespace ma::test

namespace ma::test {
namespace {

TEST_F(BattleTest, WhileAShopIsOpenTheBoardTakesNoDrag) {
    Start();
    gc->GenChar(0, 2);
    gc->shopIsOpen = true;
    DragCell(2, 7);
    ASSERT_NE(UnitOn(2), nullptr);
    EXPECT_EQ(UnitOn(7), nullptr);
    // The same drag is repeated with the flag down, to show that the shop was what stopped the
    // first one.
    gc->shopIsOpen = false;
    DragCell(2, 7);
    EXPECT_EQ(UnitOn(2), nullptr);
    EXPECT_NE(UnitOn(7), nullptr);
}

}  // namespace
}  // namespace ma::test
