#pragma once
// A particle effect placed in the scene: the game calls play(); the renderer draws the burst
// of its `kind` ("spawn", "merge", "hit", "blood", "death", "skill", "coin") from the time
// since it was played.
#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/world.h"

namespace ma {

class ParticleEffect : public CloneableBehaviour<ParticleEffect> {
public:
    std::string kind = "spawn";
    Color color = Color::white();
    float duration = 0.6f;
    double playedAt = -1;  ///< world time of the last play, -1 never

    void play() {
        if (World* w = world()) playedAt = w->time();
        ++playCount;
    }
    bool isPlaying() const {
        World* w = world();
        return w && playedAt >= 0 && w->time() - playedAt < duration;
    }
    float progress() const {
        World* w = world();
        if (!w || playedAt < 0) return 1;
        float p = static_cast<float>((w->time() - playedAt) / duration);
        return p < 0 ? 0 : (p > 1 ? 1 : p);
    }
    int playCount = 0;
};

}  // namespace ma
