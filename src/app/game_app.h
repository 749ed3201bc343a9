#pragma once
// One run of the game as a program: the engine built from the command line, the game
// installed into it before the first frame, fixed-step frames and the app lifecycle. The
// desktop front end, the headless runner and the driver all drive the game through it.
#include <functional>
#include <memory>

#include "app/options.h"
#include "engine/engine.h"

namespace ma::app {

/// The engine, the installed game and the lifecycle of one run.
class GameApp {
public:
    /// Puts the game's scenes and services into the engine and loads the first scene.
    using Installer = std::function<void(Engine&, const AppOptions&)>;

    GameApp(AppOptions options, Installer installer);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    Engine& engine() { return *engine_; }
    const AppOptions& options() const { return options_; }

    /// Installs the game once. step() does it before the first frame, so whatever was put
    /// in the store before (the driver's prefs) is what the game reads when it starts.
    void boot();
    bool booted() const { return booted_; }

    /// Runs whole frames of Engine::kFixedStep; nothing once the app has quit.
    void step(int64_t frames);
    /// Game seconds since start.
    double time() const;
    int64_t frameCount() const;

    void pause();
    void resume();
    /// Runs the quit handlers (once); the front end then ends the process.
    void quit();
    bool paused() const;
    bool quitted() const;

private:
    AppOptions options_;
    Installer installer_;
    std::unique_ptr<Engine> engine_;
    bool booted_ = false;
};

}  // namespace ma::app
