#include "battle/battle_hooks.h"

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/platform_outputs.h"

namespace ma {

namespace {
BattleHooks g_hooks;
IHud g_hud;
IScreens g_screens;
ITutorial g_tutorial;
IDragon g_dragon;
IAds g_ads;
IAnalytics g_analytics;
ITracking g_tracking;
IPvp g_pvp;
IAudio g_audio;
}  // namespace

void IAudio::PlayAudio(AudioType type, float volume) {
    if (keys::Sound.get() != 0) return;
    soundOutput().play(static_cast<int>(type), volume, false);
}

BattleHooks& battleHooks() {
    return g_hooks;
}

void resetBattleHooks() {
    g_hooks = BattleHooks{};
    g_screens = IScreens{};
    g_pvp = IPvp{};
}

IHud& hud() {
    return g_hooks.hud ? *g_hooks.hud : g_hud;
}
IScreens& screens() {
    return g_hooks.screens ? *g_hooks.screens : g_screens;
}
ITutorial& tutorial() {
    return g_hooks.tutorial ? *g_hooks.tutorial : g_tutorial;
}
IDragon& dragon() {
    return g_hooks.dragon ? *g_hooks.dragon : g_dragon;
}
IAds& ads() {
    return g_hooks.ads ? *g_hooks.ads : g_ads;
}
IAnalytics& analytics() {
    return g_hooks.analytics ? *g_hooks.analytics : g_analytics;
}
ITracking& tracking() {
    return g_hooks.tracking ? *g_hooks.tracking : g_tracking;
}
IPvp& pvp() {
    return g_hooks.pvp ? *g_hooks.pvp : g_pvp;
}
IAudio& audio() {
    return g_hooks.audio ? *g_hooks.audio : g_audio;
}

}  // namespace ma
