#include <gtest/gtest.h>

#include "ads/offline_time.h"
#include "screens_fixture.h"

namespace ma::test {
namespace {

// Puts the arrow over the segment at `index` of the bar and lets the sensor see it.
void ArrowOn(ScreensTest& t, ResultPopup& popup, size_t index, Engine& eng) {
    (void)t;
    // The sweep has to stop first, or the tick below would carry the arrow away from the segment.
    // That one tick is what lets the sensor update the ratio.
    motion::stop(popup.seq);
    popup.Arrow->position.x = popup.SegmentX(index);
    eng.tick(1 / 60.f);
}

TEST_F(ScreensTest, ClaimPaysTheSegmentUnderTheArrowAndSetsMulCoinOnVictory) {
    Build();
    // The fraction is dropped before the multiplication: 1234.7 is shown as 1234, and 5 x 1234
    // gives 6170, where 5 x 1234.7 would show 6173.
    game.coinLevel = 1234.7;
    s.uiController->GameWinEvent(game.coinLevel, false);
    auto& vp = *s.uiController->VictoryPopup;
    EXPECT_TRUE(Shown(s.uiController->Victory));
    EXPECT_EQ(vp.TextCoin->text, "+" + CoinText(1234));
    EXPECT_TRUE(game.pause);
    ArrowOn(*this, vp, 3, eng);  // the middle segment, named 5
    EXPECT_EQ(vp.ratio, 5);
    EXPECT_EQ(vp.TextCoinClaim->text, CoinText(6170));
    EXPECT_EQ(vp.Bar->child(3)->sprite, "bar:active");
    EXPECT_EQ(vp.Bar->child(2)->sprite, "bar:inactive");

    ASSERT_EQ(Tap(vp.ButtonClaim), vp.ButtonClaim.get());
    // The game is handed the multiplier and not an amount of coins; the popup works out its own
    // text.
    EXPECT_EQ(game.rewardRatios, std::vector<double>{5});
    EXPECT_EQ(vp.TextCoin->text, "+" + CoinText(6170));
    EXPECT_EQ(eng.store().getInt("MulCoin", 0), 1);
    EXPECT_EQ(vp.ButtonContinue->scale.x, 0);
    // Four seconds go past the three after which Continue would normally grow in, so a timer left
    // running by the claim would show up here.
    Tick(4);
    EXPECT_EQ(vp.ButtonContinue->scale.x, 0) << "Continue stays hidden after a claim";
    EXPECT_EQ(Tap(vp.ButtonClaim), nullptr) << "a claimed popup cannot be paid twice";
    EXPECT_EQ(game.rewardRatios.size(), 1u);
    ASSERT_EQ(EventJournal::instance().analytics.size(), 1u);
    EXPECT_EQ(EventJournal::instance().analytics[0].params[1].second, "MultipleCoin");
}

TEST_F(ScreensTest, DefeatClaimNeverSetsMulCoin) {
    Build();
    s.uiController->GameLoseEvent(300);
    auto& lp = *s.uiController->LosePopup;
    // Segments are found by index but paid by name: index 1 is the one named 3.
    ArrowOn(*this, lp, 1, eng);  // named 3
    Tap(lp.ButtonClaim);
    EXPECT_EQ(game.rewardRatios, std::vector<double>{3});
    EXPECT_EQ(eng.store().getInt("MulCoin", 0), 0);
}

TEST_F(ScreensTest, AdClosedEarlyPaysNothingAndContinueGrowsAfterThreeSeconds) {
    Build();
    // The next rewarded ad is closed before its end, so the claim goes through the ad without
    // earning anything.
    localScreenAds().rewarded = LocalScreenAds::Answer::Close;
    s.uiController->GameWinEvent(500, true);
    auto& vp = *s.uiController->VictoryPopup;
    EXPECT_TRUE(Shown(vp.TextX10));
    EXPECT_EQ(vp.ButtonContinue->scale.x, 0);
    Tick(1);
    Tap(vp.ButtonClaim);
    EXPECT_TRUE(game.rewardRatios.empty());
    EXPECT_EQ(vp.TextCoin->text, "+" + CoinText(500));
    EXPECT_EQ(eng.store().getInt("MulCoin", 0), 0);
    EXPECT_TRUE(Shown(vp.ButtonClaim));
    // 1 + 1.8 = 2.8 seconds since the popup opened. One more second makes 3.8, past the delay and
    // the growing in, which also shows that the closed ad did not restart the wait.
    Tick(1.8f);
    EXPECT_EQ(vp.ButtonContinue->scale.x, 0) << "still inside the first three seconds";
    Tick(1);
    EXPECT_FLOAT_EQ(vp.ButtonContinue->scale.x, 1);
    EXPECT_EQ(Tap(vp.ButtonContinue), vp.ButtonContinue.get());
}

TEST_F(ScreensTest, ContinueOnTheLastStageWrapsToTheFirst) {
    // Level 59 is the sixtieth and last stage counted from zero, so the next one is 0 and not 60.
    StaticData::level = 59;
    Build();
    s.uiController->GameWinEvent(100, false);
    // The argument tells whether the player leaves after a claim. With false an interstitial is
    // requested on the way out; with true, as in the next test, none is.
    s.uiController->OnClickNextResult(false);
    EXPECT_FALSE(Shown(s.uiController->VictoryPopup->ButtonClaim));
    EXPECT_EQ(game.resetCalls, 0) << "the stage changes two seconds later";
    // Slightly more than the two-second delay, so that the stage change has run.
    Tick(2.1f);
    EXPECT_EQ(StaticData::level, 0);
    EXPECT_EQ(eng.store().getInt("Level", -1), 0);
    EXPECT_EQ(game.resetCalls, 1);
    EXPECT_EQ(game.gateCalls, 1);
    EXPECT_EQ(localScreenAds().interstitialRequests, 1);
    EXPECT_FALSE(Shown(s.uiController->Victory));
}

TEST_F(ScreensTest, WinningStageOneMarksItDoneAndBackStopsAtZero) {
    Build();
    s.uiController->OnClickNextResult(true);
    Tick(2.1f);
    // The key carries the stage number counted from one, while StaticData::level counts from zero
    // and moves from 0 to 1.
    EXPECT_EQ(eng.store().getInt("DoneLevel1", 0), 1);
    EXPECT_EQ(StaticData::level, 1);
    EXPECT_EQ(localScreenAds().interstitialRequests, 0) << "no interstitial after a claim";
    StaticData::level = 0;
    s.uiController->OnClickBack();
    EXPECT_EQ(StaticData::level, 0);
}

TEST_F(ScreensTest, NewMapOnStageElevenOnce) {
    Build();
    StaticData::level = 0;
    s.uiController->CheckShowNewMap();
    EXPECT_FALSE(Shown(s.uiController->PopupNewMap));
    // Level 10 is stage eleven, the first one on map 1. Showing the popup also stores MapUnlock as
    // 1, and that stored value is what is checked before it is tried a second time.
    StaticData::level = 10;
    s.uiController->CheckShowNewMap();
    EXPECT_TRUE(Shown(s.uiController->PopupNewMap));
    EXPECT_EQ(s.newMap->ImgReview->sprite, "map:1");
    EXPECT_EQ(eng.store().getInt("MapUnlock", 0), 1);
    s.uiController->OnClickXNewMap();
    s.uiController->CheckShowNewMap();
    EXPECT_FALSE(Shown(s.uiController->PopupNewMap));
}

TEST_F(ScreensTest, BuyHintPulsesTheCheaperButton) {
    Build();
    s.MainCanvas->changeState("HomeState");
    // Equal prices: the hint goes to button 1. Button 0 wins only when it is strictly cheaper, as
    // at 150 against 160 further down.
    eng.store().setString("Price0", "160");
    eng.store().setString("Price1", "160");
    s.uiController->ButtonScale();
    EXPECT_TRUE(eng.tweens().isTweening(s.uiController->ButtonBuy[1]));
    EXPECT_FALSE(eng.tweens().isTweening(s.uiController->ButtonBuy[0]));
    eng.store().setString("Price0", "150");
    s.uiController->ButtonScale();
    Tick(0.1f);
    EXPECT_TRUE(eng.tweens().isTweening(s.uiController->ButtonBuy[0]));
    // When the hint moves to the other button, the one that was pulsing must not stay at a scale
    // from the middle of its pulse; it goes back to 1.5.
    EXPECT_FLOAT_EQ(s.uiController->ButtonBuy[1]->scale.x, 1.5f);
}

TEST_F(ScreensTest, ClaimPaysTheSegmentSeenAtThePressNotTheFrameBefore) {
    Build();
    s.uiController->GameWinEvent(1000, false);
    auto& vp = *s.uiController->VictoryPopup;
    ArrowOn(*this, vp, 2, eng);  // named 4: the sensor has seen it
    ASSERT_EQ(vp.ratio, 4);
    // This frame the sweep carried the arrow on to the segment named 5 after the sensor
    // looked; the player sees it there and presses.
    vp.Arrow->position.x = vp.SegmentX(3);
    // Called directly, with no tick in between, so the ratio of 4 from the sensor is still the
    // stored one. The claim has to look at the arrow again: 5 x 1000 pays 5000, where the old
    // ratio would have paid 4000.
    vp.OnClickClaim();
    EXPECT_EQ(game.rewardRatios, std::vector<double>{5});
    EXPECT_EQ(vp.TextCoin->text, "+" + CoinText(5000));
}

TEST_F(ScreensTest, TheSensorFollowsTheArrowOverSegmentsAndGapsFrameAfterFrame) {
    Build();
    s.uiController->GameWinEvent(1000, false);
    auto& vp = *s.uiController->VictoryPopup;
    // Without this the sweep would move the arrow during the ticks, away from the spot each row
    // sets.
    motion::stop(vp.seq);
    const float gap = (vp.SegmentX(3) + vp.SegmentX(4)) / 2;  // between "5" and the next "4"
    struct Spot {
        float x;
        int ratio;          ///< the multiplier paid after the frames there
        int activeSegment;  ///< the bar child pictured as active (-1: as before)
    };
    // The order matters: the gap comes straight after segment 3, so it has a multiplier of 5 and
    // an active picture to keep. The last row jumps from segment 6 back to 2, so the sensor cannot
    // rely on the arrow reaching a neighbour first.
    const Spot walk[] = {
        {vp.SegmentX(0), 2, 0}, {vp.SegmentX(1), 3, 1},
        {vp.SegmentX(3), 5, 3}, {gap, 5, 3},  // nothing under the arrow: the last multiplier stays
        {vp.SegmentX(3), 5, 3}, {vp.SegmentX(4), 4, 4},
        {vp.SegmentX(6), 2, 6}, {vp.SegmentX(2), 4, 2},
    };
    for (const auto& spot : walk) {
        SCOPED_TRACE(spot.x);
        vp.Arrow->position.x = spot.x;
        // Several frames on the same spot: the later ones, where nothing has changed, must leave
        // the ratio and the pictures as they are.
        for (int frame = 0; frame < 3; ++frame) eng.tick(1 / 60.f);
        EXPECT_EQ(vp.ratio, spot.ratio);
        EXPECT_EQ(vp.TextCoinClaim->text, CoinText(1000.0 * spot.ratio));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(vp.Bar->child(static_cast<size_t>(i))->sprite,
                      i == spot.activeSegment ? "bar:active" : "bar:inactive")
                << "segment " << i;
    }
}

// The segment under the arrow as each node's own rect shows it: a fresh climb from every
// node, the way the renderer places them.
Node* SegmentByOwnRects(const ResultPopup& vp) {
    // Arrow and segments are compared in canvas space, so the result does not depend on which
    // parents they have or how those are scaled.
    const float a = vp.Arrow->canvasCenter().x;
    for (auto& c : vp.Bar->children()) {
        // Children that are hidden or carry no Bar behaviour are not segments and cannot be hit.
        if (!c->activeInHierarchy() || !c->getBehaviour<Bar>()) continue;
        const float cx = c->canvasCenter().x, w = c->canvasSize().x;
        // The left edge belongs to the segment and the right edge does not: with a centre of 0 and
        // a width of 100, -50 hits and 50 misses. Two segments that touch therefore cannot both
        // claim the arrow.
        if (a >= cx - w / 2 && a < cx + w / 2) return c.get();
    }
    // In a gap or beyond the ends there is no segment, and the sensor is expected to return null
    // as well.
    return nullptr;
}

TEST_F(ScreensTest, TheSensorFindsTheSegmentItsRectsShowHoweverThePopupIsLaidOut) {
    struct Layout {
        const char* name;
        Vec3 panelScale;   ///< the popup's panel, parent of the arrow and the bar
        float panelShift;  ///< x added to the panel's position
        Vec3 barScale;
        bool arrowOnRoot;  ///< the arrow moved up to the popup's root, away from the bar
    };
    const Layout layouts[] = {
        {"as built", {1, 1, 1}, 0, {1, 1, 1}, false},
        {"panel shrunk", {0.7f, 0.7f, 1}, 0, {1, 1, 1}, false},
        {"panel shrunk and moved", {0.93f, 1.1f, 1}, 37.3f, {1, 1, 1}, false},
        {"bar stretched", {1, 1, 1}, 0, {1.3f, 1, 1}, false},
        {"bar stretched in a shrunk panel", {0.8f, 0.8f, 1}, -11.f, {1.15f, 0.9f, 1}, false},
        {"arrow under another parent", {0.85f, 0.85f, 1}, 5.f, {1, 1, 1}, true},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Built again for each layout, because the scales are overwritten and the shift is added
        // to the panel's position.
        Build();
        s.uiController->GameWinEvent(1000, false);
        auto& vp = *s.uiController->VictoryPopup;
        motion::stop(vp.seq);
        // Taken before the arrow may be moved to the root below; afterwards parent() would return
        // the root and the wrong node would be scaled.
        Node* panel = vp.Arrow->parent();
        panel->scale = layout.panelScale;
        panel->position.x += layout.panelShift;
        vp.Bar->scale = layout.barScale;
        if (layout.arrowOnRoot) vp.node()->addChild(vp.Arrow);
        auto sensor = vp.Arrow->getBehaviour<ArrowCircle>();
        ASSERT_TRUE(sensor);
        int onSegment = 0, offSegment = 0;
        // Starts 150 units before the first segment and ends 150 after the last, so both open ends
        // are swept too.
        const float from = vp.SegmentX(0) - 150, to = vp.SegmentX(6) + 150;
        for (float x = from; x <= to; x += 0.75f) {
            vp.Arrow->position.x = x;
            Node* expected = SegmentByOwnRects(vp);
            // Asked before the tick, so the sensor has to answer for the place the arrow was just
            // moved to and not from the frame before.
            ASSERT_EQ(sensor->SegmentUnderArrow(), expected) << "arrow at " << x;
            eng.tick(1 / 60.f);
            if (expected) {
                ++onSegment;
                // A segment's name is its multiplier. Off the segments no ratio is checked, since
                // the last one is simply kept.
                EXPECT_EQ(vp.ratio, std::stoi(expected->name)) << "arrow at " << x;
            } else {
                ++offSegment;
            }
        }
        // The sweep crossed every segment, the gaps between them and both ends.
        EXPECT_GT(onSegment, 0);
        // Both counters must have moved, or the sweep could have passed without testing one of the
        // two answers.
        EXPECT_GT(offSegment, 0);
    }
}

TEST_F(ScreensTest, AButtonWithoutSizeTakesNoPressAndOnePopupAdvancesTheStageOnce) {
    Build();
    StaticData::level = 6;
    s.uiController->GameWinEvent(500, false);
    auto& vp = *s.uiController->VictoryPopup;
    EXPECT_EQ(Tap(vp.ButtonContinue), nullptr) << "Continue is at scale 0 for three seconds";
    // 0.2 seconds into the growing, so Continue is partly visible when the claim comes. The two
    // checks that follow make sure the claim really interrupts an animation under way.
    Tick(3.2f);
    ASSERT_GT(vp.ButtonContinue->scale.x, 0) << "growing in";
    ASSERT_LT(vp.ButtonContinue->scale.x, 1);
    ASSERT_EQ(Tap(vp.ButtonClaim), vp.ButtonClaim.get());
    Tick(0.5f);
    EXPECT_EQ(vp.ButtonContinue->scale.x, 0) << "the claim stops Continue growing in";
    EXPECT_EQ(Tap(vp.ButtonContinue), nullptr);
    // Continue and the claim's own continuation both arrive: the stage changes once.
    s.uiController->OnClickNextResult(false);
    // The second request must be ignored while the first is waiting out its two seconds; if both
    // counted, the level would go from 6 to 8.
    s.uiController->OnClickNextResult(true);
    Tick(2.1f);
    EXPECT_EQ(StaticData::level, 7) << "stage 8 follows stage 7; none is skipped";
    EXPECT_EQ(game.resetCalls, 1);
    EXPECT_EQ(eng.store().getInt("Level", -1), 7);
    // The next popup may be left again.
    s.uiController->GameLoseEvent(100);
    // A new result popup makes leaving possible again, so this request is accepted and brings the
    // second reset.
    s.uiController->OnClickReplayResult(false);
    Tick(2.1f);
    EXPECT_EQ(game.resetCalls, 2);
}

TEST_F(ScreensTest, TakingTheOfflineOfferStartsTheNextAbsence) {
    Build();
    const DateTime now = *DateTime::parse("2026-12-23T10:00:00");
    eng.calendar().set(now);
    eng.store().setString("OfflineTime", OfflineTimeText(now.addSeconds(-2 * 3600)));
    s.offlineManager->CheckTimeOffline();
    ASSERT_TRUE(Shown(s.offlineManager->OfflinePopup));
    Tap(s.offlineManager->OfflinePopup->findDeep("ButtonCollect"));
    // Two hours away at 48 coins an hour make 96.
    EXPECT_EQ(game.coin, 96);
    auto recorded = ParseOfflineTime(eng.store().getString("OfflineTime"));
    ASSERT_TRUE(recorded);
    EXPECT_LT(std::abs(recorded->secondsSince(now)), 1.0) << "the moment it was taken";
    // A restart moments later (after a kill, without a quit) offers nothing again.
    eng.calendar().set(now.addSeconds(30));
    s.offlineManager->CheckTimeOffline();
    EXPECT_FALSE(Shown(s.offlineManager->OfflinePopup));
}

struct OfflineCase {
    double minutes;
    bool shown;
    double coins;
};

TEST_F(ScreensTest, OfflineEarnings) {
    Build();
    // An offer needs a full hour: 59 minutes give nothing and 60 give 48. Twenty hours would come
    // to 960 at that rate, but 576 are paid, which is twelve hours' worth, so longer absences are
    // capped.
    const OfflineCase cases[] = {{59, false, 0}, {60, true, 48}, {20 * 60, true, 576}};
    const DateTime now = *DateTime::parse("2026-12-23T10:00:00");
    for (const auto& c : cases) {
        eng.calendar().set(now);
        const DateTime quit = now.addSeconds(-c.minutes * 60);
        // Packed as the platform does: the time-zone kind in the top bits.
        const int64_t packed = quit.ticks | (int64_t{2} << 62);
        // The 2 shifted to the top sets the sign bit, so the stored text is a negative number. The
        // reader has to accept the minus sign and drop the top two bits to get the ticks back.
        eng.store().setString("OfflineTime", std::to_string(packed));
        // Hidden by hand so that what is visible afterwards comes from this case alone.
        s.offlineManager->OfflinePopup->setActive(false);
        s.offlineManager->CheckTimeOffline();
        EXPECT_EQ(Shown(s.offlineManager->OfflinePopup), c.shown) << c.minutes;
        if (!c.shown) continue;
        EXPECT_EQ(s.offlineManager->TextCoin->text, CoinText(c.coins)) << c.minutes;
        EXPECT_FALSE(s.uiController->UIHome->activeSelf());
        EXPECT_TRUE(game.pause);
        // Closing between cases also lets the final check show that none of the offers was paid.
        s.offlineManager->OnClickXOffline();
    }
    EXPECT_EQ(game.coin, 0) << "closing pays nothing";
}

TEST_F(ScreensTest, OfflineBadTextAndDoubleCollect) {
    Build();
    // Text that is not a number counts as no recorded time: no offer appears.
    eng.store().setString("OfflineTime", "yesterday");
    s.offlineManager->CheckTimeOffline();
    EXPECT_FALSE(Shown(s.offlineManager->OfflinePopup));

    eng.calendar().set(*DateTime::parse("2026-12-23T10:00:00"));
    // Plain ticks with nothing in the top bits are read as well, and one hour gives the base offer
    // of 48.
    eng.store().setString("OfflineTime",
                          std::to_string(DateTime::parse("2026-12-23T09:00:00")->ticks));
    s.offlineManager->CheckTimeOffline();
    ASSERT_TRUE(Shown(s.offlineManager->OfflinePopup));
    EXPECT_EQ(s.offlineManager->TextCoin->text, CoinText(48));
    localScreenAds().rewarded = LocalScreenAds::Answer::Close;
    Tap(s.offlineManager->OfflinePopup->findDeep("ButtonX2Collect"));
    EXPECT_TRUE(Shown(s.offlineManager->OfflinePopup)) << "no reward: the popup stays";
    EXPECT_EQ(game.coin, 0);
    // The popup is still open after the closed ad, so the same button can be tried again; this
    // time the ad is watched and 2 x 48 = 96 is paid.
    localScreenAds().rewarded = LocalScreenAds::Answer::Earn;
    Tap(s.offlineManager->OfflinePopup->findDeep("ButtonX2Collect"));
    EXPECT_EQ(game.coin, 96);
    EXPECT_FALSE(Shown(s.offlineManager->OfflinePopup));
    EXPECT_TRUE(s.uiController->UIHome->activeSelf());
}

TEST_F(ScreensTest, DragonOfferAndItsCloseButton) {
    // The offer is twice the lower of the two prices: 2 x 160 = 320, not 2 x 183 = 366.
    eng.store().setString("Price1", "183");
    eng.store().setString("Price0", "160");
    Build();
    // The tap only lands on something inside the screen, so the dragon is placed there instead of
    // waiting for its flight.
    s.dragon->node()->position = {0, -250, 0};  // mid-flight, on screen
    ASSERT_EQ(Tap(s.dragon->node()->shared_from_this()), s.dragon->node());
    EXPECT_TRUE(Shown(s.dragon->PopupExtraCash));
    EXPECT_EQ(s.dragon->TextCoin->text, CoinText(320));
    EXPECT_TRUE(game.pause);
    EXPECT_FALSE(Shown(s.dragon->ButtonX));
    localScreenAds().rewarded = LocalScreenAds::Answer::Close;
    Tap(s.dragon->PopupExtraCash->findDeep("ButtonCollect"));
    EXPECT_TRUE(Shown(s.dragon->PopupExtraCash));
    EXPECT_EQ(s.dragon->TextCoin->text, CoinText(320));
    // The close button stays hidden for the first three seconds and appears after them; leaving
    // through it pays nothing and lifts the pause.
    Tick(3.1f);
    ASSERT_TRUE(Shown(s.dragon->ButtonX));
    Tap(s.dragon->ButtonX);
    EXPECT_FALSE(Shown(s.dragon->PopupExtraCash));
    EXPECT_FALSE(game.pause);
    EXPECT_EQ(game.coin, 0);

    // The dragon may have moved while time passed, so it is put back on screen before the second
    // tap.
    s.dragon->node()->position = {0, -250, 0};
    Tap(s.dragon->node()->shared_from_this());
    localScreenAds().rewarded = LocalScreenAds::Answer::Earn;
    Tap(s.dragon->PopupExtraCash->findDeep("ButtonCollect"));
    EXPECT_EQ(game.coin, 320);
    EXPECT_FALSE(Shown(s.dragon->PopupExtraCash));
}

}  // namespace
}  // namespace ma::test

