// The real game put into an engine: the long-lived services (ads, tracking, sound), the boot
// scene and the game scene, and the driver's view of them.
#include "composition/game_installer.h"

#include "ads/ads_controller.h"
#include "ads/app_open_ads_controller.h"
#include "ads/mediation_ads_controller.h"
#include "boot/banner_ads.h"
#include "composition/game_scene.h"
#include "composition/game_setup.h"
#include "composition/local_services.h"
#include "core/game_settings.h"
#include "engine/app_events.h"
#include "engine/log.h"
#include "engine/state_machine.h"
#include "screens/audio_controller.h"
#include "services/local_ad_service.h"
#include "telemetry/telvo_api_controller.h"

namespace ma {

namespace {

/// The boot's banner call, answered by the ad placement component.
class AdsBanner : public IBannerAds {
public:
    void ShowBanner() override {
        // Looked up at each call; while no ad placement component is live, the request for a
        // banner is dropped.
        if (auto* ads = AdsController::Instance()) ads->ShowBanner();
    }
};

// Gives the driver the current state of each listed state machine in its snapshots, and an "ads"
// command that sets the local ad service's answers and reads its counters.
void installDriverViews(Engine& engine) {
    auto& hooks = engine.driverHooks();
    hooks.state.add([](nlohmann::ordered_json& snapshot) {
        auto& machines = snapshot["machines"];
        // Indexing a missing key creates a null entry, which is replaced by an object here; an
        // object that is already there keeps its entries and is added to.
        if (!machines.is_object()) machines = nlohmann::ordered_json::object();
        for (StateMachine* m : StateMachine::all())
            machines[m->machineName()] = m->currentStateName();
    });
    // Each field is optional, and the stored answers change only after all given fields have
    // passed their checks. For example, "rewarded": "earn" together with "interactive": 5 is
    // refused and leaves the rewarded answer as it was.
    hooks.commands["ads"] = [](const nlohmann::json& request, nlohmann::ordered_json& reply,
                               std::string& error) {
        auto& ads = LocalAdService::shared();
        std::optional<LocalAdService::RewardedAnswer> rewarded;
        std::optional<LocalAdService::InterstitialAnswer> interstitial;
        if (request.contains("rewarded")) {
            if (!request["rewarded"].is_string() ||
                !(rewarded = LocalAdService::parseRewardedAnswer(
                      request["rewarded"].get<std::string>()))) {
                error = "\"rewarded\" must be \"earn\", \"close\" or \"fail\".";
                return false;
            }
        }
        if (request.contains("interstitial")) {
            if (!request["interstitial"].is_string() ||
                !(interstitial = LocalAdService::parseInterstitialAnswer(
                      request["interstitial"].get<std::string>()))) {
                error = "\"interstitial\" must be \"ready\" or \"none\".";
                return false;
            }
        }
        if (request.contains("interactive")) {
            if (!request["interactive"].is_boolean()) {
                error = "\"interactive\" must be true or false.";
                return false;
            }
            // Lets a headless review session picture the test advertisements.
            ads.setInteractive(request["interactive"].get<bool>());
        }
        if (rewarded) ads.setRewardedAnswer(*rewarded);
        if (interstitial) ads.setInterstitialAnswer(*interstitial);
        // The counters go into every successful reply, so a request without settings simply reads
        // them.
        reply["interstitials_shown"] = ads.interstitialsShown();
        reply["rewarded_requests"] = ads.rewardedRequests();
        reply["app_open_shown"] = ads.appOpenShown();
        return true;
    };
}

void installLifecycle(Engine& engine) {
    // Subscriptions live as long as the game: the ad components survive every scene.
    struct LifecycleSubscriptions : std::vector<AppEvents::Subscription> {};
    auto* found = engine.context().find<LifecycleSubscriptions>();
    auto& subscriptions = found ? *found : engine.context().own<LifecycleSubscriptions>();
    // A repeated install in the same context finds the earlier list; emptying it leaves one pause
    // and one quit subscription in it instead of two of each.
    subscriptions.clear();
    // The handlers look the controllers up when the event arrives, so they can be subscribed
    // before those components exist.
    subscriptions.push_back(engine.appEvents().subscribePause([](bool paused) {
        if (auto* a = AppOpenAdsController::Instance()) a->OnApplicationPause(paused);
        if (auto* m = MediationAdsController::Instance()) m->OnApplicationPause(paused);
    }));
    subscriptions.push_back(engine.appEvents().subscribeQuit([] {
        if (auto* a = AppOpenAdsController::Instance()) a->OnApplicationQuit();
    }));
}

}  // namespace

// Settings are published first, then the local services fill the context, then the long-lived
// controllers are made, and installGame comes last, when the hooks and services are in place.
void installGameModules(Engine& engine, const GameStartOptions& options) {
    GameSettings settings;
    // An empty probe address keeps the default from GameSettings; the other two addresses are
    // copied even when empty.
    if (!options.probeUrl.empty()) settings.probeUrl = options.probeUrl;
    settings.remoteConfigUrl = options.remoteConfigUrl;
    settings.trackUrl = options.trackUrl;
    setGameSettings(settings);
    TelvoAPIController::SetTrackUrl(options.trackUrl);

    GameContext& context = engine.context();
    installLocalServices(context);
    LocalAdService::shared().setInteractive(!options.headless);
    context.own<IBannerAds, AdsBanner>();

    World& world = engine.world();
    auto audio = Node::create("AudioController");
    world.spawn(audio, true);
    audio->addBehaviour<AudioController>();
    AdsController::Ensure();
    TelvoAPIController::Ensure();

    installLifecycle(engine);
    installDriverViews(engine);
    // The game scene is handed over as a function, not built here: buildGameScene reads saved keys
    // that the boot's merge has to write first.
    installGame(world, settings, [](World& w) { buildGameScene(w); });
}

}  // namespace ma
