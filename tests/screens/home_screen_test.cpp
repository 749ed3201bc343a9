/*
 * Drives the home screen and the popups around it through a built scene and checks texts,
 * pictures, visibility and saved keys. Most tests put the stage number, coins or stored keys in
 * place first, then call Build, switch the canvas state or call a handler, and let Tick run the
 * time that timers and animations need. Prices, switches and unlocks come from the engine's
 * key-value store, while coins come from the game double or are passed straight to UpdatePrice.
 * One group runs with drawing turned off, to separate what is only shown from what the game itself
 * depends on.
 */
#include <gtest/gtest.h>

#include <optional>

#include "screens_fixture.h"

namespace ma::test {
namespace {

// A local date and time, and the exact text expected for the time left until the week ends on
// Sunday at midnight.
struct CountdownCase {
    const char* now;
    const char* text;
};

TEST(HomeStateCountdown, WeeklyTexts) {
    // The day count is the number of whole days after today up to Sunday, and the clock is the
    // time left today. Wednesday 13:59:30 leaves 10:00:30 of the day plus Thursday to Sunday, so 4
    // days. At midnight exactly the clock reads 24:00:00 and the day count is not raised to 5.
    const CountdownCase cases[] = {
        {"2026-12-23T13:59:30", "4 DAY 10:00:30"},  // Wednesday
        {"2026-12-27T20:00:00", "0 DAY 04:00:00"},  // Sunday
        {"2026-12-28T09:30:00", "6 DAY 14:30:00"},  // Monday
        {"2026-12-23T00:00:00", "4 DAY 24:00:00"},  // midnight exactly
        {"2026-12-23T23:59:59", "4 DAY 00:00:01"},  // one second before midnight
        {"2026-12-23T23:50:05", "4 DAY 00:09:55"},
    };
    for (const auto& c : cases) {
        auto t = DateTime::parse(c.now);
        ASSERT_TRUE(t);
        EXPECT_EQ(HomeState::CountdownText(*t), c.text) << c.now;
    }
}

TEST_F(ScreensTest, CountdownRunsOnlyFromThePvpStageWhileHomeIsShown) {
    eng.calendar().set(*DateTime::parse("2026-12-23T13:59:30"));
    // Levels count from zero, so 9 is the tenth stage; at this level the countdown is shown and
    // the lock is hidden.
    StaticData::level = 9;
    Build();
    s.MainCanvas->changeState("HomeState");
    Tick(0.1f);
    EXPECT_TRUE(Shown(s.homeState->textTimeEndEventHome));
    EXPECT_FALSE(Shown(s.homeState->lockBtn));
    const std::string first = s.homeState->textTimeEndEventHome->text;
    Tick(2);
    EXPECT_NE(s.homeState->textTimeEndEventHome->text, first) << "ticks once a second";
    s.MainCanvas->changeState("GamePlayState");
    // The text is taken after leaving home, so the two seconds that follow must not change it at
    // all.
    const std::string frozen = s.homeState->textTimeEndEventHome->text;
    Tick(2);
    EXPECT_EQ(s.homeState->textTimeEndEventHome->text, frozen);
}

TEST_F(ScreensTest, StageBarAtLevel23) {
    // Level 23 is the fourth stage of its group of ten (23 = 2 x 10 + 3): children 0 to 2 are
    // done, 3 is current and 4 to 8 lie ahead. Child 9 carries the map picture, number 2.
    StaticData::level = 23;
    Build();
    s.stageBar->Show();
    const auto& base = s.stageBar->Base;
    for (int i = 0; i < 9; ++i) {
        const char* want = i < 3 ? "stage:done" : (i == 3 ? "stage:current" : "stage:ahead");
        EXPECT_EQ(base->child(static_cast<size_t>(i))->sprite, want) << i;
    }
    EXPECT_EQ(base->child(9)->sprite, "map:2");
}

TEST_F(ScreensTest, HomeShowsStageAndCoinsFromTheBus) {
    StaticData::level = 4;
    game.coin = 1234;
    Build();
    s.MainCanvas->changeState("HomeState");
    // Entering the home state starts the level exactly once, and the coin text is already filled
    // in without any Tick.
    EXPECT_EQ(game.startGameLevelCalls, 1);
    EXPECT_EQ(s.homeState->TextStage->text, "Stage: 5");
    EXPECT_EQ(s.homeState->textCoin->text, CoinText(1234));
}

TEST_F(ScreensTest, FreeLabelsAndMulCoinCleared) {
    StaticData::level = 5;
    eng.store().setString("Price0", "160");
    eng.store().setString("Price1", "120");
    eng.store().setInt("MulCoin", 1);
    Build();
    // The ad marker is found by its place, as the third child of the node holding the price text,
    // so reordering those children breaks this lookup.
    auto marker = [&](int i) {
        return s.homeState->TextsPrice[static_cast<size_t>(i)]->parent()->child(2);
    };

    // With 130 coins the 160 unit is out of reach and turns into a free one paid by an ad, with
    // its text moved to x 18 to make room for the marker. The 120 unit can be bought and keeps its
    // price.
    s.homeState->UpdatePrice(130);
    EXPECT_EQ(s.homeState->TextsPrice[0]->text, "Free");
    EXPECT_EQ(s.homeState->TextsPrice[0]->position.x, 18);
    EXPECT_TRUE(marker(0)->activeSelf());
    EXPECT_EQ(s.homeState->ButtonBuy[0]->sprite, "button:ad");
    EXPECT_EQ(s.homeState->TextsPrice[1]->text, CoinText(120));
    EXPECT_FALSE(marker(1)->activeSelf());
    EXPECT_EQ(eng.store().getInt("MulCoin", 0), 1) << "one unaffordable unit keeps MulCoin";

    s.homeState->UpdatePrice(100);
    EXPECT_EQ(s.homeState->TextsPrice[0]->text, "Free");
    EXPECT_EQ(s.homeState->TextsPrice[1]->text, "Free");
    // The fallback is 1 here, so the check passes only if 0 was really written and not if the key
    // is missing.
    EXPECT_EQ(eng.store().getInt("MulCoin", 1), 0);
}

TEST_F(ScreensTest, MulCoinIsClearedOnEveryHitWithNothingAffordableWhateverWasWrittenBetween) {
    StaticData::level = 5;
    eng.store().setString("Price0", "160");
    eng.store().setString("Price1", "120");
    Build();
    // Hits with both units out of reach, and what is written to the store before each.
    struct Hit {
        const char* name;
        std::optional<int> writeMulCoin;  ///< set to this before the hit (none: no write)
        bool writeOtherKey;               ///< another key written before the hit
        int storedBefore;                 ///< MulCoin as the hit finds it
    };
    // The hits run in order on one screen, each starting from what the last one left in the store.
    // The rows mix writes of the flag, of another key and no write at all, so an UpdatePrice that
    // wrongly remembered the flag as cleared would fail on a later row such as the third or the
    // last.
    const Hit hits[] = {
        {"first hit, flag set", 1, false, 1},
        {"again, nothing written", std::nullopt, false, 0},
        {"a claim sets it again", 1, false, 1},
        {"set and another key written", 1, true, 1},
        {"only another key written", std::nullopt, true, 0},
        {"stored as cleared already", 0, false, 0},
        {"set once more after that", 1, false, 1},
    };
    for (const auto& h : hits) {
        SCOPED_TRACE(h.name);
        if (h.writeMulCoin) eng.store().setInt("MulCoin", *h.writeMulCoin);
        if (h.writeOtherKey) eng.store().setInt("SomeOtherKey", 7);
        // Checks the row's own starting point first; the fallback of -1 tells a missing key from a
        // stored 0.
        EXPECT_EQ(eng.store().getInt("MulCoin", -1), h.storedBefore);
        s.homeState->UpdatePrice(100);
        EXPECT_EQ(eng.store().getInt("MulCoin", -1), 0);
    }
}

// The simulator's games are never drawn: what only shows is left out, the rest is kept.
class UndrawnScreens : public ScreensTest {
protected:
    UndrawnScreens() : ScreensTest(Undrawn()) {}
    // Static because it is called while the base class is being constructed, before this object's
    // own part exists.
    static EngineOptions Undrawn() {
        EngineOptions o;
        o.nothingDrawn = true;
        return o;
    }
};

TEST_F(UndrawnScreens, HitsMakeNoDamageNumberAndLeaveTheTextsButKeepMarkersAndMulCoin) {
    StaticData::level = 5;
    eng.store().setString("Price0", "160");
    eng.store().setString("Price1", "120");
    eng.store().setInt("MulCoin", 1);
    // 1000 coins cover both prices, so the texts start as prices. The ASSERT_NE below makes sure
    // of it, since a text that was already Free could not show that the hit left it alone.
    game.coin = 1000;
    Build();
    s.MainCanvas->changeState("HomeState");
    Tick(0.1f);
    s.MainCanvas->changeState("GamePlayState");
    Tick(0.1f);
    auto base = eng.world().spawn(Node::create("Base"));
    s.uiController->ShowDame(1500, base, {1, 0, 2});
    EXPECT_EQ(base->childCount(), 0u) << "no damage number";

    auto& hs = *s.homeState;
    auto marker = [&](size_t i) { return hs.TextsPrice[i]->parent()->child(2); };
    const std::array<std::string, 2> texts = {hs.TextsPrice[0]->text, hs.TextsPrice[1]->text};
    const std::array<std::string, 2> pictures = {hs.ButtonBuy[0]->sprite, hs.ButtonBuy[1]->sprite};
    const std::string homeCoin = hs.textCoin->text, playCoin = s.gamePlayState->textCoin->text;
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(texts[i], "Free");
        // Turned off by hand so that an active marker afterwards can only come from the hit.
        marker(i)->setActive(false);
    }
    // Both units out of reach, as on a hit of a battle after spending everything.
    MessageManager::Instance()->SendMessage(Message(TeeMessageType::OnDataChange, {100.0}));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hs.TextsPrice[i]->text, texts[i]);
        EXPECT_EQ(hs.ButtonBuy[i]->sprite, pictures[i]);
        EXPECT_TRUE(marker(i)->activeSelf()) << "the ad marker is not only a picture";
    }
    EXPECT_EQ(hs.textCoin->text, homeCoin);
    EXPECT_EQ(s.gamePlayState->textCoin->text, playCoin);
    EXPECT_EQ(eng.store().getInt("MulCoin", 1), 0) << "the doubled-coins flag is the game's";
}

