#pragma once
// Tweens and sequences on node properties, stepped once per frame after the behaviours.
#include "engine/world.h"

namespace ma {

class TweenManager : public FrameSystem {
public:
    void step(float dt) override;
};

}  // namespace ma