namespace ma::test {
namespace {

// The floating number of a hit: rises and grows for half a second, then shrinks while
// drifting aside, and is gone after one second; a stage reset may destroy it on the way.
TEST_F(ScreensTest, DamageNumberRisesShrinksAsideAndGoesAfterASecond) {
    Build();
    for (bool resetOnTheWay : {false, true}) {
        SCOPED_TRACE(resetOnTheWay ? "destroyed by a reset while it flies" : "flies to its end");
        auto base = eng.world().spawn(Node::create("Base"));
        s.uiController->ShowDame(1500, base, {1, 0, 2});
        ASSERT_EQ(base->childCount(), 1u);
        // Holding a shared pointer keeps the node readable after it has left its parent, which the
        // destroyed() checks below rely on.
        Node::Ptr n = base->child(0);
        EXPECT_EQ(n->text, "1.5K");
        EXPECT_TRUE(n->activeInHierarchy());
        EXPECT_EQ(n->scale, (Vec3{0, 0, 0}));
        // The number starts 0.3 above the place given and at scale 0, so nothing of it is visible
        // in the first instant.
        EXPECT_EQ(n->position, (Vec3{1, 0.3f, 2}));
        Tick(0.5f);
        EXPECT_FLOAT_EQ(n->scale.x, 0.5f);
        // Halfway through, it has risen by 1.5 (0.3 to 1.8) and reached its largest scale of 0.5,
        // with x still unchanged.
        EXPECT_FLOAT_EQ(n->position.y, 1.8f);
        EXPECT_FLOAT_EQ(n->position.x, 1);
        if (resetOnTheWay) {
            // Stands in for a stage reset: the number goes while its animation is running, and the
            // tween must end with it instead of going on to write to a node that is gone.
            for (const auto& c : base->children()) c->destroy();
            Tick(0.25f);
            EXPECT_TRUE(n->destroyed());
            EXPECT_FALSE(eng.tweens().isTweening(n)) << "its animation ended with it";
        } else {
            Tick(0.25f);
            EXPECT_GT(n->scale.x, 0);
            EXPECT_LT(n->scale.x, 0.5f);
            EXPECT_GT(n->position.x, 1) << "drifting aside";
            Tick(0.25f);
            EXPECT_EQ(n->scale, (Vec3{0, 0, 0}));
            // At one second it has drifted 0.5 aside and dropped from 1.8 to -0.2, back at scale
            // 0. Its removal follows within the next frame, either done or pending.
            EXPECT_EQ(n->position, (Vec3{1.5f, -0.2f, 2}));
            Tick(1 / 60.f);
            EXPECT_TRUE(n->destroyed() || n->destroyPending());
        }
        Tick(0.1f);
        EXPECT_EQ(base->childCount(), 0u);
        EXPECT_EQ(eng.tweens().activeCount(), 0u) << "nothing keeps animating a gone number";
        // The base is removed and one frame run, so the second pass starts with a base of its own.
        base->destroy();
        Tick(1 / 60.f);
    }
}

}  // namespace
}  // namespace ma::test
