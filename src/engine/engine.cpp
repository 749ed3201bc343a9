/*
 * Builds the engine's services, connects them to the world and takes them down again. Each tick
 * moves the calendar and then the world, which has HTTP polling as an early system and tweens as a
 * late one. Engines nest: each remembers the one current before it and restores it at the end, so
 * they must be destroyed in reverse order of creation.
 */
#include "engine/engine.h"

#include <filesystem>

#include "engine/log.h"

namespace ma {

class Engine::HttpPoll : public FrameSystem {
public:
    explicit HttpPoll(HttpClient& c) : client_(c) {}
    void step(float) override { client_.poll(); }

private:
    HttpClient& client_;
};

Engine::Engine(const EngineOptions& options)
    : options_(options),
      calendar_(options.now ? CalendarClock(*options.now) : CalendarClock()),
      random_(options.seed) {
    // Done before the services are built, so a lookup of the current engine during their
    // construction finds this one.
    previous_ = current_;
    current_ = this;
    std::string storePath = ":memory:";
    if (!options_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.dataDir, ec);
        // A failure is only logged; construction goes on with the same paths.
        if (ec)
            log::error("Could not create the data folder " + options_.dataDir + ": " +
                       ec.message());
        log::openFile(options_.dataDir + "/merge-arena.log");
        storePath = options_.dataDir + "/save.db";
    }
    store_ = std::make_unique<KeyValueStore>(storePath);
    http_ = std::make_unique<HttpClient>();
    tweens_ = std::make_unique<TweenManager>();
    httpPoll_ = std::make_unique<HttpPoll>(*http_);
    appEvents_ = std::make_unique<AppEvents>();
    driverHooks_ = std::make_unique<DriverHooks>();
    context_ = std::make_unique<GameContext>();
    GameContext::applyPreset(*context_);
    world_ = std::make_unique<World>();
    // The router takes a reference to the world, so it is made after it and released before it.
    pointer_ = std::make_unique<PointerRouter>(*world_);
    world_->addEarlySystem(httpPoll_.get());
    world_->addLateSystem(tweens_.get());
}

Engine::~Engine() {
    // Behaviours may unsubscribe from the lifecycle, the pointer and the driver hooks, and
    // leave the game context, while they are destroyed, so those outlive the world.
    world_->shutdown();
    pointer_.reset();
    world_.reset();
    tweens_.reset();
    http_.reset();
    store_.reset();
    context_.reset();
    if (!options_.dataDir.empty()) log::openFile("");
    current_ = previous_;
}

Engine& Engine::fallback() {
    log::error("No engine is running; creating a default one in memory.");
    // Made on the first call only and kept until the program exits.
    static Engine fallbackEngine;
    return fallbackEngine;
}

void Engine::tick(float dt) {
    // Moved first, so code run by the world's tick sees this frame's date.
    calendar_.advance(dt);
    world_->tick(dt);
}

}  // namespace ma
