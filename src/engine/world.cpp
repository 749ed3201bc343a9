#include "engine/world.h"

#include <algorithm>

#include "engine/log.h"

namespace ma {

void World::detachChildren(Node& root) {
    // Like any other removal: a child still held somewhere (a list, a target, a test) must
    // not keep pointing at a root that is about to be freed, nor claim the activity it had
    // under it.
    Node::treeChanged();
    auto kids = std::move(root.children_);
    root.children_.clear();
    for (auto& c : kids) {
        if (c->parent_ != &root) continue;
        c->parent_ = nullptr;
        c->refreshActiveInHierarchy();
    }
}

World::World() : serial_(nextSerial_.fetch_add(1, std::memory_order_relaxed) + 1) {
    sceneRoot_ = Node::create("SceneRoot");
    sceneRoot_->rootWorld_ = this;
    persistentRoot_ = Node::create("PersistentRoot");
    persistentRoot_->rootWorld_ = this;
}

World::~World() {
    shutdown();
}

void World::shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    if (sceneRoot_) sceneRoot_->finishDestroy();
    if (persistentRoot_) persistentRoot_->finishDestroy();
    routines_.clear();
    invokes_.clear();
    summariseRoutines();
    summariseInvokes();
    for (Behaviour* b : behaviours_)
        if (b) {
            b->registeredIn_ = nullptr;
            b->inUpdateList_ = false;
        }
    behaviours_.clear();
    updaters_.clear();
    updatersMoved_ = true;
    firstUpdaterGap_ = kNoGap;
    toStart_.clear();
    starting_.clear();
    destroyQueue_.clear();
    destroySpare_.clear();
    if (sceneRoot_) detachChildren(*sceneRoot_);
    if (persistentRoot_) detachChildren(*persistentRoot_);
}

Node::Ptr World::spawn(Node::Ptr node, bool persistent) {
    return (persistent ? persistentRoot_ : sceneRoot_)->addChild(std::move(node));
}

void World::keepAcrossScenes(const Node::Ptr& node) {
    if (node && node->parent() != persistentRoot_.get()) persistentRoot_->addChild(node);
}

void World::registerScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void World::loadScene(const std::string& name) {
    if (!scenes_.count(name)) {
        log::error("Scene '" + name + "' does not exist; staying in '" + sceneName_ + "'.");
        return;
    }
    pendingScene_ = name;
}

void World::loadSceneNow(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        log::error("Scene '" + name + "' does not exist; staying in '" + sceneName_ + "'.");
        return;
    }
    sceneRoot_->finishDestroy();
    detachChildren(*sceneRoot_);
    sceneRoot_ = Node::create("SceneRoot");
    sceneRoot_->rootWorld_ = this;
    sceneName_ = name;
    log::debug("Scene loaded: " + name);
    auto builder = it->second;
    builder(*this);
}

void World::removeSystem(FrameSystem* s) {
    early_.erase(std::remove(early_.begin(), early_.end(), s), early_.end());
    late_.erase(std::remove(late_.begin(), late_.end(), s), late_.end());
}

void World::registerBehaviour(Behaviour* b) {
    if (b->registeredIn_ == this) return;
    if (b->registeredIn_) b->registeredIn_->unregisterBehaviour(b);
    b->registeredIn_ = this;
    b->registration_ = nextRegistration_++;
    b->registrySlot_ = behaviours_.size();
    behaviours_.push_back(b);
    // The newest registration: its place in the walk is the end.
    if (!b->skipsUpdate_ && b->node_ && b->node_->activeInHierarchy()) {
        b->inUpdateList_ = true;
        b->updateIndex_ = updaters_.size();
        updaters_.push_back(b);
        updatersMoved_ = true;
    }
}

void World::suspendUpdater(Behaviour* b) {
    if (b->registeredIn_ == this) dropUpdater(b);
}

void World::resumeUpdater(Behaviour* b) {
    if (b->registeredIn_ != this || b->inUpdateList_ || b->skipsUpdate_) return;
    // Just after the last listed behaviour registered before it (the list keeps
    // registration order); mostly that is the end, or a gap it left.
    size_t pos = updaters_.size();
    while (pos > 0 && (!updaters_[pos - 1] || updaters_[pos - 1]->registration_ > b->registration_))
        --pos;
    b->inUpdateList_ = true;
    updatersMoved_ = true;
    if (pos < updaters_.size() && !updaters_[pos]) {
        // Filling the lowest gap moves it up; a lower gap may still be open further on.
        updaters_[pos] = b;
        b->updateIndex_ = pos;
        if (pos == firstUpdaterGap_) firstUpdaterGap_ = nextGap(pos + 1);
        return;
    }
    updaters_.insert(updaters_.begin() + static_cast<std::ptrdiff_t>(pos), b);
    for (size_t i = pos; i < updaters_.size(); ++i)
        if (updaters_[i]) updaters_[i]->updateIndex_ = i;
    if (firstUpdaterGap_ != kNoGap && pos <= firstUpdaterGap_) ++firstUpdaterGap_;
    // A place before the walk's: the walk's own slot moved up by one.
    if (walkIndex_ != kNotWalking && pos <= walkIndex_) ++walkIndex_;
}

