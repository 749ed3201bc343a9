// The shops played through the driver as a player would: from the home screen's shop button
// to the hero shop, an upgrade, a purchase, a new hero equipped and taken into battle, and
// the next run on the same save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scenario/scenario_session.h"
#include "support/step_until.h"

namespace ma::scenario {
namespace {

using testing_support::stepUntil;

// Gives 0 for an empty list.
int strongestDame(const json& list) {
    int best = 0;
    for (auto& u : list) best = std::max(best, u["Dame"].get<int>());
    return best;
}

TEST(ShopScenario, UpgradeBuyEquipFightAndTheNextRunKeepsItAll) {
    // Declared outside the block, so the folder outlives the first session and the second one can
    // open the same save.
    TempDir dir;
    {
        Session s({.dataDir = dir.str()});
        // 400 gems cover both purchases below: the upgrade at 10 and the hero at 300.
        json save = laterStage(3, "1000", strongBoard());
        save["Gem"] = 400;
        save["isPvPTurnedOn"] = 1;
        s.prefs(save);
        s.step(4);
        // The attack factor the boot configured, as the battle reads it.
        const float attack = s.pref("HeroUpgradeAttack").get<float>();
        ASSERT_TRUE(s.shown("HomeState/btnShop"));
        EXPECT_EQ(s.state()["hero"]["ID"], 0);

        s.tap("HomeState/btnShop");
        s.step(0.2);
        EXPECT_TRUE(s.shown("ShopGem"));
        EXPECT_TRUE(s.state()["shopIsOpen"].get<bool>());
        EXPECT_EQ(s.text("ShopController/textGem"), "400");
        s.tap("ShopGem/btnHeroShop");
        s.step(0.2);
        ASSERT_TRUE(s.shown("ShopController/UpgradeBtn"));
        EXPECT_EQ(s.text("ShopController/textPrice"), "10");

        s.tap("ShopController/UpgradeBtn");
        s.step(0.2);
        EXPECT_EQ(s.text("ShopController/textLevel"), "Level 2");
        // The damage is 5 times the attack factor to the power 1 at level 2, rounded down: a
        // factor of 1.5 would give 7.5 and so 7. Level 1 would have the power 0 and give 5.
        const int dameL2 = static_cast<int>(std::floor(std::pow(attack, 1.f) * 5.f));
        EXPECT_EQ(s.state()["hero"]["Dame"], dameL2) << "the hero on the board is upgraded";

        s.tap("ShopController/list[1]");
        ASSERT_TRUE(s.shown("ShopController/BuyBtn"));
        s.tap("ShopController/BuyBtn");
        s.step(0.2);
        // 400 - 10 for the upgrade - 300 for the hero = 90.
        EXPECT_EQ(s.pref("Gem"), 90);
        EXPECT_EQ(s.text("ShopController/textEquip"), "Equip");
        s.tap("ShopController/EquipBtn");
        s.step(0.2);
        EXPECT_TRUE(s.shown("ShopController/list[1]/BgEquip"));
        EXPECT_FALSE(s.shown("ShopController/list[0]/BgEquip"));
        json hero = s.state()["hero"];
        EXPECT_EQ(hero["ID"], 1) << "state.hero follows the equipped hero";
        // The new hero has the upgraded damage although the upgrade was bought with the first one:
        // the level is shared by the heroes, and LevelHero keeps it.
        EXPECT_EQ(hero["Dame"], dameL2);

        s.tap("ShopController/BackBtn");
        s.step(0.2);
        EXPECT_FALSE(s.shown("ShopController/UpgradeBtn"));
        EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());

        // The journal has not been cleared in this session, so the list reaches back to start-up;
        // only the presence of the names is checked, not their order.
        json events = s.events()["analytics"];
        std::vector<std::string> names;
        for (auto& e : events) names.push_back(e["name"]);
        EXPECT_NE(std::find(names.begin(), names.end(), "spend_gem"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "Hero"), names.end());

        // The new hero fights: the strongest unit gets its damage buff at the first frame.
        const int before = strongestDame(s.state()["listChar"]);
        const int percent = s.pref("HeroSkillData1").get<int>();
        s.tap("UIController/ButtonStart");
        s.step(0.5);
        // Integer arithmetic, multiplied before it is divided: 33 with 10 percent gives 33 + 330 /
        // 100 = 36. Dividing first would lose any percentage below 100.
        EXPECT_EQ(strongestDame(s.state()["listChar"]), before + before * percent / 100);
        EXPECT_EQ(s.state()["hero"]["Dame"], dameL2);
        ASSERT_TRUE(s.stepUntilDone());
        // Quits as a player would, through the driver. The session's destructor sees that the app
        // has quit and does not do it again.
        s.send({{"cmd", "app"}, {"event", "quit"}});
    }
    // No prefs are set here, so the values below can only come from the save in the folder. The
    // clock starts five minutes after the first run's.
    Session next({.dataDir = dir.str(), .now = "2026-12-23T10:05:00"});
    next.step(4);
    EXPECT_EQ(next.pref("Gem"), 90);
    // 5 is the value an owned hero has; the lobby test below writes the same for Hero2 to own it
    // from the start.
    EXPECT_EQ(next.pref("Hero1"), 5);
    EXPECT_EQ(next.pref("HeroUse"), 1);
    EXPECT_EQ(next.pref("LevelHero"), 2);
    json hero = next.state()["hero"];
    EXPECT_EQ(hero["ID"], 1);
    EXPECT_EQ(hero["Dame"], static_cast<int>(std::floor(
                                std::pow(next.pref("HeroUpgradeAttack").get<float>(), 1.f) * 5.f)));
}

TEST(ShopScenario, TheDailyGiftThroughTheDriverIsGivenOnceForAnEarnedAdvertisement) {
    Session s;
    json save = laterStage(3, "1000", strongBoard());
    save["isPvPTurnedOn"] = 1;
    s.prefs(save);
    s.step(4);
    // The first advertisement is closed early, so it counts as a request but pays nothing.
    s.ads({{"rewarded", "close"}});
    s.tap("HomeState/btnShop");
    s.step(0.2);
    s.tap("ShopGem/btnFreeGem");
    // A key that was never written reads as null, which differs from a stored 0.
    EXPECT_EQ(s.pref("Gem"), nullptr) << "closed early: nothing";
    s.ads({{"rewarded", "earn"}});
    s.tap("ShopGem/btnFreeGem");
    // The second tap comes after the gift has been given. The totals show that it did nothing: 30
    // gems, and two requests, one closed and one earned.
    s.tap("ShopGem/btnFreeGem");
    EXPECT_EQ(s.pref("Gem"), 30);
    EXPECT_EQ(s.ads()["rewarded_requests"], 2);
    EXPECT_TRUE(s.shown("ShopGem/imgv"));
    EXPECT_EQ(s.text("ShopController/textGem"), "30");
    // Thirty gems do not buy a hero: the offers scroll to the gems.
    EXPECT_EQ(s.tap("ShopGem/listBuyHero[0]")["hit"], "ShopGem/listBuyHero[0]");
    // Time for the scroll to reach its end before the position is compared.
    s.step(0.6);
    EXPECT_EQ(s.pref("Hero1"), nullptr);
    EXPECT_FLOAT_EQ(s.node("ShopGem/content")["position"][1].get<float>(), -630.f);
    s.tap("ShopGem/BackBtn");
    EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());
    EXPECT_FALSE(s.shown("ShopController/transaction"));
}