TEST_F(ScreensTest, TutorialStagePricesShowTwo) {
    // No price is stored here and the coins are 0, yet both buttons show a price of 2 with the buy
    // picture instead of turning Free.
    Build();
    s.homeState->UpdatePrice(0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.homeState->TextsPrice[static_cast<size_t>(i)]->text, CoinText(2));
        EXPECT_EQ(s.homeState->ButtonBuy[static_cast<size_t>(i)]->sprite, "button:buy");
    }
}

TEST_F(ScreensTest, SettingsSwitchesAreSaved) {
    // The stored switches are inverted: 1 means off and a missing key means on. That is why sound
    // starts on and vibration starts off, with its dot at x -34.
    eng.store().setInt("Vibration", 1);
    Build();
    ASSERT_EQ(Tap(s.ButtonSetting), s.ButtonSetting.get());
    Tick(0.1f);
    EXPECT_TRUE(Shown(s.uiController->PopupSetting));
    EXPECT_TRUE(game.pause);
    EXPECT_TRUE(s.settingPopup->isSound);
    EXPECT_FALSE(s.settingPopup->isVibration);
    EXPECT_EQ(s.settingPopup->BoxViewVibration->sprite, "switch:off");
    EXPECT_EQ(s.settingPopup->DotVibration->position.x, -34);

    Tap(s.settingPopup->BoxViewSound);
    // The dot slides to its new place, so its position is read only after half a second.
    Tick(0.5f);
    EXPECT_EQ(eng.store().getInt("Sound", 0), 1);
    EXPECT_EQ(s.settingPopup->BoxViewSound->sprite, "switch:off");
    EXPECT_FLOAT_EQ(s.settingPopup->DotSound->position.x, -34);
    Tap(s.settingPopup->BoxViewVibration);
    EXPECT_EQ(eng.store().getInt("Vibration", 1), 0);

    EXPECT_EQ(Tap(s.ButtonSetting), nullptr) << "the popup's backdrop covers the button";
    // Closing the popup also lifts the pause that opening it had set.
    s.uiController->OnClickXSetting();
    EXPECT_FALSE(Shown(s.uiController->PopupSetting));
    EXPECT_FALSE(game.pause);
}

