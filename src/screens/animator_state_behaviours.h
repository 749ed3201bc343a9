#pragma once
// Small helpers that sit on a state of an animation controller and drive its parameters
// while that state plays, and the hook that tells them when the state is entered, updated
// and left.
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"

namespace ma {

/// Something told when an animation state is entered, every frame in it, and when it is left.
class AnimatorStateBehaviour {
public:
    virtual ~AnimatorStateBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, float /*dt*/) {}
    virtual void OnStateExit(Animator& /*animator*/) {}
};

/// Holds a bool parameter at the opposite of `status` while its state plays.
class BoolOperator2 : public AnimatorStateBehaviour {
public:
    std::string boolName;
    bool status = false;

    BoolOperator2() = default;
    BoolOperator2(std::string name, bool value) : boolName(std::move(name)), status(value) {}

    void OnStateEnter(Animator& animator) override { animator.SetBool(boolName, !status); }
    void OnStateUpdate(Animator& animator, float) override { animator.SetBool(boolName, !status); }
};

/// Publishes the seconds spent in its state to a float parameter, from 0 on every entry.
class ResetTimer : public AnimatorStateBehaviour {
public:
    std::string timerName;
    float time = 0;

    ResetTimer() = default;
    explicit ResetTimer(std::string name) : timerName(std::move(name)) {}

    void OnStateUpdate(Animator& animator, float dt) override {
        time += dt;
        animator.SetFloat(timerName, time);
    }
    void OnStateExit(Animator& animator) override {
        time = 0;
        animator.SetFloat(timerName, 0);
    }
};

/// Calls the behaviours placed on one state of an animator as that state comes and goes.
/// The animator's owner calls step() after advancing the animator each frame.
class AnimatorStateHook {
public:
    AnimatorStateHook(std::string stateName,
                      std::vector<std::shared_ptr<AnimatorStateBehaviour>> list)
        : state_(std::move(stateName)), behaviours_(std::move(list)) {}

    void step(Animator& animator, float dt) {
        bool inState = animator.playingState() == state_;
        if (inState && !wasIn_) {
            for (auto& b : behaviours_) b->OnStateEnter(animator);
        } else if (inState) {
            for (auto& b : behaviours_) b->OnStateUpdate(animator, dt);
        } else if (wasIn_) {
            for (auto& b : behaviours_) b->OnStateExit(animator);
        }
        wasIn_ = inState;
    }
    bool inState() const { return wasIn_; }

private:
    std::string state_;
    std::vector<std::shared_ptr<AnimatorStateBehaviour>> behaviours_;
    bool wasIn_ = false;
};

}  // namespace ma
