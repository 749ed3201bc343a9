#pragma once
// Behaviours are the game's components: attached to a node, they get the lifecycle the game
// is written against (awake when first initialised, onEnable/onDisable as the node's
// activity changes, start before the first update, update every frame, onDestroy), and own
// timed routines and named delayed calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/routine.h"

namespace ma {

class Node;
class CloneMap;
class World;

class Behaviour : public std::enable_shared_from_this<Behaviour> {
public:
    virtual ~Behaviour();

    Node* node() const { return node_; }
    /// A registered behaviour's node is in the world it is registered in (registration
    /// follows every move between worlds); only one that is leaving, or outside any world,
    /// climbs the tree to find out. Asked on most updates, so the common case is inline.
    World* world() const { return registeredIn_ && node_ ? registeredIn_ : unregisteredWorld(); }
    bool started() const { return started_; }
    bool awakened() const { return awakened_; }
    /// Enabled and its node active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);

    // Lifecycle hooks ----------------------------------------------------------------------
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    /// The default does nothing and marks the behaviour so the world stops calling it: most
    /// behaviours (cells, effects, screens) never update, and asking each one every frame
    /// whether it is active is the bulk of a frame's cost.
    virtual void update(float dt);
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Timed routines (stopped when the node is deactivated or destroyed) -------------------
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    /// Calls `fn` after `seconds` of game time (a routine, so it stops with the node).
    RoutineId after(float seconds, std::function<void()> fn);

    // Named delayed calls (survive deactivation; cancelled by name or on destroy) ----------
    void invoke(const std::string& name, float seconds, std::function<void()> fn);
    void cancelInvoke(const std::string& name);
    void cancelAllInvokes();
    bool isInvoking(const std::string& name) const;

    // Template copies ----------------------------------------------------------------------
    /// A copy of this behaviour's fields; the default is fine for behaviours without state
    /// that cannot be copied. Use CloneableBehaviour<T> to get it for free.
    virtual std::shared_ptr<Behaviour> cloneBehaviour() const { return nullptr; }
    /// After copying a template, point node references at the copied nodes.
    virtual void remapReferences(const CloneMap& /*map*/) {}

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& other)
        : std::enable_shared_from_this<Behaviour>(), enabled_(other.enabled_) {}
    Behaviour& operator=(const Behaviour&) = delete;

private:
    friend class Node;
    friend class World;
    World* unregisteredWorld() const;
    Node* node_ = nullptr;
    World* registeredIn_ = nullptr;  ///< the world updating this behaviour
    uint64_t registration_ = 0;      ///< when it registered there: update order
    size_t registrySlot_ = 0;        ///< its slot in that world's behaviour list
    size_t updateIndex_ = 0;         ///< its slot in that world's update list, when listed
    bool inUpdateList_ = false;
    bool enabled_ = true;
    bool awakened_ = false;
    bool started_ = false;
    /// started_ && enabled_, kept as one flag: the update walk asks it of every behaviour
    /// on every frame.
    bool startedAndEnabled_ = false;
    bool enabledCalled_ = false;  ///< onEnable ran and onDisable has not
    bool destroyedCalled_ = false;
    bool skipsUpdate_ = false;  ///< the default update ran: nothing to do per frame
};

template <class T>
class CloneableBehaviour : public Behaviour {
public:
    std::shared_ptr<Behaviour> cloneBehaviour() const override {
        return std::make_shared<T>(static_cast<const T&>(*this));
    }
};

}  // namespace ma
