#pragma once
// The local stand-ins of the platform services, registered in a game context: the ad
// service, the analytics sink and the link from the ad-user tier to analytics.
#include "engine/game_context.h"

namespace ma {

void installLocalServices(GameContext& context);

}  // namespace ma
