/*
 * Owns one Engine and drives its life: the first step or an explicit boot runs the installer once,
 * then frames tick by a fixed step until the app has quit.
 */
#include "app/game_app.h"

#include "engine/log.h"

namespace ma::app {

namespace {

EngineOptions engineOptions(const AppOptions& o) {
    EngineOptions e;
    e.dataDir = o.dataDir;
    e.seed = o.seed;
    e.now = o.now;
    e.nothingDrawn = o.nothingDrawn;
    return e;
}

}  // namespace

// The engine reads options_ because the parameter is already moved from, so options_ must stay
// declared before engine_.
GameApp::GameApp(AppOptions options, Installer installer)
    : options_(std::move(options)),
      installer_(std::move(installer)),
      engine_(std::make_unique<Engine>(engineOptions(options_))) {
    if (options_.noInternetGate) {
        engine_->store().setInt(kSkipInternetGateKey, 1);
        log::debug("The internet check is switched off (--no-internet-gate).");
    }
}

GameApp::~GameApp() = default;

void GameApp::boot() {
    if (booted_) return;
    // Set before the installer runs, so a nested boot() or step() cannot install twice.
    booted_ = true;
    if (installer_) installer_(*engine_, options_);
}

// Zero frames still boots. Quit is checked only on entry, not between ticks.
void GameApp::step(int64_t frames) {
    if (quitted()) return;
    boot();
    for (int64_t i = 0; i < frames; ++i) engine_->tick(Engine::kFixedStep);
}

double GameApp::time() const {
    return engine_->world().time();
}
int64_t GameApp::frameCount() const {
    return engine_->world().frameCount();
}

void GameApp::pause() {
    engine_->appEvents().pause();
    engine_->store().checkpoint();
}
void GameApp::resume() {
    engine_->appEvents().resume();
}
void GameApp::quit() {
    // Read before quit() changes it, so a repeated quit skips the checkpoint.
    const bool first = !engine_->appEvents().quitted();
    engine_->appEvents().quit();
    // Everything the quit handlers saved goes into the main file, so the next start needs no
    // journal at all.
    if (first) engine_->store().checkpoint();
}
bool GameApp::paused() const {
    return engine_->appEvents().paused();
}
bool GameApp::quitted() const {
    return engine_->appEvents().quitted();
}

}  // namespace ma::app
