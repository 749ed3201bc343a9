#pragma once
// The screen animations the game uses (pulses, slides, the result arrow's sweep, fades), in
// one place so the screens do not depend on how they are played. Until the engine's tween
// system is in main, every finite motion jumps to its end at once (running its follow-up),
// and an endless one only marks its node as animated; the bodies then move to ma::tweens().
#include <functional>
#include <memory>

#include "engine/node.h"

namespace ma {

/// A running endless motion; stopping it leaves the node where it is.
class Motion {
public:
    bool running() const { return running_; }
    void stop() { running_ = false; }
    void pause() { paused_ = true; }
    void play() { paused_ = false; }
    bool paused() const { return paused_; }
    std::weak_ptr<Node> target;

private:
    bool running_ = true;
    bool paused_ = false;
};
using MotionPtr = std::shared_ptr<Motion>;

namespace motion {

/// Stops a motion and clears the handle; fine on an empty handle.
void stop(MotionPtr& m);
bool running(const MotionPtr& m);

/// Endless: scale to `big` in `half` seconds and back to `normal` in `half` seconds.
MotionPtr pulse(const Node::Ptr& node, Vec3 big, Vec3 normal, float half);
/// Endless: move the local x between `from` and `to`, linear, `leg` seconds each way.
MotionPtr sweepX(const Node::Ptr& node, float from, float to, float leg);
/// Endless: `restart` puts things at the start, then `to` moves the node there in `leg` s.
MotionPtr loopMove(const Node::Ptr& node, std::function<void()> restart, Vec3 to, float leg);

void scaleTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done = {});
void moveTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done = {});
void moveXTo(const Node::Ptr& node, float x, float duration, std::function<void()> done = {});
void fadeTo(const Node::Ptr& node, float alpha, float duration);
void rotateTo(const Node::Ptr& node, Vec3 euler, float duration);

}  // namespace motion
}  // namespace ma
