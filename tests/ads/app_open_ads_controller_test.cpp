/*
 * Checks when AppOpenAdsController shows an ad and what it saves when the game leaves the screen.
 * One ad comes shortly after start; a resume shows another only when both the gap to other ads
 * (`adsFullTimestamp`) and the gap to its own last ad (`time`) have passed. A resume ad moves both
 * timestamps, so it also holds back later ads. Pausing and quitting store the packed local time
 * under "OfflineTime". The tests call the application events directly, moving game time with
 * wait() and setting the calendar by hand.
 */
#include "ads/app_open_ads_controller.h"

#include "ads/offline_time.h"
#include "ads_test_fixture.h"

namespace ma {
namespace {

TEST_F(AdsTest, AnAppOpenAdIsShownShortlyAfterStart) {
    startAds();
    EXPECT_EQ(service().appOpenShown(), 0);
    // startAds() ran the first frame, so these 20 make 21 frames: 21 / 60 = 0.35 s.
    for (int f = 0; f < 20; ++f) step();  // 0.35 s
    EXPECT_EQ(service().appOpenShown(), 1);
}

TEST_F(AdsTest, ResumingShowsAnAppOpenAdOnlyFifteenSecondsAfterAnyOtherAd) {
    struct Case {
        int secondsAfterRewarded;
        bool shown;
    };
    // The gap must be more than 15 s: exactly 15 is refused and 16 passes.
    for (Case c : {Case{12, false}, Case{15, false}, Case{16, true}, Case{20, true}}) {
        restart();
        AdsController& ads = startAds();
        // Puts the start-up ad far enough back that only the rewarded request decides the outcome.
        // That ad is already in the count, which is why a difference is compared below.
        wait(30);
        int before = service().appOpenShown();
        ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([] {}));
        wait(c.secondsAfterRewarded);
        AppOpenAdsController::Instance()->OnApplicationPause(false);
        EXPECT_EQ(service().appOpenShown() - before, c.shown ? 1 : 0)
            << c.secondsAfterRewarded << " s after a rewarded request";
    }
}

TEST_F(AdsTest, ResumeShowsAreTenSecondsApartAndMoveTheInterstitialTimestamp) {
    AdsController& ads = startAds();
    auto* appOpen = AppOpenAdsController::Instance();
    wait(20);
    int before = service().appOpenShown();
    appOpen->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), before + 1);
    EXPECT_EQ(appOpen->time, ads.adsFullTimestamp);
    // Within 15 s of the ad just shown: blocked by the gap to other ads as well.
    wait(11);
    appOpen->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), before + 1);
    // 11 + 5 = 16 s since the last ad, which clears both gaps.
    wait(5);
    appOpen->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), before + 2);
}

TEST_F(AdsTest, TheTenSecondRuleBlocksEvenWhenNoOtherAdWasShown) {
    startAds();
    auto* appOpen = AppOpenAdsController::Instance();
    wait(40);
    appOpen->OnApplicationPause(false);
    // Take the 15-second gap out of the picture so only the 10-second rule is left.
    AdsController::Instance()->adsFullTimestamp = -100;
    wait(5);
    int before = service().appOpenShown();
    appOpen->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), before) << "5 s after the last app-open ad";
    wait(6);
    // 5 + 6 = 11 s; the refused resume in between did not restart the 10 s.
    appOpen->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), before + 1) << "11 s after it";
}

TEST_F(AdsTest, GoingToTheBackgroundShowsNothing) {
    startAds();
    wait(30);
    int before = service().appOpenShown();
    // `true` means leaving for the background and `false` means coming back.
    AppOpenAdsController::Instance()->OnApplicationPause(true);
    EXPECT_EQ(service().appOpenShown(), before);
}

TEST_F(AdsTest, GoingToTheBackgroundRecordsTheStartOfTheAbsence) {
    // A program in the background may be killed without ever quitting: the absence has to be
    // counted from here, or the next start pays the time already played again.
    DateTime pausedAt = DateTime::fromCivil(2026, 12, 23, 11, 30, 0);
    startAds();
    engine->calendar().set(pausedAt);
    AppOpenAdsController::Instance()->OnApplicationPause(true);
    EXPECT_EQ(engine->store().getString("OfflineTime"),
              std::to_string(PackDateTime(pausedAt, DateTimeKind::Local)));
    // With the clock a minute on, a resume that wrote the time again would leave a different text.
    engine->calendar().set(pausedAt.addSeconds(60));
    AppOpenAdsController::Instance()->OnApplicationPause(false);
    EXPECT_EQ(engine->store().getString("OfflineTime"),
              std::to_string(PackDateTime(pausedAt, DateTimeKind::Local)))
        << "coming back changes nothing";
}

TEST_F(AdsTest, QuittingSavesThePackedLocalTimeAndLogsIt) {
    log::clearRecent();
    DateTime quitAt = DateTime::fromCivil(2026, 12, 23, 10, 0, 12);
    engine->calendar().set(quitAt);
    startAds();
    // startAds() runs a frame, which can move the calendar, so the exact time is set again just
    // before quitting.
    engine->calendar().set(quitAt);
    AppOpenAdsController::Instance()->OnApplicationQuit();
    std::string saved = engine->store().getString("OfflineTime");
    EXPECT_EQ(saved, std::to_string(PackDateTime(quitAt, DateTimeKind::Local)));
    // The kind sits in the top two bits and Local is 2 (binary 10), so the signed number is
    // negative.
    EXPECT_EQ(saved.front(), '-') << "the local kind sets the top bit";
    auto back = ParseOfflineTime(saved);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, quitAt);
    auto lines = log::recentLines();
    // The log line has to equal the saved text as a whole, not merely contain it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), saved), lines.end());
}

}  // namespace
}  // namespace ma
