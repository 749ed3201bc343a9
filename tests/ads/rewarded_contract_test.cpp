/*
 * Checks when a rewarded video pays. ShowVideoAds hands a pair of callbacks to
 * MediationAdsController, which runs them on the service's earned and closed events; a
 * GrantOnClose pair pays on close, and only if earned came first. The service answers in later
 * frames, so a test has to step the engine after a request before it looks at the result.
 */
#include <sstream>
#include <string>
#include <vector>

#include "ads/rewarded_ad.h"
#include "ads_test_fixture.h"

namespace ma {
namespace {

using Answer = LocalAdService::RewardedAnswer;

TEST_F(AdsTest, ARewardIsGrantedOnceAfterCloseOnlyWhenEarnedFirst) {
    struct Case {
        Answer answer;
        int granted;
        int earnedMoments;
    };
    for (Case c : {Case{Answer::Earn, 1, 1}, Case{Answer::Close, 0, 0}, Case{Answer::Fail, 0, 0}}) {
        restart();
        // Set after restart(), which replaces the service and with it any earlier answer.
        service().setRewardedAnswer(c.answer);
        AdsController& ads = startAds();
        int granted = 0, earnedMoments = 0;
        // The second function runs at the earned moment, apart from the payment, so the two are
        // counted separately.
        ads.ShowVideoAds(
            RewardedAdCallbacks::GrantOnClose([&] { ++granted; }, [&] { ++earnedMoments; }));
        EXPECT_EQ(granted, 0) << "nothing is paid inside the request";
        for (int f = 0; f < 10; ++f) step();
        EXPECT_EQ(granted, c.granted) << "answer " << static_cast<int>(c.answer);
        EXPECT_EQ(earnedMoments, c.earnedMoments) << "answer " << static_cast<int>(c.answer);
        EXPECT_EQ(service().rewardedRequests(), 1);
    }
}

TEST_F(AdsTest, AFailedVideoRunsNeitherCallbackButStillCountsAndMovesTheTimestamp) {
    service().setRewardedAnswer(Answer::Fail);
    AdsController& ads = startAds();
    wait(3);
    bool anyCallback = false;
    ads.ShowVideoAds([&] { anyCallback = true; }, [&] { anyCallback = true; });
    wait(1);
    EXPECT_FALSE(anyCallback);
    EXPECT_EQ(ConfigUser::Instance()->countWatch, 1);
    // The request came after 3 s of waiting, so a value above 2 shows that it moved the timestamp
    // even though the video failed.
    EXPECT_GT(ads.adsFullTimestamp, 2.f);
}

TEST_F(AdsTest, OnlyEarnedThenClosedPaysAndOnlyOnce) {
    struct Case {
        std::string events;
        int granted;
    };
    // A close uses up the pair: an earned event after it pays nothing, and neither does a second
    // close. Earning twice before one close still pays once.
    const std::vector<Case> cases = {
        {"earned closed", 1},        {"closed earned", 0}, {"earned closed closed", 1},
        {"earned earned closed", 1}, {"closed", 0},        {"earned", 0},
    };
    startAds();
    auto* wrapper = MediationAdsController::Instance();
    for (const Case& c : cases) {
        int granted = 0;
        auto pair = RewardedAdCallbacks::GrantOnClose([&] { ++granted; });
        // Setting the pair on the wrapper skips the service, so events can be sent in any order.
        // The callbacks refer to this round's `granted`, so both must be replaced before the next
        // round sends an event.
        wrapper->onUserEarnedReward = pair.onUserEarnedReward;
        wrapper->onAdClosed = pair.onAdClosed;
        std::istringstream events(c.events);
        for (std::string e; events >> e;) {
            if (e == "earned") wrapper->RewardedVideoAdRewardedEvent("placement");
            if (e == "closed") wrapper->RewardedVideoAdClosedEvent();
        }
        EXPECT_EQ(granted, c.granted) << c.events;
    }
}

TEST_F(AdsTest, ASecondRequestBeforeTheFirstClosesReplacesThePair) {
    AdsController& ads = startAds();
    std::vector<std::string> paid;
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([&] { paid.push_back("first"); }));
    ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([&] { paid.push_back("second"); }));
    for (int f = 0; f < 5; ++f) step();
    // The first video is still on screen, so the second cannot show; the first video's
    // events reach the latest pair.
    EXPECT_EQ(paid, (std::vector<std::string>{"second"}));
    // The second request is counted although its video could not show.
    EXPECT_EQ(service().rewardedRequests(), 2);
}

TEST_F(AdsTest, TheRawPairRunsInTheServiceOrder) {
    AdsController& ads = startAds();
    std::vector<std::string> order;
    // This overload takes the two functions as they are, without GrantOnClose, so the order seen
    // here is the wrapper's own.
    ads.ShowVideoAds([&] { order.push_back("earned"); }, [&] { order.push_back("closed"); });
    for (int f = 0; f < 3; ++f) step();
    EXPECT_EQ(order, (std::vector<std::string>{"earned", "closed"}));
}

}  // namespace
}  // namespace ma
