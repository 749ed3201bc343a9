/*
 * Stands between the screens and the game's services: ads, analytics, sound, coin texts and the
 * projection onto the canvas. Ads, sound and projection each try the installed or live service
 * first and then fall back to a simpler local one, so screens can run without the full scene.
 * Replaceable parts are kept in the game context, which is why several functions check that an
 * engine exists before they touch it.
 */
#include "screens/screen_seams.h"

#include <cmath>
#include <cstdio>

#include "ads/ads_controller.h"
#include "core/event_journal.h"
#include "core/helper_func.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/platform_outputs.h"
#include "screens/audio_controller.h"
#include "telemetry/analytics_controller.h"

namespace ma {

// Answers at once from the preset result. Earn reports the reward before the close, an order the
// result popup needs because its close handler checks whether the reward came. Fail calls neither
// function.
void LocalScreenAds::ShowVideoAds(std::function<void()> onUserEarnedReward,
                                  std::function<void()> onAdClosed) {
    ++rewardedRequests;
    switch (rewarded) {
        case Answer::Earn:
            if (onUserEarnedReward) onUserEarnedReward();
            if (onAdClosed) onAdClosed();
            break;
        case Answer::Close:
            if (onAdClosed) onAdClosed();
            break;
        case Answer::Fail:
            break;
    }
}

LocalScreenAds& localScreenAds() {
    return gameContext().get<LocalScreenAds>();
}

namespace {
/// Rewarded videos and interstitials through the game's ad placement component.
class AdsControllerScreenAds : public ScreenAds {
public:
    // Uses the controller without a null test, because screenAds() hands this object out only
    // while a controller exists.
    void ShowVideoAds(std::function<void()> earned, std::function<void()> closed) override {
        AdsController::Instance()->ShowVideoAds(std::move(earned), std::move(closed));
    }
    void ShowInterstitial() override { AdsController::Instance()->ShowInterstitial(); }
};
}  // namespace

// An installed replacement wins over the controller, and the local one is the last resort. Asking
// anew for each ad picks up a change between them.
ScreenAds& screenAds() {
    auto& context = gameContext();
    if (auto* installed = context.find<ScreenAds>()) return *installed;
    if (AdsController::Instance()) return context.get<AdsControllerScreenAds>();
    return localScreenAds();
}

void setScreenAds(ScreenAds* ads) {
    if (Engine::exists()) gameContext().set<ScreenAds>(ads);
}

namespace screen_analytics {

void EarnCoin(const std::string& source) {
    AnalyticsController::Instance().EarnCoin(source);
}

void LogStageEvent(const std::string& name) {
    // Entering PVP has its own event, sent without a stage; other names carry the stage number.
    if (name == "PvP") {
        AnalyticsController::Instance().LogEnterPvP();
        return;
    }
    AnalyticsController::Instance().LogEvent(
        name, Parameter{"stage", AnalyticsController::LevelNumberText()});
}

}  // namespace screen_analytics

void PlayAudio(AudioType type, float volume) {
    if (auto* audio = AudioController::Instance()) {
        audio->PlayAudio(type, volume);
        return;
    }
    // No sound player in this scene (screen tests): honour the switch and play directly.
    if (Engine::exists() && keys::Sound.get() != 0) return;
    // Reached when the saved Sound value is 0, which here means on, or when there is no engine to
    // read it from.
    soundOutput().play(static_cast<int>(type), volume, false);
}

std::string CoinText(double coin) {
    return HelperFunc::ConvertCoin(coin);
}

double PriceOf(int id) {
    return HelperFunc::GetPrice(id);
}

double CheaperPrice() {
    double p0 = PriceOf(0);
    double p1 = PriceOf(1);
    return p0 < p1 ? p0 : p1;
}

}  // namespace ma

namespace ma {
namespace {
/// The projection installed with setWorldToCanvas, kept in the game context.
struct CanvasProjection {
    std::function<Vec2(Vec3)> project;
};
// Returns a reference so that the same function serves for reading and replacing. It needs the
// game context, so callers check for an engine first.
std::function<Vec2(Vec3)>& projector() {
    return gameContext().get<CanvasProjection>().project;
}
}  // namespace

// Tries the installed projection, then the main camera, then a fixed formula that ignores height:
// a point with x 1 and z 2 lands at 540 + 150 = 690 and 1000 - 300 = 700.
Vec2 WorldToCanvas(Vec3 world) {
    if (Engine::exists()) {
        if (projector()) return projector()(world);
        if (auto p = mainCamera().worldToScreen(world)) return {p->x, p->y};
    }
    // Behind the camera: a top-down guess keeps the hint on the canvas.
    return {540.f + world.x * 150.f, 1000.f - world.z * 150.f};
}

// Passing an empty function brings the main camera back into use.
void setWorldToCanvas(std::function<Vec2(Vec3)> projection) {
    if (Engine::exists()) projector() = std::move(projection);
}
}  // namespace ma
