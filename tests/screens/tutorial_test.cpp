/*
 * Walks the tutorial through its stages and checks which buttons, overlay, hand and arrow are up
 * at each step. StaticData::level picks the stage: 0 is the first lesson, 1 the merge lesson, and
 * a later level has everything open. The lesson starts when MainCanvas enters HomeState and
 * subCanvas then enters Tutorial, and it needs some ticks before its nodes settle. Since the game
 * double neither buys nor merges, the tests call the tutorial's own methods to move it on. The
 * last test leaves the tutorial and checks that buttons can really be touched.
 */
#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace ma::test {
namespace {

TEST_F(ScreensTest, FreshInstallStageOneThenTheReplayVisit) {
    Build();
    s.MainCanvas->changeState("HomeState");
    s.subCanvas->changeState("Tutorial");
    Tick(0.1f);
    EXPECT_EQ(game.genChar, (std::vector<std::pair<int, int>>{{0, 2}})) << "one m1 on cell 2";
    EXPECT_FALSE(Shown(s.homeState->ButtonBuy[0]));
    EXPECT_FALSE(Shown(s.homeState->ButtonBuy[1]));
    EXPECT_TRUE(Shown(s.uiController->ButtonStart));
    EXPECT_TRUE(eng.tweens().isTweening(s.uiController->ButtonStart)) << "Fight pulses";
    EXPECT_TRUE(s.tutorialControl->isLock);
    EXPECT_EQ(s.canvas->currentIndex(), 0);

    ASSERT_EQ(Tap(s.uiController->ButtonStart), s.uiController->ButtonStart.get());
    EXPECT_EQ(game.startGameCalls, 1);
    EXPECT_EQ(s.MainCanvas->currentStateName(), "GamePlayState");
    EXPECT_FALSE(eng.tweens().isTweening(s.uiController->ButtonStart));
    // Leaving home ends the pulse, and the button must rest at exactly 1.3 rather than at whatever
    // scale the pulse had reached.
    EXPECT_FLOAT_EQ(s.uiController->ButtonStart->scale.x, 1.3f);

    // Back on stage 1 in the same run without having dragged.
    game.units.clear();
    s.MainCanvas->changeState("HomeState");
    s.subCanvas->changeState("Tutorial");
    Tick(0.1f);
    auto hand = s.tutorialControl->parts.Hand;
    EXPECT_TRUE(Shown(s.tutorialControl->parts.BlackScreen));
    EXPECT_TRUE(Shown(s.homeState->ButtonBuy[0]));
    EXPECT_FALSE(Shown(s.homeState->ButtonBuy[1]));
    EXPECT_FALSE(Shown(s.uiController->ButtonStart));
    ASSERT_TRUE(Shown(hand));
    const Vec2 b = s.homeState->ButtonBuy[0]->canvasCenter();
    const Vec2 h = hand->canvasCenter();
    // Canvas y grows downwards, so the hand sits 60 to the right of the button's centre and 30
    // above it.
    EXPECT_NEAR(h.x, b.x + 60, 1);
    EXPECT_NEAR(h.y, b.y - 30, 1);
    EXPECT_TRUE(eng.tweens().isTweening(hand));

    // The overlay takes every touch above the band of buttons; the range button stays free.
    EXPECT_EQ(Tap(s.ButtonSetting), nullptr);
    EXPECT_EQ(Tap(s.homeState->ButtonBuy[0]), s.homeState->ButtonBuy[0].get());
    EXPECT_EQ(game.buyRange, 1);
    // The double's ClickBuyRange only counts the tap, so the lesson has to be advanced by hand
    // here.
    s.tutorialControl->ClickBuyLevel1();
    EXPECT_FALSE(Shown(s.tutorialControl->parts.BlackScreen));
    EXPECT_FALSE(s.tutorialControl->isLock);
    EXPECT_TRUE(Shown(s.tutorialControl->parts.Arrow));
    // The same button that gave nullptr under the overlay now takes its own click.
    EXPECT_EQ(Tap(s.ButtonSetting), s.ButtonSetting.get());
}

TEST_F(ScreensTest, StageTwoMergeLesson) {
    StaticData::level = 1;
    Build();
    s.MainCanvas->changeState("HomeState");
    s.subCanvas->changeState("Tutorial");
    Tick(0.1f);
    EXPECT_TRUE(Shown(s.tutorialControl->parts.BlackScreen));
    EXPECT_FALSE(Shown(s.homeState->ButtonBuy[0]));
    EXPECT_TRUE(Shown(s.homeState->ButtonBuy[1]));
    EXPECT_FALSE(Shown(s.uiController->ButtonStart));
    EXPECT_FALSE(s.tutorialControl->isLock);

    // The melee purchase: three units, the hand drags the new one onto the first.
    for (int c : {2, 12, 3}) game.GenChar(c == 12 ? 11 : 0, c);
    s.tutorialControl->ClickBuyLevel2();
    EXPECT_FALSE(Shown(s.tutorialControl->parts.BlackScreen));
    EXPECT_FALSE(Shown(s.homeState->ButtonBuy[1]));
    EXPECT_TRUE(Shown(s.tutorialControl->parts.Hand));
    EXPECT_TRUE(Shown(s.tutorialControl->parts.Arrow));
    Tick(0.05f);
    const Vec2 unit2 = WorldToCanvas(*game.PlayerUnitPosition(2));
    const Vec2 h = s.tutorialControl->parts.Hand->canvasCenter();
    // Three frames have passed since the click, so the check allows a distance of 40 rather than
    // asking for an exact position.
    EXPECT_LT(std::hypot(h.x - unit2.x, h.y - unit2.y), 40.f) << "the hand starts on unit 2";

    // The merge ends the lesson and Fight pulses.
    eng.store().setInt("DoneTutLv2", 1);
    s.tutorialControl->StopTutLevel();
    EXPECT_FALSE(Shown(s.tutorialControl->parts.Hand));
    EXPECT_TRUE(Shown(s.uiController->ButtonStart));
    EXPECT_TRUE(eng.tweens().isTweening(s.uiController->ButtonStart));
}

TEST_F(ScreensTest, StageTwoWithThreeUnitsGoesStraightToTheDemonstration) {
    StaticData::level = 1;
    Build();
    // The units must be on the board before the state changes, so that the tutorial already finds
    // three on entry and skips the purchase step.
    for (int c : {2, 12, 3}) game.GenChar(0, c);
    s.MainCanvas->changeState("HomeState");
    s.subCanvas->changeState("Tutorial");
    // The hand is not up straight after the state change; it has to appear within the 12 frames
    // that follow.
    EXPECT_FALSE(Shown(s.tutorialControl->parts.Hand));
    Tick(0.2f);
    EXPECT_TRUE(Shown(s.tutorialControl->parts.Hand));
    EXPECT_FALSE(Shown(s.tutorialControl->parts.BlackScreen));
}

TEST_F(ScreensTest, LaterStagesShowEverythingAndUnlockTheBoard) {
    StaticData::level = 4;
    Build();
    s.MainCanvas->changeState("HomeState");
    // Locked by hand first, so the later check proves that ShowNormal itself releases the board.
    s.tutorialControl->isLock = true;
    s.tutorialControl->ShowNormal();
    EXPECT_TRUE(Shown(s.homeState->ButtonBuy[0]));
    EXPECT_TRUE(Shown(s.homeState->ButtonBuy[1]));
    EXPECT_TRUE(Shown(s.uiController->ButtonStart));
    EXPECT_FALSE(s.tutorialControl->isLock);
    // Index 1 is the melee button and index 0 the range button, as the first test's tap shows.
    EXPECT_EQ(Tap(s.homeState->ButtonBuy[1]), s.homeState->ButtonBuy[1].get());
    EXPECT_EQ(game.buyMelee, 1);
}

TEST_F(ScreensTest, EveryRegisteredButtonIsReachableWhenItsScreenIsUp) {
    StaticData::level = 12;
    eng.store().setInt("isPvPTurnedOn", 1);
    Build();
    s.MainCanvas->changeState("HomeState");
    for (const char* path :
         {"UIController/ButtonStart", "HomeState/ButtonBuy[0]", "HomeState/ButtonBuy[1]",
          "UIController/ButtonSetting", "UIController/ButtonCharInfo", "HomeState/btnShop"}) {
        Node::Ptr n;
        // A path that is not in the registered list leaves n null, and the assertion below then
        // names it.
        for (auto& [p, node] : GameScreensNodePaths(s))
            if (p == path) n = node;
        ASSERT_TRUE(n) << path;
        ASSERT_TRUE(Shown(n)) << path;
        // Being active is not enough: the hit test returns the node that would take the touch, so
        // a button covered by another node fails here.
        EXPECT_EQ(uiHitTest(eng.world(), n->canvasCenter()), n.get()) << path;
    }
    s.uiController->GameWinEvent(10, false);
    // The touch is stopped by the Victory node itself, while the claim button inside its popup
    // must still be reachable.
    EXPECT_EQ(uiHitTest(eng.world(), s.homeState->ButtonBuy[0]->canvasCenter()),
              s.uiController->Victory.get())
        << "a result popup covers the home buttons";
    EXPECT_EQ(Tap(s.uiController->VictoryPopup->ButtonClaim),
              s.uiController->VictoryPopup->ButtonClaim.get());
}

}  // namespace
}  // namespace ma::test
