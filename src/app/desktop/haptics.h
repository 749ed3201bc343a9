#pragma once
// Haptics on a desktop: a short shake of the picture, plus a rumble on a game controller
// when one is plugged in.
#include <SDL.h>

#include <vector>

#include "engine/math.h"
#include "engine/platform_outputs.h"

namespace ma::desktop {

class ShakeHaptics : public HapticsOutput {
public:
    ~ShakeHaptics() override;
    void vibrate(int milliseconds) override;
    /// Advances the shake by real frame time.
    void update(float dt);
    /// Offset of the picture in canvas pixels this frame.
    Vec2 offset() const;
    bool shaking() const { return remaining_ > 0; }
    void addController(int deviceIndex);
    void removeController(SDL_JoystickID id);

private:
    float remaining_ = 0;
    float duration_ = 0;
    float strength_ = 0;
    float phase_ = 0;
    std::vector<SDL_GameController*> controllers_;
};

}  // namespace ma::desktop
