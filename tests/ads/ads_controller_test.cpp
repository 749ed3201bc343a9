/*
 * Drives AdsController against a counting local ad service and checks when an interstitial gets
 * through: the stage must have reached the configured one, the cooldown since `adsFullTimestamp`
 * must be over, and the service must have one ready. Game time moves only when a test ticks the
 * engine, so the gaps between requests are exact. Table-driven cases call restart() and then
 * startAds() each round, because the settings, the journal and the component instances are shared
 * state. The later tests cover loading, the banner, and how the components behave when doubled or
 * when the scene changes.
 */
#include "ads/ads_controller.h"

#include "ads_test_fixture.h"

namespace ma {
namespace {

TEST_F(AdsTest, InterstitialsStartAtTheConfiguredStage) {
    struct Case {
        int levelShowAds;
        int stage;
        bool shown;
    };
    // The limit is inclusive and compares the number the player sees: with a setting of 3, stage 2
    // (stored as level 1) shows nothing and stage 3 (stored as level 2) does.
    for (Case c : {Case{3, 1, false}, Case{3, 2, false}, Case{3, 3, true}, Case{3, 7, true},
                   Case{1, 1, true}, Case{5, 4, false}}) {
        restart();
        AdsController& ads = startAds();
        StaticData::levelShowFullAds = c.levelShowAds;
        atStage(c.stage);
        ads.ShowInterstitial();
        EXPECT_EQ(service().interstitialsShown(), c.shown ? 1 : 0)
            << "stage " << c.stage << " with LevelShowAds " << c.levelShowAds;
        // startAds() has already run one frame, so game time is above zero and a recorded show can
        // be told from the initial 0.
        EXPECT_EQ(ads.adsFullTimestamp > 0, c.shown) << "the timestamp only moves when shown";
    }
}

TEST_F(AdsTest, TheCooldownMustBeStrictlyExceeded) {
    struct Case {
        int delaySetting;
        int gap;
        int shown;
    };
    // A gap equal to the cooldown still blocks: 60 after 60 stays at one show, 61 gives the
    // second. The 20 s rows prove that the stored setting is used, since 21 s would fail against a
    // fixed 60.
    for (Case c :
         {Case{60, 30, 1}, Case{60, 60, 1}, Case{60, 61, 2}, Case{20, 21, 2}, Case{20, 19, 1}}) {
        restart();
        // restart() made a new engine with its own store, so the setting has to be written after
        // it.
        engine->store().setInt("DelayTimeFullAds", c.delaySetting);
        AdsController& ads = startAds();
        atStage(3);
        ads.ShowInterstitial();
        EXPECT_EQ(ads.adsCooldown, static_cast<float>(c.delaySetting));
        wait(c.gap);
        ads.ShowInterstitial();
        EXPECT_EQ(service().interstitialsShown(), c.shown)
            << "gap " << c.gap << " cooldown " << c.delaySetting;
    }
}

TEST_F(AdsTest, TheCooldownDefaultsToSixtySeconds) {
    AdsController& ads = startAds();
    atStage(3);
    ads.ShowInterstitial();
    EXPECT_EQ(ads.adsCooldown, 60.f);
}

TEST_F(AdsTest, ARewardedRequestBlocksTheNextInterstitialForTheCooldown) {
    AdsController& ads = startAds();
    atStage(5);
    ads.ShowInterstitial();
    ASSERT_EQ(service().interstitialsShown(), 1);
    // 70 s outlasts the 60 s cooldown of the first interstitial, so only the rewarded request
    // below can hold back the next one. After it, 10 s is too short and 10 + 51 = 61 s is enough.
    wait(70);
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([] {}));
    wait(10);
    ads.ShowInterstitial();
    EXPECT_EQ(service().interstitialsShown(), 1) << "10 s after a rewarded request";
    wait(51);
    ads.ShowInterstitial();
    EXPECT_EQ(service().interstitialsShown(), 2) << "61 s after it";
}

TEST_F(AdsTest, NoInterstitialReadyShowsNothingAndLeavesTheTimestamp) {
    service().setInterstitialAnswer(LocalAdService::InterstitialAnswer::None);
    AdsController& ads = startAds();
    atStage(4);
    // Moves game time off zero, so a timestamp written by mistake would show up as about 2.
    wait(2);
    ads.ShowInterstitial();
    EXPECT_EQ(service().interstitialsShown(), 0);
    EXPECT_EQ(ads.adsFullTimestamp, 0.f);
    EXPECT_EQ(ads.adsCooldown, 0.f);
    service().setInterstitialAnswer(LocalAdService::InterstitialAnswer::Ready);
    // No time has passed since the refused request, so this show proves that a miss starts no
    // cooldown.
    ads.ShowInterstitial();
    EXPECT_EQ(service().interstitialsShown(), 1);
}

TEST_F(AdsTest, TheWrapperAsksForAnInterstitialEveryFiveSecondsWhileNoneIsReady) {
    service().setInterstitialAnswer(LocalAdService::InterstitialAnswer::None);
    startAds();
    int before = service().loads;
    for (int f = 0; f < 60 * 21; ++f) step();  // 21 s in frames: polls after 5, 10, 15, 20 s
    EXPECT_EQ(service().loads - before, 4);
    service().setInterstitialAnswer(LocalAdService::InterstitialAnswer::Ready);
    before = service().loads;
    // 11 s would hold two polls, at 5 and 10 s, so an unchanged count means they were really
    // skipped.
    for (int f = 0; f < 60 * 11; ++f) step();
    EXPECT_EQ(service().loads, before) << "nothing is loaded while one is ready";
}

TEST_F(AdsTest, LoadInterstitialAsksTheService) {
    AdsController& ads = startAds();
    int before = service().loads;
    ads.LoadInterstitial();
    EXPECT_EQ(service().loads, before + 1);
}

TEST_F(AdsTest, TheBannerIsShownAndHidden) {
    AdsController& ads = startAds();
    ads.ShowBanner();
    EXPECT_TRUE(service().bannerVisible());
    ads.HideBanner();
    EXPECT_FALSE(service().bannerVisible());
}

TEST_F(AdsTest, ASecondSetOfAdComponentsDestroysItsOwnObject) {
    AdsController& ads = startAds();
    auto copy = Node::create("AdsCopy");
    engine->world().spawn(copy);
    copy->addBehaviour<MediationAdsController>();
    copy->addBehaviour<AdsController>();
    copy->addBehaviour<AppOpenAdsController>();
    copy->addBehaviour<ConfigUser>();
    step();
    EXPECT_TRUE(copy->destroyed());
    EXPECT_EQ(AdsController::Instance(), &ads);
    // Removing the copy must not clear the instances that the first set registered.
    EXPECT_NE(MediationAdsController::Instance(), nullptr);
    EXPECT_NE(AppOpenAdsController::Instance(), nullptr);
    EXPECT_NE(ConfigUser::Instance(), nullptr);
}

TEST_F(AdsTest, TheAdComponentsSurviveASceneSwitch) {
    // The new scene builds nothing, so the components found after the switch can only be the ones
    // created before it.
    engine->world().registerScene("GameScene", [](World&) {});
    AdsController& ads = startAds();
    engine->world().loadScene("GameScene");
    step();
    EXPECT_EQ(AdsController::Instance(), &ads);
    EXPECT_NE(MediationAdsController::Instance(), nullptr);
}

}  // namespace
}  // namespace ma
