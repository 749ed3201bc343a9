/*
 * Looks the battle's services up in the running game's context on each call and caches none of
 * them, so an object registered later is seen by the next caller.
 */
#include "battle/battle_hooks.h"

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/platform_outputs.h"

namespace ma {

void IAudio::PlayAudio(AudioType type, float volume) {
    // The saved value works as a mute flag: 0 lets sounds through and anything else silences them.
    if (keys::Sound.get() != 0) return;
    soundOutput().play(static_cast<int>(type), volume, false);
}

BattleHooks& battleHooks() {
    static BattleHooks hooks;  // no state: every field is a view of the context
    return hooks;
}

void resetBattleHooks() {
    // The slots live in the running engine's context, so with no engine there is nothing to
    // restore.
    if (!Engine::exists()) return;
    auto& context = gameContext();
    context.reset<IHud>();
    context.reset<IScreens>();
    context.reset<ITutorial>();
    context.reset<IDragon>();
    context.reset<IAds>();
    context.reset<IAnalytics>();
    context.reset<ITracking>();
    context.reset<IPvp>();
    context.reset<IAudio>();
    context.reset<InternetGate>();
}

IHud& hud() {
    return gameContext().get<IHud>();
}
IScreens& screens() {
    return gameContext().get<IScreens>();
}
ITutorial& tutorial() {
    return gameContext().get<ITutorial>();
}
IDragon& dragon() {
    return gameContext().get<IDragon>();
}
IAds& ads() {
    return gameContext().get<IAds>();
}
IAnalytics& analytics() {
    return gameContext().get<IAnalytics>();
}
ITracking& tracking() {
    return gameContext().get<ITracking>();
}
IPvp& pvp() {
    return gameContext().get<IPvp>();
}
IAudio& audio() {
    return gameContext().get<IAudio>();
}

}  // namespace ma
