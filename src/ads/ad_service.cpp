/*
 * Picks the ad services anew on each call: one set here wins over the game context's.
 */
#include "ads/ad_service.h"

#include "engine/engine.h"

namespace ma {

namespace {
IAdService* g_adService = nullptr;
IAppOpenAdService* g_appOpenService = nullptr;
}  // namespace

IAdService& adService() {
    return g_adService ? *g_adService : gameContext().get<IAdService>();
}
IAppOpenAdService& appOpenAdService() {
    return g_appOpenService ? *g_appOpenService : gameContext().get<IAppOpenAdService>();
}
// Only the pointer is kept, so the caller must clear it here before destroying the service.
void setAdService(IAdService* service) {
    g_adService = service;
}
void setAppOpenAdService(IAppOpenAdService* service) {
    g_appOpenService = service;
}

}  // namespace ma
