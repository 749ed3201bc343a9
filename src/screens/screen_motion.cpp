#include "screens/screen_motion.h"

namespace ma::motion {

void stop(MotionPtr& m) {
    if (m) m->stop();
    m.reset();
}

bool running(const MotionPtr& m) { return m && m->running(); }

namespace {
MotionPtr endless(const Node::Ptr& node) {
    auto m = std::make_shared<Motion>();
    m->target = node;
    return m;
}
}  // namespace

MotionPtr pulse(const Node::Ptr& node, Vec3 /*big*/, Vec3 normal, float /*half*/) {
    if (node) node->scale = normal;
    return endless(node);
}

MotionPtr sweepX(const Node::Ptr& node, float from, float /*to*/, float /*leg*/) {
    if (node) node->position.x = from;
    return endless(node);
}

MotionPtr loopMove(const Node::Ptr& node, std::function<void()> restart, Vec3 /*to*/,
                   float /*leg*/) {
    if (restart) restart();
    return endless(node);
}

void scaleTo(const Node::Ptr& node, Vec3 to, float, std::function<void()> done) {
    if (node) node->scale = to;
    if (done) done();
}

void moveTo(const Node::Ptr& node, Vec3 to, float, std::function<void()> done) {
    if (node) node->position = to;
    if (done) done();
}

void moveXTo(const Node::Ptr& node, float x, float, std::function<void()> done) {
    if (node) node->position.x = x;
    if (done) done();
}

void fadeTo(const Node::Ptr& node, float alpha, float) {
    if (node) node->color.a = alpha;
}

void rotateTo(const Node::Ptr& node, Vec3 euler, float) {
    if (node) node->rotation = euler;
}

}  // namespace ma::motion
