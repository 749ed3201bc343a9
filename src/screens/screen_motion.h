#pragma once
// The screen animations the game uses (pulses, slides, the result arrow's sweep, fades) on
// the engine's tweens, in one place so every screen animates the same way.
#include <functional>
#include <memory>

#include "engine/node.h"
#include "engine/tween.h"

namespace ma {

/// A running endless motion; stopping it leaves the node where it is.
class Motion {
public:
    explicit Motion(AnimationPtr a) : anim(std::move(a)) {}
    bool running() const { return anim && anim->isActive(); }
    void stop() {
        if (anim) anim->kill();
    }
    void pause();
    void play();
    /// A motion waiting behind a hidden node (sweepX) is drawn at the time it has reached.
    void catchUp() {
        if (anim) anim->catchUp();
    }
    AnimationPtr anim;
};
using MotionPtr = std::shared_ptr<Motion>;

namespace motion {

/// Stops a motion and clears the handle; fine on an empty handle.
void stop(MotionPtr& m);
bool running(const MotionPtr& m);

/// Endless: scale to `big` in `half` seconds and back to `normal` in `half` seconds.
MotionPtr pulse(const Node::Ptr& node, Vec3 big, Vec3 normal, float half);
/// Endless: move the local x from `from` to `to` and back, linear, `leg` seconds each way.
/// While the node is hidden it only counts the time and draws nothing; it stands where the
/// frames in between would have put it once the node shows (Motion::catchUp for the same frame).
MotionPtr sweepX(const Node::Ptr& node, float from, float to, float leg);
/// Endless: `restart` puts things at the start, then the node moves to `to` in `leg` s while
/// `during` (optional) runs alongside.
MotionPtr loopMove(const Node::Ptr& node, std::function<void()> restart, Vec3 to, float leg,
                   TweenPtr during = nullptr);
/// A one-off timeline the caller fills; played once.
MotionPtr once(SequencePtr seq);

void scaleTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done = {});
void moveTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done = {});
void moveXTo(const Node::Ptr& node, float x, float duration, std::function<void()> done = {});
void fadeTo(const Node::Ptr& node, float alpha, float duration);

}  // namespace motion
}  // namespace ma
