/*
 * Exercises the local ad service in its two modes. Headless, it answers requests by itself and
 * only its counters show what happened; interactive, each full-screen ad is a panel of nodes that
 * the test closes by tapping its ButtonClose. The mode is set before startAds, and an interactive
 * test then closes the app-open ad before it asks for another one. Rewards travel through the
 * RewardedAdCallbacks given to ShowVideoAds, and an ad's close is handled on a later step. The
 * banner differs from the panels: its strip exists in both modes.
 */
#include "services/local_ad_service.h"

#include <string>
#include <vector>

#include "../ads/ads_test_fixture.h"
#include "engine/ui_hit_test.h"

namespace ma {
namespace {

using Answer = LocalAdService::RewardedAnswer;

/// A player's tap at the centre of a node, through the interface hit test.
bool tapNode(Engine& eng, const Node::Ptr& node) {
    UiPointer pointer;
    Vec2 at = node->canvasCenter();
    pointer.press(eng.world(), at);
    eng.tick(Engine::kFixedStep);
    // True only if this very node took the click; a node lying over it makes the tap fail.
    return pointer.release(eng.world(), at) == node.get();
}

/// Interactive runs open with the app-open ad; the player closes it first.
void dismissAppOpenAd(Engine& eng, LocalAdService& service) {
    // The ad is not up as soon as the ads start, so this waits up to 20 frames for its panel.
    for (int f = 0; f < 20 && !service.appOpenPanel(); ++f) eng.tick(Engine::kFixedStep);
    ASSERT_TRUE(service.appOpenPanel());
    ASSERT_TRUE(tapNode(eng, service.appOpenPanel()->find("ButtonClose")));
    // One more frame lets the close be handled before the caller asks for its own ad.
    eng.tick(Engine::kFixedStep);
}

// Matching is exact and case-sensitive: "earn" parses while "Earn" gives no value.
TEST(LocalAdServiceAnswers, DriverTextsParseAndOthersAreRejected) {
    EXPECT_EQ(LocalAdService::parseRewardedAnswer("earn"), Answer::Earn);
    EXPECT_EQ(LocalAdService::parseRewardedAnswer("close"), Answer::Close);
    EXPECT_EQ(LocalAdService::parseRewardedAnswer("fail"), Answer::Fail);
    EXPECT_FALSE(LocalAdService::parseRewardedAnswer("Earn").has_value());
    EXPECT_EQ(LocalAdService::parseInterstitialAnswer("ready"),
              LocalAdService::InterstitialAnswer::Ready);
    EXPECT_EQ(LocalAdService::parseInterstitialAnswer("none"),
              LocalAdService::InterstitialAnswer::None);
    EXPECT_FALSE(LocalAdService::parseInterstitialAnswer("").has_value());
}

TEST_F(AdsTest, HeadlessCountersFollowEveryRequestAndCanBeReset) {
    AdsController& ads = startAds();
    atStage(3);
    ads.ShowInterstitial();
    service().setRewardedAnswer(Answer::Fail);
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([] {}));
    for (int f = 0; f < 20; ++f) step();
    EXPECT_EQ(service().interstitialsShown(), 1);
    EXPECT_EQ(service().rewardedRequests(), 1) << "a video that fails to show was still requested";
    // The test never requests this one; it is the app-open ad that comes up by itself at the start
    // of a run.
    EXPECT_EQ(service().appOpenShown(), 1);
    EXPECT_TRUE(service().interstitialPanel() == nullptr) << "headless shows no nodes";
    service().setInterstitialsShown(0);
    service().setRewardedRequests(0);
    service().setAppOpenShown(0);
    EXPECT_EQ(
        service().interstitialsShown() + service().rewardedRequests() + service().appOpenShown(),
        0);
}

TEST_F(AdsTest, InteractiveRewardedAdClosedBeforeTheCountdownEarnsNothing) {
    service().setInteractive(true);
    AdsController& ads = startAds();
    dismissAppOpenAd(*engine, service());
    int granted = 0;
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([&] { ++granted; }));
    Node::Ptr panel = service().rewardedPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->find("Title")->text, "Test advertisement");
    for (int f = 0; f < 60; ++f) step();
    // Sixty steps make one second, which takes the five-second countdown to 4.
    EXPECT_EQ(panel->find("Countdown")->text, "Reward in 4 s");
    ASSERT_TRUE(tapNode(*engine, panel->find("ButtonClose")));
    // Five more seconds go past the point where the countdown would have ended, so a reward paid
    // late by the closed ad would be caught.
    for (int f = 0; f < 5 * 60; ++f) step();
    EXPECT_EQ(granted, 0);
    EXPECT_FALSE(service().rewardedPanel());
}

