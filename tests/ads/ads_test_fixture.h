#pragma once
// A running engine with the ad components on a local ad service of the test's own.
#include <gtest/gtest.h>

#include "ads/ad_service.h"
#include "ads/ads_controller.h"
#include "ads/app_open_ads_controller.h"
#include "ads/config_user.h"
#include "ads/mediation_ads_controller.h"
#include "core/event_journal.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "services/local_ad_service.h"

namespace ma {

/// Counts interstitial loads on top of the local service.
class CountingAdService : public LocalAdService {
public:
    int loads = 0;
    void loadInterstitial() override {
        ++loads;
        LocalAdService::loadInterstitial();
    }
};

class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setStderrEnabled(false);
        restart();
    }
    void TearDown() override {
        stop();
        log::setStderrEnabled(true);
    }
    /// A fresh game: new engine, new ad service, start-up values (table-driven cases).
    void restart() {
        stop();
        StaticData::Reset();
        EventJournal::instance().clear();
        servicePtr = std::make_unique<CountingAdService>();
        setAdService(servicePtr.get());
        setAppOpenAdService(servicePtr.get());
        engine = std::make_unique<Engine>();
    }
    void stop() {
        engine.reset();
        setAdService(nullptr);
        setAppOpenAdService(nullptr);
        servicePtr.reset();
        StaticData::Reset();
        EventJournal::instance().clear();
    }
    /// Creates the ad components and runs their first frame.
    AdsController& startAds() {
        AdsController* ads = AdsController::Ensure();
        step();
        return *ads;
    }
    void step(float seconds = Engine::kFixedStep) { engine->tick(seconds); }
    /// Advances game time in one-second frames (pacing only looks at whole seconds).
    void wait(int seconds) {
        for (int i = 0; i < seconds; ++i) step(1.0f);
    }
    /// The stage number shown to the player (1-based).
    void atStage(int number) { StaticData::level = number - 1; }

    std::unique_ptr<CountingAdService> servicePtr;
    std::unique_ptr<Engine> engine;
    CountingAdService& service() { return *servicePtr; }
};

}  // namespace ma