void World::dropUpdater(Behaviour* b) {
    if (!b->inUpdateList_) return;
    updaters_[b->updateIndex_] = nullptr;
    firstUpdaterGap_ = std::min(firstUpdaterGap_, b->updateIndex_);
    b->inUpdateList_ = false;
}

void World::unregisterBehaviour(Behaviour* b) {
    if (b->registeredIn_ == this) {
        // The last behaviour takes the leaver's slot: the list has no order to keep.
        Behaviour* last = behaviours_.back();
        behaviours_[b->registrySlot_] = last;
        last->registrySlot_ = b->registrySlot_;
        behaviours_.pop_back();
        dropUpdater(b);
        b->registeredIn_ = nullptr;
    }
    // Start queues are short (only behaviours waiting for their first frame), and they must
    // not keep a pointer to a behaviour that may be freed next.
    if (!toStart_.empty())
        toStart_.erase(std::remove(toStart_.begin(), toStart_.end(), b), toStart_.end());
    for (Behaviour*& s : starting_)
        if (s == b) s = nullptr;
    stopRoutinesOf(b);
    cancelInvokesOf(b);
}

size_t World::nextGap(size_t from) const {
    for (size_t i = from; i < updaters_.size(); ++i)
        if (!updaters_[i]) return i;
    return kNoGap;
}

void World::compactUpdaters() {
    if (firstUpdaterGap_ == kNoGap) return;
    // Before the first gap every behaviour is in its place already.
    size_t out = firstUpdaterGap_;
    for (size_t i = out; i < updaters_.size(); ++i) {
        Behaviour* b = updaters_[i];
        if (!b) continue;
        b->updateIndex_ = out;
        updaters_[out++] = b;
    }
    updaters_.resize(out);
    firstUpdaterGap_ = kNoGap;
    updatersMoved_ = true;
}

template <class Step>
void World::stepSystems(const std::vector<FrameSystem*>& systems, Step step) {
    // The systems present when the step begins are stepped, even if one of them adds or
    // removes systems meanwhile. A frame has only a few, so the copy lives on the stack.
    constexpr size_t kInline = 8;
    if (systems.size() == 1) {
        // The usual frame (one early and one late system): the copy is one pointer.
        FrameSystem* only = systems[0];
        step(only);
    } else if (systems.size() <= kInline) {
        FrameSystem* copy[kInline];
        const size_t n = systems.size();
        std::copy(systems.begin(), systems.end(), copy);
        for (size_t i = 0; i < n; ++i) step(copy[i]);
    } else {
        for (auto* s : std::vector<FrameSystem*>(systems)) step(s);
    }
}

void World::tick(float dt) {
    ++frame_;
    dt_ = dt;
    time_ += dt;

    stepSystems(early_, [dt](FrameSystem* s) { s->step(dt); });

    // Start runs before a behaviour's first update, once it is active and enabled. A
    // behaviour that leaves the world during the batch is nulled out of it.
    starting_.swap(toStart_);
    toStart_.clear();
    for (size_t i = 0; i < starting_.size(); ++i) {
        Behaviour* b = starting_[i];
        if (!b || b->registeredIn_ != this) continue;
        if (b->started_) continue;
        if (!b->isActiveAndEnabled()) continue;  // re-queued when it becomes active
        b->started_ = true;
        b->startedAndEnabled_ = b->enabled_;
        b->start();
    }
    starting_.clear();

    // Only the behaviours registered when the walk begins are updated this frame; one that
    // leaves meanwhile leaves a null slot, so it is skipped and never touched. One whose node
    // shows meanwhile takes its place: it is updated this frame when that place is still
    // ahead of the walk, as if it had waited in its slot all along.
    compactUpdaters();
    const uint64_t registeredBefore = nextRegistration_;
    // The list and the walk's place are kept in locals and read back only after an update
    // that moved them (a behaviour registered, or one shown ahead of the walk).
    Behaviour* const* list = updaters_.data();
    size_t count = updaters_.size();
    updatersMoved_ = false;
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = list[i];
        if (!b) continue;
        // isActiveAndEnabled and not pending destruction, spelled out on the fields so the
        // walk does not call out for every behaviour; the flags are read together (no early
        // outs: each is a plain byte).
        const Node* n = b->node_;
        if (b->registration_ >= registeredBefore || !n) continue;
        if (!(b->startedAndEnabled_ & n->activeInHierarchy_ & !n->destroyed_ & !n->destroyPending_))
            continue;
        walkIndex_ = i;
        b->update(dt);
        if (updatersMoved_) {
            updatersMoved_ = false;
            i = walkIndex_;
            list = updaters_.data();
            count = updaters_.size();
        }
    }
    walkIndex_ = kNotWalking;

    if (invokesDue()) runInvokes();
    if (routinesDue()) runRoutines();

    stepSystems(late_, [dt](FrameSystem* s) { s->step(dt); });

    if (!destroyQueue_.empty()) flushDestroyed();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        loadSceneNow(name);
    }
}

