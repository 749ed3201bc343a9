#pragma once
// The running platform: the world, the key-value store, HTTP, the calendar, the random
// source and the tween system, created together from the start-up options. Game code reaches
// them through the short accessors below; tests create an Engine of their own per test.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_events.h"
#include "engine/camera.h"
#include "engine/date_time.h"
#include "engine/driver_hooks.h"
#include "engine/game_context.h"
#include "engine/http_client.h"
#include "engine/key_value_store.h"
#include "engine/pointer_input.h"
#include "engine/random_source.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace ma {

struct EngineOptions {
    /// Folder of the save and every written file; empty keeps the store in memory and
    /// writes no files (tests).
    std::string dataDir;
    uint64_t seed = 1;
    /// Local date-time at start; the machine's local time when absent.
    std::optional<DateTime> now;
    /// No frame of this engine is ever drawn or looked at (the balance simulator's games):
    /// work that only feeds the picture may be left out. Everything the game's rules, the
    /// save, analytics or a driver's queries depend on is still done.
    bool nothingDrawn = false;
};

class Engine {
public:
    explicit Engine(const EngineOptions& options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Inline: battle units reach the store through it every frame.
    static Engine& current() { return current_ ? *current_ : fallback(); }
    static bool exists() { return current_ != nullptr; }

    World& world() { return *world_; }
    KeyValueStore& store() { return *store_; }
    HttpClient& http() { return *http_; }
    CalendarClock& calendar() { return calendar_; }
    RandomSource& random() { return random_; }
    TweenManager& tweens() { return *tweens_; }
    /// The main camera the world is drawn and picked through.
    Camera& camera() { return camera_; }
    AppEvents& appEvents() { return *appEvents_; }
    PointerRouter& pointer() { return *pointer_; }
    DriverHooks& driverHooks() { return *driverHooks_; }
    /// The services and scene-wide controllers of the game running in this engine.
    GameContext& context() { return *context_; }
    const std::string& dataDir() const { return options_.dataDir; }
    const EngineOptions& options() const { return options_; }

    /// One frame of `dt` seconds: the calendar moves with game time, then the world ticks.
    void tick(float dt);
    static constexpr float kFixedStep = 1.f / 60.f;

private:
    class HttpPoll;
    EngineOptions options_;
    CalendarClock calendar_;
    Camera camera_;
    RandomSource random_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<HttpPoll> httpPoll_;
    std::unique_ptr<AppEvents> appEvents_;
    std::unique_ptr<DriverHooks> driverHooks_;
    std::unique_ptr<GameContext> context_;
    std::unique_ptr<World> world_;
    std::unique_ptr<PointerRouter> pointer_;
    Engine* previous_ = nullptr;
    static inline Engine* current_ = nullptr;
    /// With no engine running: logs it and hands out a default one in memory.
    static Engine& fallback();
};

inline World& world() {
    return Engine::current().world();
}
inline KeyValueStore& store() {
    return Engine::current().store();
}
inline HttpClient& http() {
    return Engine::current().http();
}
inline CalendarClock& calendar() {
    return Engine::current().calendar();
}
inline RandomSource& random() {
    return Engine::current().random();
}
inline TweenManager& tweens() {
    return Engine::current().tweens();
}
inline Camera& mainCamera() {
    return Engine::current().camera();
}
inline AppEvents& appEvents() {
    return Engine::current().appEvents();
}
inline PointerRouter& pointer() {
    return Engine::current().pointer();
}
inline DriverHooks& driverHooks() {
    return Engine::current().driverHooks();
}
inline GameContext& gameContext() {
    return Engine::current().context();
}
/// See EngineOptions::nothingDrawn; asked where a purely visual thing would be made.
inline bool nothingDrawn() {
    return Engine::current().options().nothingDrawn;
}

}  // namespace ma
