#include "screens/screen_seams.h"

#include <cmath>
#include <cstdio>

#include "core/event_journal.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/platform_outputs.h"

namespace ma {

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

namespace {
ScreenAds* installedAds = nullptr;
}

LocalScreenAds& localScreenAds() {
    static LocalScreenAds ads;
    return ads;
}

ScreenAds& screenAds() {
    return installedAds ? *installedAds : localScreenAds();
}

void setScreenAds(ScreenAds* ads) {
    installedAds = ads;
}

namespace screen_analytics {

void EarnCoin(const std::string& source) {
    EventJournal::instance().analytics.push_back(
        {"Video_Ad", {{"stage", std::to_string(StaticData::level + 1)}, {"source", source}}});
}

void LogStageEvent(const std::string& name) {
    EventJournal::instance().analytics.push_back(
        {name, {{"stage", std::to_string(StaticData::level + 1)}}});
}

}  // namespace screen_analytics

void PlayAudio(AudioType type, float volume) {
    if (Engine::exists() && store().getInt("Sound", 0) != 0) return;
    soundOutput().play(static_cast<int>(type), volume, false);
}

std::string CoinText(double coin) {
    if (!std::isfinite(coin)) return "0";
    static const char* const kSuffix[] = {"", "K", "M", "B", "T"};
    double v = std::trunc(coin);
    int tier = 0;
    while (std::fabs(v) >= 1000 && tier < 4) {
        v /= 1000;
        ++tier;
    }
    char buf[64];
    if (tier == 0) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
    } else {
        double tenths = std::trunc(v * 10) / 10;
        if (tenths == std::trunc(tenths))
            std::snprintf(buf, sizeof buf, "%.0f%s", tenths, kSuffix[tier]);
        else
            std::snprintf(buf, sizeof buf, "%.1f%s", tenths, kSuffix[tier]);
    }
    return buf;
}

double PriceOf(int id) {
    return std::trunc(store().getDoubleText("Price" + std::to_string(id), 160));
}

double CheaperPrice() {
    double p0 = PriceOf(0);
    double p1 = PriceOf(1);
    return p0 < p1 ? p0 : p1;
}

}  // namespace ma

namespace ma {
namespace {
std::function<Vec2(Vec3)>& projector() {
    static std::function<Vec2(Vec3)> p;
    return p;
}
}  // namespace

Vec2 WorldToCanvas(Vec3 world) {
    if (projector()) return projector()(world);
    if (Engine::exists())
        if (auto p = mainCamera().worldToScreen(world)) return {p->x, p->y};
    // Behind the camera: a top-down guess keeps the hint on the canvas.
    return {540.f + world.x * 150.f, 1000.f - world.z * 150.f};
}

void setWorldToCanvas(std::function<Vec2(Vec3)> projection) {
    projector() = std::move(projection);
}
}  // namespace ma