void World::flushDestroyed() {
    while (!destroyQueue_.empty()) {
        // The queue's nodes are taken and the queue goes on with the spare buffer: a node
        // that a destroyed one destroys in turn waits for the next round. A flush started
        // from inside this one finds no spare and takes a new buffer.
        std::vector<Node::Ptr> queue = std::move(destroySpare_);
        destroySpare_.clear();
        queue.swap(destroyQueue_);
        for (auto& n : queue) {
            if (n->destroyed()) continue;
            n->finishDestroy();
            if (n->parent_) {
                Node::treeChanged();
                auto& s = n->parent_->children_;
                s.erase(std::remove(s.begin(), s.end(), n), s.end());
                n->parent_ = nullptr;
                n->refreshActiveInHierarchy();
            }
        }
        queue.clear();
        if (queue.capacity() > destroySpare_.capacity()) destroySpare_ = std::move(queue);
    }
}

// Routines ---------------------------------------------------------------------------------

namespace {
void anchorWait(Routine::promise_type& p, double now, int64_t frame) {
    if (!p.pendingTimeSet) return;
    p.pendingTimeSet = false;
    if (p.kind == Routine::promise_type::WaitKind::Seconds) p.resumeAt = now + p.pendingSeconds;
    if (p.kind == Routine::promise_type::WaitKind::Frames) p.resumeFrame = frame + p.pendingFrames;
}
}  // namespace

RoutineId World::startRoutine(Behaviour* owner, Routine routine) {
    if (!routine.valid()) return 0;
    RoutineId id = nextRoutine_++;
    auto h = routine.handle();
    routines_.push_back(RoutineEntry{id, owner, std::move(routine)});
    // Like a coroutine start in any game engine: the body runs at once up to its first wait.
    h.resume();
    for (auto& e : routines_)
        if (e.id == id) {
            noteWait(e);
            break;
        }
    return id;
}

void World::noteWait(RoutineEntry& e) {
    auto h = e.routine.handle();
    if (h.done()) {
        e.stopped = true;
        routinesStopped_ = true;
        return;
    }
    auto& p = h.promise();
    anchorWait(p, time_, frame_);
    e.waitsSeconds = p.kind == Routine::promise_type::WaitKind::Seconds;
    e.resumeAt = p.resumeAt;
    e.kind = p.kind;
    e.resumeFrame = p.resumeFrame;
    noteDue(e);
}

void World::noteDue(const RoutineEntry& e) {
    using Kind = Routine::promise_type::WaitKind;
    if (e.stopped) {
        routinesStopped_ = true;
    } else if (e.kind == Kind::Seconds) {
        // (A time that is not a number fails every compare: never due, here as in the pass.)
        if (e.resumeAt < routinesNextTime_) routinesNextTime_ = e.resumeAt;
    } else if (e.kind == Kind::Frames) {
        routinesNextFrame_ = std::min(routinesNextFrame_, e.resumeFrame);
    } else {
        routinesPolled_ = true;
    }
}

void World::summariseRoutines() {
    routinesNextTime_ = std::numeric_limits<double>::infinity();
    routinesNextFrame_ = std::numeric_limits<int64_t>::max();
    routinesPolled_ = false;
    routinesStopped_ = false;
    for (const auto& e : routines_) noteDue(e);
}

void World::resumeRoutine(size_t i) {
    auto h = routines_[i].routine.handle();
    RoutineId id = routines_[i].id;
    h.resume();
    // The vector may have grown while the routine ran; find the entry again.
    if (i >= routines_.size() || routines_[i].id != id) {
        for (i = 0; i < routines_.size(); ++i)
            if (routines_[i].id == id) break;
        if (i == routines_.size()) return;
    }
    noteWait(routines_[i]);
}