TEST(ShopScenario, ThePvpLobbyOpensTheHeroShopAndTheTicketPopupTheGemShop) {
    Session s;
    json save = laterStage(12, "5000", strongBoard());
    // The save owns hero 2 but has no gems: the hero can be equipped without a purchase, and the
    // tickets cannot be paid for.
    save["isPvPTurnedOn"] = 1;
    save["DoneLevel9"] = 1;
    save["Hero2"] = 5;
    s.prefs(save);
    s.step(4);
    s.tap("HomeState/ButtonPvp");
    // Two waits, because the lobby's button can be there while the opponent animation still runs;
    // the taps come after both.
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("PVP/btnFind"); }));
    ASSERT_TRUE(stepUntil(s, [&] { return !s.shown("FindOpponent/anim"); }));

    // The lobby's hero button: the hero shop over the lobby; a new hero stands on the board.
    ASSERT_TRUE(s.shown("PVPInfor/buttonHero"));
    s.tap("PVPInfor/buttonHero");
    s.step(0.2);
    ASSERT_TRUE(s.shown("ShopController/EquipBtn"));
    EXPECT_TRUE(s.state()["shopIsOpen"].get<bool>());
    // Choosing a hero in the list only selects it; the Equip button puts it on the board.
    s.tap("ShopController/list[2]");
    s.tap("ShopController/EquipBtn");
    EXPECT_EQ(s.state()["hero"]["ID"], 2);
    s.tap("ShopController/BackBtn");
    s.step(0.2);
    EXPECT_TRUE(s.shown("PVP/btnFind")) << "back in the lobby";
    EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());

    // Five tickets cost 20 gems; with none the popup sends the player to the gem shop.
    s.tap("PVPInfor/buttonTicket");
    ASSERT_TRUE(stepUntil(s, [&] { return s.shown("ShopTicket/buttonGem"); }));
    // The gem shop opens from the popup this time, and closing it must clear shopIsOpen just as it
    // does from the home screen.
    s.tap("ShopTicket/buttonGem");
    s.step(0.5);
    EXPECT_TRUE(s.shown("ShopGem/btnFreeGem"));
    EXPECT_TRUE(s.state()["shopIsOpen"].get<bool>());
    s.tap("ShopGem/BackBtn");
    s.step(0.2);
    EXPECT_FALSE(s.state()["shopIsOpen"].get<bool>());
}

}  // namespace
}  // namespace ma::scenario
