#include "app/game_scene.h"

#include "app/options.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma::app {

void buildGameScene(World&) {
    // The player asked to play without the connectivity gate: the boot's merge has just
    // written "CheckInternet" from the configuration, so switch the gate off after it.
    if (store().getInt(kSkipInternetGateKey, 0) == 1) store().setInt("CheckInternet", 1);
}

}  // namespace ma::app