void World::runRoutines() {
    size_t count = routines_.size();
    for (size_t i = 0; i < count && i < routines_.size(); ++i) {
        if (routines_[i].stopped) continue;
        // Still waiting for its time: the same test as below, on the entry's copy.
        if (routines_[i].waitsSeconds && !(time_ + kTimeEpsilon >= routines_[i].resumeAt)) continue;
        auto h = routines_[i].routine.handle();
        if (!h || h.done()) {
            routines_[i].stopped = true;
            continue;
        }
        auto& p = h.promise();
        bool ready = false;
        switch (p.kind) {
            case Routine::promise_type::WaitKind::None:
                ready = true;
                break;
            case Routine::promise_type::WaitKind::Seconds:
                ready = time_ + kTimeEpsilon >= p.resumeAt;
                break;
            case Routine::promise_type::WaitKind::Frames:
                ready = frame_ >= p.resumeFrame;
                break;
            case Routine::promise_type::WaitKind::Until:
                ready = !p.until || p.until();
                // Drop the predicate before the body goes on: what it captured belongs to the
                // body's scope, so it must not outlive it in the promise.
                if (ready) p.until = nullptr;
                break;
        }
        if (ready && !routines_[i].stopped) resumeRoutine(i);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& e) { return e.stopped; }),
                    routines_.end());
    summariseRoutines();
}

void World::stopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id) e.stopped = routinesStopped_ = true;
}

void World::stopRoutinesOf(const Behaviour* owner) {
    for (auto& e : routines_)
        if (e.owner == owner) e.stopped = routinesStopped_ = true;
}

bool World::routineRunning(RoutineId id) const {
    for (auto& e : routines_)
        if (e.id == id) return !e.stopped;
    return false;
}

size_t World::routineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const RoutineEntry& e) { return !e.stopped; }));
}

// Named calls ------------------------------------------------------------------------------

void World::invoke(Behaviour* owner, const std::string& name, float seconds,
                   std::function<void()> fn) {
    const double at = time_ + seconds;
    invokes_.push_back(InvokeEntry{owner, name, at, invokeOrder_++, std::move(fn)});
    if (at < invokesNextTime_) invokesNextTime_ = at;
}

void World::summariseInvokes() {
    invokesNextTime_ = std::numeric_limits<double>::infinity();
    invokesCancelled_ = false;
    for (const auto& e : invokes_) {
        if (e.cancelled)
            invokesCancelled_ = true;
        else if (e.at < invokesNextTime_)
            invokesNextTime_ = e.at;
    }
}

void World::cancelInvoke(const Behaviour* owner, const std::string& name) {
    for (auto& e : invokes_)
        if (e.owner == owner && e.name == name) e.cancelled = invokesCancelled_ = true;
}

void World::cancelInvokesOf(const Behaviour* owner) {
    for (auto& e : invokes_)
        if (e.owner == owner) e.cancelled = invokesCancelled_ = true;
}

bool World::isInvoking(const Behaviour* owner, const std::string& name) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner == owner && e.name == name) return true;
    return false;
}

void World::runInvokes() {
    std::vector<size_t> due;
    for (size_t i = 0; i < invokes_.size(); ++i)
        if (!invokes_[i].cancelled && invokes_[i].at <= time_ + kTimeEpsilon) due.push_back(i);
    std::sort(due.begin(), due.end(), [this](size_t a, size_t b) {
        if (invokes_[a].at != invokes_[b].at) return invokes_[a].at < invokes_[b].at;
        return invokes_[a].order < invokes_[b].order;
    });
    std::vector<uint64_t> dueOrders;
    for (size_t i : due) dueOrders.push_back(invokes_[i].order);
    for (uint64_t order : dueOrders) {
        for (size_t i = 0; i < invokes_.size(); ++i) {
            if (invokes_[i].order != order) continue;
            if (invokes_[i].cancelled) break;
            invokes_[i].cancelled = true;
            auto fn = std::move(invokes_[i].fn);
            if (fn) fn();
            break;
        }
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [](const InvokeEntry& e) { return e.cancelled; }),
                   invokes_.end());
    summariseInvokes();
}

void World::forEachNode(const std::function<void(Node&)>& fn) const {
    std::function<void(Node&)> walk = [&](Node& n) {
        fn(n);
        for (auto& c : n.children()) walk(*c);
    };
    walk(*sceneRoot_);
    walk(*persistentRoot_);
}

}  // namespace ma
