/*
 * Turns a vibration request into a picture shake that vibrate() starts, update() runs down and
 * offset() reads, and into a rumble on each controller it holds open.
 */
#include "app/desktop/haptics.h"

#include <algorithm>
#include <cmath>

namespace ma::desktop {

ShakeHaptics::~ShakeHaptics() {
    for (auto* c : controllers_) SDL_GameControllerClose(c);
}

void ShakeHaptics::vibrate(int ms) {
    if (ms <= 0) return;
    // A 20 ms phone buzz is felt, not seen: stretch it so the eye catches a small jolt.
    duration_ = std::clamp(static_cast<float>(ms) / 1000.f * 6, 0.08f, 0.4f);
    remaining_ = duration_;
    // A 20 ms request shakes for 0.12 s at strength 10; from 60 ms up the strength stays at 18.
    strength_ = std::clamp(6.f + static_cast<float>(ms) * 0.2f, 6.f, 18.f);
    for (auto* c : controllers_)
        SDL_GameControllerRumble(c, 0x3000, 0x7000, static_cast<Uint32>(std::max(ms, 40)));
}

void ShakeHaptics::update(float dt) {
    remaining_ = std::max(0.f, remaining_ - dt);
    phase_ += dt * 70;
}

// The swing shrinks with the time left: halfway through, strength 10 gives at most 5 across and 3
// down.
Vec2 ShakeHaptics::offset() const {
    if (remaining_ <= 0 || duration_ <= 0) return {};
    float k = strength_ * remaining_ / duration_;
    return {std::sin(phase_) * k, std::cos(phase_ * 1.3f) * k * 0.6f};
}

void ShakeHaptics::addController(int index) {
    if (!SDL_IsGameController(index)) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(index)) controllers_.push_back(c);
}

// Matches the instance id, which is not the device index addController() takes.
void ShakeHaptics::removeController(SDL_JoystickID id) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            return;
        }
}

}  // namespace ma::desktop
