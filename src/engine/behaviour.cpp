/*
 * Drives a component's enable and disable hooks and hands its timed routines and named calls to
 * the world its node is in. The forwarding methods ask world() first and do nothing, or give 0 or
 * false, when there is none.
 */
#include "engine/behaviour.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/world.h"

namespace ma {

Behaviour::~Behaviour() {
    // Normally a behaviour leaves its world with its node; this keeps the world from ever
    // holding a freed one.
    if (registeredIn_) registeredIn_->unregisterBehaviour(this);
}

void Behaviour::update(float) {
    // Nothing to do per frame: leave the walk now (its slot goes null, as for any leaver).
    skipsUpdate_ = true;
    if (registeredIn_) registeredIn_->dropUpdater(this);
}

World* Behaviour::unregisteredWorld() const {
    return node_ ? node_->world() : nullptr;
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && node_ && !node_->destroyed() && node_->activeInHierarchy();
}

void Behaviour::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Updated before the early return below, so the flag stays right even when the node is
    // inactive or outside a world and no hook runs.
    startedAndEnabled_ = e && started_;
    World* w = world();
    if (!w || !node_->activeInHierarchy()) return;
    if (e) {
        if (!awakened_) {
            // Set before the hook runs, so a setEnabled call made inside awake() cannot run
            // awake() a second time.
            awakened_ = true;
            awake();
        }
        if (!enabledCalled_) {
            enabledCalled_ = true;
            onEnable();
            if (!started_) w->toStart_.push_back(this);
        }
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        onDisable();
    }
}

RoutineId Behaviour::startRoutine(Routine routine) {
    World* w = world();
    if (!w || !node_->activeInHierarchy()) {
        log::warning(
            "A timed routine was started on an inactive or detached object and does not run.");
        return 0;
    }
    return w->startRoutine(this, std::move(routine));
}

void Behaviour::stopRoutine(RoutineId id) {
    if (World* w = world()) w->stopRoutine(id);
}

void Behaviour::stopAllRoutines() {
    if (World* w = world()) w->stopRoutinesOf(this);
}

namespace {
// Both parameters are taken by value: the coroutine outlives the call to after(), and references
// would dangle once it suspends.
Routine delayed(float seconds, std::function<void()> fn) {
    co_await waitSeconds(seconds);
    fn();
}
}  // namespace

RoutineId Behaviour::after(float seconds, std::function<void()> fn) {
    return startRoutine(delayed(seconds, std::move(fn)));
}

// Unlike startRoutine, this needs only a world, not an active node.
void Behaviour::invoke(const std::string& name, float seconds, std::function<void()> fn) {
    if (World* w = world()) w->invoke(this, name, seconds, std::move(fn));
}

void Behaviour::cancelInvoke(const std::string& name) {
    if (World* w = world()) w->cancelInvoke(this, name);
}

void Behaviour::cancelAllInvokes() {
    if (World* w = world()) w->cancelInvokesOf(this);
}

bool Behaviour::isInvoking(const std::string& name) const {
    World* w = world();
    return w && w->isInvoking(this, name);
}

}  // namespace ma
