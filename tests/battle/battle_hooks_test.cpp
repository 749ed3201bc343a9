/*
 * Checks that battle hooks and sole-instance services belong to one game. The tests create an
 * Engine, change hooks or start a service, and then look again after a second Engine or
 * resetBattleHooks. The counting HUD outlives the engine that used it, so its count can be read
 * from the next game.
 */
#include "battle/battle_hooks.h"

#include <gtest/gtest.h>

#include "ads/ads_controller.h"
#include "engine/engine.h"

namespace ma {
namespace {

struct CountingHud : IHud {
    int shows = 0;
    void ShowNewChar(int) override { ++shows; }
};

TEST(BattleHooks, AHookSetInOneGameIsGoneInTheNext) {
    CountingHud counting;
    {
        Engine first;
        battleHooks().hud = &counting;
        battleHooks().checkInternet = [](std::function<void()>) {};
        EXPECT_EQ(static_cast<IHud*>(battleHooks().hud), &counting);
        hud().ShowNewChar(1);
        EXPECT_EQ(counting.shows, 1);
        pvp().setPlayPVP(2);
    }
    // A hook left over from the first game would raise shows to 2 here, since counting is still
    // alive to receive the call.
    Engine second;
    EXPECT_EQ(static_cast<IHud*>(battleHooks().hud), nullptr);
    EXPECT_FALSE(battleHooks().checkInternet);
    hud().ShowNewChar(1);
    EXPECT_EQ(counting.shows, 1) << "the do-nothing HUD answers, not the last game's";
    EXPECT_EQ(pvp().playPVP(), 0) << "the stand-in PVP mode starts afresh";
}

TEST(BattleHooks, ResetRestoresTheDefaultsOfTheRunningGame) {
    Engine eng;
    CountingHud counting;
    battleHooks().hud = &counting;
    screens().ChangeMainState("HomeState");
    resetBattleHooks();
    EXPECT_EQ(static_cast<IHud*>(battleHooks().hud), nullptr);
    EXPECT_EQ(screens().MainState(), "");
}

TEST(SoleInstances, AServiceOfAnEndedGameIsNotTheNextGamesOne) {
    {
        Engine first;
        ASSERT_NE(AdsController::Ensure(), nullptr);
        first.tick(Engine::kFixedStep);
    }
    Engine second;
    // Asked before Ensure, because Ensure would create a service and hide one carried over.
    EXPECT_EQ(AdsController::Instance(), nullptr);
    AdsController* fresh = AdsController::Ensure();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(AdsController::Instance(), fresh);
}

}  // namespace
}  // namespace ma
