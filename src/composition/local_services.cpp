/*
 * Fills a game context with services: shared objects are registered by pointer, while the tier
 * link belongs to the context itself.
 */
#include "composition/local_services.h"

#include "ads/ad_service.h"
#include "ads/config_user.h"
#include "services/analytics_sink.h"
#include "services/local_ad_service.h"
#include "telemetry/analytics_controller.h"
#include "telemetry/analytics_service.h"

namespace ma {

namespace {

/// The ad-user tier goes to analytics as a user property.
class AnalyticsAdUserTier : public IAdUserTier {
public:
    void SetAdUserTier(const std::string& tier) override {
        AnalyticsController::Instance().SetAdUserTier(tier);
    }
};

}  // namespace

void installLocalServices(GameContext& context) {
    // One object answers both ad interfaces, so they share its state.
    context.set<IAdService>(&LocalAdService::shared());
    context.set<IAppOpenAdService>(&LocalAdService::shared());
    context.set<IAnalyticsService>(&AnalyticsSink::shared());
    // A tier link registered earlier stays in place.
    if (!context.find<IAdUserTier>()) context.own<IAdUserTier, AnalyticsAdUserTier>();
}

}  // namespace ma
