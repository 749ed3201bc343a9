/*
 * Checks how ConfigUser counts rewarded requests and turns the total into the "ad_user" property.
 * The total is read from "Watch" on the first frame, goes up by one per request and is written
 * back. The tests read the property from the event journal.
 */
#include "ads/config_user.h"

#include <map>

#include "ads_test_fixture.h"

namespace ma {
namespace {

TEST_F(AdsTest, TheAdUserTierIsSetAtTheFirstSixthAndTwentyFirstRequest) {
    AdsController& ads = startAds();
    std::map<int, std::string> tierAt;
    std::string last;
    for (int request = 1; request <= 25; ++request) {
        ads.ShowVideoAds(RewardedAdCallbacks::GrantOnClose([] {}));
        auto& props = EventJournal::instance().properties;
        auto it = props.find("ad_user");
        std::string now = it == props.end() ? "" : it->second;
        // Only changes are noted, under the request that caused them, so a tier set early, late or
        // twice over gives a different map.
        if (now != last) tierAt[request] = now;
        last = now;
    }
    EXPECT_EQ(tierAt, (std::map<int, std::string>{{1, "tier2"}, {6, "tier3"}, {21, "tier4"}}));
    EXPECT_EQ(engine->store().getInt("Watch", 0), 25);
}

TEST_F(AdsTest, TheCountContinuesFromTheSavedTotal) {
    engine->store().setInt("Watch", 5);
    startAds();
    EXPECT_EQ(ConfigUser::Instance()->countWatch, 5);
    // 5 saved + 1 = 6, the first request of tier3.
    ConfigUser::Instance()->CountWatchAds();
    EXPECT_EQ(EventJournal::instance().properties.at("ad_user"), "tier3");
    EXPECT_EQ(engine->store().getInt("Watch", 0), 6);
    ConfigUser::Instance()->CountWatchAds();
    EXPECT_EQ(EventJournal::instance().properties.size(), 1u);
}

TEST_F(AdsTest, TheSavedTotalIsReadOnTheFirstFrameNotAtCreation) {
    AdsController::Ensure();
    // Written after the components exist but before any frame, as the driver's prefs are.
    engine->store().setInt("Watch", 20);
    step();
    // 20 + 1 = 21 gives tier4; a total read at creation would have given 1 and tier2.
    ConfigUser::Instance()->CountWatchAds();
    EXPECT_EQ(EventJournal::instance().properties.at("ad_user"), "tier4");
}

}  // namespace
}  // namespace ma
