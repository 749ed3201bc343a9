// Pointer input through the real main camera.
#include "battle_fixture.h"

namespace ma::test {
namespace {

using CameraInput = BattleTest;

// A point the camera cannot project becomes (-1, -1), which lies outside the frame and so fails
// the bounds check in the grid test.
Vec2 screenOf(Vec3 world) {
    auto s = ma::mainCamera().worldToScreen(world);
    return s ? Vec2(s->x, s->y) : Vec2(-1, -1);
}

TEST_F(CameraInput, BothGridsAreInThePortraitFramePlayerBelow) {
    Start(3);
    for (bool enemy : {false, true})
        for (int i = 0; i < 15; ++i) {
            Vec2 p = screenOf(table->GetBoxWithID(i, enemy)->node()->worldPosition());
            EXPECT_TRUE(p.x > 0 && p.x < 1080 && p.y > 0 && p.y < 1920)
                << (enemy ? "enemy " : "player ") << i;
        }
    // Screen y grows downwards, so the player's cell must have the larger value to appear below.
    EXPECT_GT(screenOf(table->GetBoxWithID(7, false)->node()->worldPosition()).y,
              screenOf(table->GetBoxWithID(7, true)->node()->worldPosition()).y);
}

TEST_F(CameraInput, DragThroughTheCameraMovesAUnit) {
    Start(3);
    gc->GenChar(0, 2);
    auto u = UnitOn(2);
    Vec3 a = table->GetBoxWithID(2, false)->node()->worldPosition();
    Vec3 b = table->GetBoxWithID(13, false)->node()->worldPosition();
    // Aimed half a unit above the cell's point, to meet the standing unit and not the floor under
    // it.
    WorldPointer::Press(screenOf(a + Vec3{0, 0.5f, 0}));
    ASSERT_EQ(WorldPointer::Pressed(), u);
    for (int i = 1; i <= 6; ++i) {
        WorldPointer::Drag(screenOf(lerp(a, b, i / 6.f)));
        Step();
    }
    // Read before the release, while the drag still marks its drop target.
    EXPECT_TRUE(table->GetBoxWithID(13, false)->HighlightShown());
    WorldPointer::Release(screenOf(b));
    EXPECT_EQ(UnitOn(13), u);
    EXPECT_EQ(UnitOn(2), nullptr);
}

}  // namespace
}  // namespace ma::test
