#pragma once
// A small animation controller: bool/float parameters, a playback speed, the state they
// select (death, attack, move or idle) and clips whose events fire at set moments of the
// cycle — the attack clip's hit moment is what makes a unit strike, so the playback speed
// sets the rate of hits.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace ma {

struct AnimationClip {
    float length = 1;  ///< seconds at speed 1
    bool loop = true;
    /// (moment in seconds from the clip's start, event name), in any order.
    std::vector<std::pair<float, std::string>> events;
};

class Animator : public CloneableBehaviour<Animator> {
public:
    float speed = 1;
    std::map<std::string, AnimationClip> clips;  ///< by state: "idle", "move", "attack", "death"
    std::function<void(const std::string&)> onEvent;

    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }
    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    float GetFloat(const std::string& name) const {
        auto it = floats_.find(name);
        return it == floats_.end() ? 0.f : it->second;
    }

    /// The state the parameters select.
    std::string currentState() const {
        if (GetBool("IsDeath")) return "death";
        if (GetBool("IsAttack")) return "attack";
        if (GetBool("IsMove")) return "move";
        return "idle";
    }
    /// Seconds (at speed 1) into the current state's clip.
    float stateTime() const { return time_; }
    const std::string& playingState() const { return state_; }

    /// Advances the clip and fires the events crossed. Called by the owner's update so the
    /// order of events within a frame is the owner's.
    void advance(float dt) {
        std::string s = currentState();
        if (s != state_) {
            state_ = s;
            time_ = 0;
        }
        auto it = clips.find(state_);
        if (it == clips.end()) {
            time_ += dt * speed;
            return;
        }
        const AnimationClip& clip = it->second;
        float from = time_;
        float to = time_ + dt * speed;
        if (clip.length <= 0) return;
        // Walk cycle by cycle so a fast clip fires every event it passes.
        while (from < to) {
            float cycleStart = clip.loop ? clip.length * static_cast<float>(static_cast<int>(from / clip.length)) : 0.f;
            float cycleEnd = clip.loop ? cycleStart + clip.length : 1e30f;
            float end = to < cycleEnd ? to : cycleEnd;
            for (auto& [at, name] : clip.events) {
                float t = cycleStart + at;
                if (t >= from && t < end && onEvent) {
                    onEvent(name);
                    if (currentState() != state_) {  // an event may end the state
                        time_ = end;
                        return;
                    }
                }
            }
            from = end;
            if (!clip.loop) break;
        }
        time_ = to;
        if (clip.loop && time_ > clip.length * 1000) time_ = static_cast<float>(std::fmod(time_, clip.length));
    }

private:
    std::map<std::string, bool> bools_;
    std::map<std::string, float> floats_;
    std::string state_ = "idle";
    float time_ = 0;
};

}  // namespace ma
