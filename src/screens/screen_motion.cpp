/*
 * Builds the screens' animations on the shared tween service. The endless ones are sequences
 * returned in a Motion handle, through which the caller can pause or stop them; the one-off
 * helpers start a tween and return nothing. A null node is accepted throughout and starts no
 * animation.
 */
#include "screens/screen_motion.h"

#include "engine/engine.h"

namespace ma {

// The handle stores the base animation type, so the concrete kind is found by cast. An empty
// handle or another kind is left alone.
void Motion::pause() {
    if (auto s = std::dynamic_pointer_cast<Sequence>(anim))
        s->pause();
    else if (auto t = std::dynamic_pointer_cast<Tween>(anim))
        t->pause();
}

void Motion::play() {
    if (auto s = std::dynamic_pointer_cast<Sequence>(anim))
        s->play();
    else if (auto t = std::dynamic_pointer_cast<Tween>(anim))
        t->play();
}

namespace motion {

// Takes the caller's handle by reference, so it is empty afterwards and a second stop does
// nothing.
void stop(MotionPtr& m) {
    if (m) m->stop();
    m.reset();
}

bool running(const MotionPtr& m) {
    return m && m->running();
}

MotionPtr pulse(const Node::Ptr& node, Vec3 big, Vec3 normal, float half) {
    if (!node) return nullptr;
    // Sets the resting size first, so a node left half-grown by an earlier pulse doesn't start
    // from there. With half at 0.5, one cycle takes a second.
    node->scale = normal;
    auto seq = tweens().sequence();
    seq->append(TweenPart::scale(node, big, half))
        ->append(TweenPart::scale(node, normal, half))
        ->setLoops(-1)
        ->setOwner(node);
    return std::make_shared<Motion>(seq);
}

MotionPtr sweepX(const Node::Ptr& node, float from, float to, float leg) {
    if (!node) return nullptr;
    node->position.x = from;
    auto seq = tweens().sequence();
    // The second leg ends at the x where the next loop begins, so the repeat shows no jump. A leg
    // of 0.85 makes a cycle of 1.7 seconds.
    seq->append(TweenPart::moveX(node, to, leg).setEase(Ease::Linear))
        ->append(TweenPart::moveX(node, from, leg).setEase(Ease::Linear))
        ->setLoops(-1)
        ->setOwner(node)
        ->setWaitWhileHidden();
    return std::make_shared<Motion>(seq);
}

MotionPtr loopMove(const Node::Ptr& node, std::function<void()> restart, Vec3 to, float leg,
                   TweenPtr during) {
    if (!node) return nullptr;
    auto seq = tweens().sequence();
    // The restart is part of the sequence, so it runs again on each loop before the move. The join
    // has to follow this append to run alongside the move.
    seq->appendCallback(std::move(restart))->append(tweens().move(node, to, leg));
    if (during) seq->join(during);
    seq->setLoops(-1)->setOwner(node);
    return std::make_shared<Motion>(seq);
}

MotionPtr once(SequencePtr seq) {
    return std::make_shared<Motion>(std::move(seq));
}

// With a null node, done is not called, so a caller must not rely on it to go on. The same holds
// for moveTo() and moveXTo().
void scaleTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done) {
    if (!node) return;
    auto t = tweens().scale(node, to, duration);
    if (done) t->onComplete(std::move(done));
}

void moveTo(const Node::Ptr& node, Vec3 to, float duration, std::function<void()> done) {
    if (!node) return;
    auto t = tweens().move(node, to, duration);
    if (done) t->onComplete(std::move(done));
}

void moveXTo(const Node::Ptr& node, float x, float duration, std::function<void()> done) {
    if (!node) return;
    auto t = tweens().moveX(node, x, duration);
    if (done) t->onComplete(std::move(done));
}

void fadeTo(const Node::Ptr& node, float alpha, float duration) {
    if (node) tweens().fade(node, alpha, duration);
}

}  // namespace motion
}  // namespace ma