TEST_F(ScreensTest, UnitInfoListsMeleeWithComingSoonAndLocks) {
    // The unlocked units are stored as one text of ids joined without separators, and it is in the
    // store before the screens are built.
    eng.store().setString("CharUnlock", "m1s1m2");
    Build();
    s.uiController->ShowInfo();
    s.characterInfo->OnClickShow(0);
    ASSERT_EQ(s.characterInfo->CardCount(), 12u);
    auto c0 = s.characterInfo->Card(0);
    EXPECT_EQ(c0->TextHP->text, "100");
    EXPECT_FALSE(c0->Lock->activeSelf());
    // A locked unit still has a card, but its health is hidden behind a question mark and the lock
    // is shown.
    auto c5 = s.characterInfo->Card(5);
    EXPECT_EQ(c5->TextHP->text, "?");
    EXPECT_TRUE(c5->Lock->activeSelf());
    // The last of the twelve cards is a placeholder: it has a name text only, and its stats block
    // is switched off.
    EXPECT_EQ(s.characterInfo->Card(11)->TextName->text, "Coming soon");
    EXPECT_FALSE(s.characterInfo->Card(11)->BaseAtt->activeSelf());
}

}  // namespace
}  // namespace ma::test

namespace ma::test {
namespace {

TEST_F(ScreensTest, NewUnitCardShowsTheUnitUnlocked) {
    Build();
    s.uiController->ShowNewChar(1);
    // The popup does not have to be visible at once; 0.6 seconds give it time to appear.
    Tick(0.6f);
    ASSERT_TRUE(Shown(s.uiController->PopupNewChar));
    auto info = s.uiController->NewCharCard()->getBehaviour<ItemInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->TextHP->text, "110");
    EXPECT_EQ(info->TextDame->text, "11");
    EXPECT_FALSE(Shown(info->Lock));
    EXPECT_TRUE(Shown(info->ImgReview));
    // White leaves the picture's own colours as they are, so the unit is not darkened.
    EXPECT_EQ(info->ImgReview->color, Color::white());
}

}  // namespace
}  // namespace ma::test