TEST_F(AdsTest, InteractiveRewardedAdWatchedToTheEndPaysOnClose) {
    service().setInteractive(true);
    // Must come before the ad is requested. The 180 steps below are three seconds, one more than
    // this countdown needs.
    service().setRewardedCountdownSeconds(2);
    AdsController& ads = startAds();
    dismissAppOpenAd(*engine, service());
    int granted = 0, earned = 0;
    // The first callback pays the reward and the second only reports that it was earned, so the
    // two counters tell the end of the countdown from the close.
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([&] { ++granted; }, [&] { ++earned; }));
    Node::Ptr panel = service().rewardedPanel();
    ASSERT_TRUE(panel);
    for (int f = 0; f < 3 * 60; ++f) step();
    EXPECT_EQ(earned, 1);
    EXPECT_EQ(granted, 0) << "earned is not paid until the ad closes";
    ASSERT_TRUE(tapNode(*engine, panel->find("ButtonClose")));
    step();
    EXPECT_EQ(granted, 1);
}

TEST_F(AdsTest, InteractiveAdsCoverTheGameAndTakeEveryTouch) {
    service().setInteractive(true);
    AdsController& ads = startAds();
    dismissAppOpenAd(*engine, service());
    auto gameButton = Node::createUi("GameButton", {1080, 1920});
    gameButton->raycastTarget = true;
    engine->world().spawn(gameButton);
    atStage(3);
    ads.ShowInterstitial();
    Node::Ptr panel = service().interstitialPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->find("Title")->text, "Test interstitial");
    EXPECT_EQ(uiHitTest(engine->world(), {100, 100}), panel.get());
    // The banner's strip below the game is covered too.
    ads.ShowBanner();
    Node::Ptr strip = service().bannerStrip();
    ASSERT_TRUE(strip);
    Node* overStrip = uiHitTest(engine->world(), strip->canvasCenter());
    ASSERT_TRUE(overStrip);
    // The panel covers the canvas itself, but over the strip the touch is taken by one of its
    // children, so the parent is what identifies the ad.
    EXPECT_EQ(overStrip->parent(), panel.get());
    ASSERT_TRUE(tapNode(*engine, panel->find("ButtonClose")));
    step();
    EXPECT_FALSE(service().interstitialPanel());
    EXPECT_EQ(uiHitTest(engine->world(), {100, 100}), gameButton.get());
    // With the ad gone, touches below the canvas belong to the banner again and not to the game.
    EXPECT_EQ(uiHitTest(engine->world(), strip->canvasCenter()), strip.get());
}

TEST_F(AdsTest, InteractiveAppOpenAdIsClosedByItsButtonAndReloaded) {
    service().setInteractive(true);
    startAds();
    for (int f = 0; f < 20; ++f) step();
    Node::Ptr panel = service().appOpenPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(tapNode(*engine, panel->find("ButtonClose")));
    step();
    EXPECT_FALSE(service().appOpenPanel());
    wait(30);
    // A pause value of false means the application has come back to the foreground. That shows the
    // ad again, so the count is 2: one from the start and one from this return.
    AppOpenAdsController::Instance()->OnApplicationPause(false);
    EXPECT_EQ(service().appOpenShown(), 2);
    EXPECT_TRUE(service().appOpenPanel());
}

TEST_F(AdsTest, TheBannerIsAStripLaidBelowTheCanvas) {
    for (bool interactive : {true, false}) {
        // Each pass needs a fresh service, and the mode has to be set again after the restart and
        // before the ads start.
        restart();
        service().setInteractive(interactive);
        AdsController& ads = startAds();
        ads.ShowBanner();
        Node::Ptr strip = service().bannerStrip();
        ASSERT_TRUE(strip) << "interactive " << interactive;
        EXPECT_EQ(strip->canvasSize().x, 1080.f);
        EXPECT_EQ(strip->canvasSize().y, 150.f);
        // The strip is 150 high with its centre at y = 1995, and 1995 - 75 = 1920 is the canvas
        // height.
        EXPECT_EQ(strip->canvasCenter().y - strip->canvasSize().y / 2, 1920.f)
            << "the strip starts where the canvas ends";
        EXPECT_EQ(uiBelowCanvasStrip(engine->world()), 150.f);
        ads.HideBanner();
        EXPECT_EQ(uiBelowCanvasStrip(engine->world()), 0.f) << "a hidden banner keeps no room";
        // Ends the pass with the banner up, so the second pass restarts from a visible strip.
        ads.ShowBanner();
    }
}

TEST_F(AdsTest, ShowingTheBannerAgainReusesItsStrip) {
    service().setInteractive(true);
    AdsController& ads = startAds();
    ads.ShowBanner();
    Node::Ptr strip = service().bannerStrip();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->activeInHierarchy());
    ads.HideBanner();
    // Hiding only deactivates the node; the pointer held here stays the service's strip.
    EXPECT_FALSE(strip->activeInHierarchy());
    ads.ShowBanner();
    EXPECT_EQ(service().bannerStrip(), strip) << "showing again reuses the strip";
    EXPECT_TRUE(strip->activeInHierarchy());
}

}  // namespace
}  // namespace ma
