/*
 * Stores the settings, creates the long-lived objects that are not there yet, then registers both
 * scenes before it loads the first of them.
 */
#include "composition/game_setup.h"

#include "boot/loading_scene.h"
#include "boot/remote_config_loader.h"
#include "core/message_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "services/local_remote_config_service.h"

namespace ma {

void installGame(World& world, const GameSettings& settings,
                 std::function<void(World&)> buildGameScene) {
    if (&world != &ma::world())
        log::error("installGame was given a world that is not the running engine's.");
    setGameSettings(settings);
    MessageManager::Ensure();
    // Created only when no loader exists, so a repeated call keeps the first loader and its URL.
    if (!RemoteConfigLoader::Instance()) {
        auto node = Node::create("RemoteConfigLoader");
        auto loader = node->addBehaviour<RemoteConfigLoader>();
        loader->service = std::make_shared<LocalRemoteConfigService>(settings.remoteConfigUrl);
        world.spawn(node, true);
    }
    world.registerScene("LoadScene", &LoadingScene::BuildScene);
    world.registerScene("GameScene", [build = std::move(buildGameScene)](World& w) {
        // Calling an empty std::function would throw, so an empty builder leaves the scene
        // unfilled.
        if (build) build(w);
    });
    world.loadSceneNow("LoadScene");
}

}  // namespace ma
