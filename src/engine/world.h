#pragma once
// One running game: the scene's node roots, the behaviours to update, the scheduler of
// timed routines and named calls, game time, scene switching and the per-frame systems
// (tweens, HTTP polling) that engine pieces plug in. A frame is tick(dt).
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace ma {

/// Something stepped once per frame after the behaviours (tweens, polls).
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void step(float dt) = 0;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Tells this world from any other, also one made later at the same address.
    uint64_t serial() const { return serial_; }

    // Time ---------------------------------------------------------------------------------
    double time() const { return time_; }
    float deltaTime() const { return dt_; }
    int64_t frameCount() const { return frame_; }

    /// One frame: HTTP and other early systems, start of new behaviours, updates, routines
    /// and named calls, late systems (tweens), deferred destruction, then a pending scene
    /// switch.
    void tick(float dt);

    // Roots --------------------------------------------------------------------------------
    /// Root of the current scene; replaced on every scene load.
    const Node::Ptr& sceneRoot() const { return sceneRoot_; }
    /// Root of the objects that survive scene switches (the service objects).
    const Node::Ptr& persistentRoot() const { return persistentRoot_; }
    /// Adds a node under the scene root (or the persistent root) and returns it.
    Node::Ptr spawn(Node::Ptr node, bool persistent = false);
    /// Moves a node under the persistent root so it survives scene switches.
    void keepAcrossScenes(const Node::Ptr& node);

    // Scenes -------------------------------------------------------------------------------
    using SceneBuilder = std::function<void(World&)>;
    void registerScene(const std::string& name, SceneBuilder builder);
    /// Deferred to the end of the frame: destroys the scene root and builds the named scene.
    /// Unknown names log an error and change nothing.
    void loadScene(const std::string& name);
    /// Loads at once (used at start-up, before any frame).
    void loadSceneNow(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }

    // Systems ------------------------------------------------------------------------------
    void addEarlySystem(FrameSystem* s) { early_.push_back(s); }
    void addLateSystem(FrameSystem* s) { late_.push_back(s); }
    void removeSystem(FrameSystem* s);

    // Scheduler (used through Behaviour) ---------------------------------------------------
    RoutineId startRoutine(Behaviour* owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutinesOf(const Behaviour* owner);
    bool routineRunning(RoutineId id) const;
    size_t routineCount() const;
    void invoke(Behaviour* owner, const std::string& name, float seconds, std::function<void()> fn);
    void cancelInvoke(const Behaviour* owner, const std::string& name);
    void cancelInvokesOf(const Behaviour* owner);
    bool isInvoking(const Behaviour* owner, const std::string& name) const;

    /// Every behaviour currently attached to a node of this world.
    size_t behaviourCount() const { return behaviours_.size(); }

    /// Visits every node of the scene and persistent roots, depth first, parents first.
    void forEachNode(const std::function<void(Node&)>& fn) const;

    /// Ends every behaviour (onDisable/onDestroy) and clears the tree; the destructor does it.
    void shutdown();

private:
    friend class Node;
    friend class Behaviour;
    void registerBehaviour(Behaviour* b);
    void unregisterBehaviour(Behaviour* b);
    void runRoutines();
    void runInvokes();
    /// False when the pass would neither resume nor remove anything: nothing due, nothing
    /// waiting on a condition, nothing stopped.
    bool routinesDue() const {
        return routinesStopped_ || routinesPolled_ || frame_ >= routinesNextFrame_ ||
               time_ + kTimeEpsilon >= routinesNextTime_;
    }
    /// False when the pass would neither call nor remove anything.
    bool invokesDue() const {
        return invokesCancelled_ || invokesNextTime_ <= time_ + kTimeEpsilon;
    }
    void flushDestroyed();
    void resumeRoutine(size_t index);
    void compactUpdaters();
    /// The first null slot of the update list at or after `from`.
    size_t nextGap(size_t from) const;
    /// Empties a root's child list, each child leaving it as by removeFromParent.
    static void detachChildren(Node& root);
    void dropUpdater(Behaviour* b);
    /// A behaviour's node left or joined the live tree: it leaves the update walk or takes
    /// its place in it again (in registration order).
    void suspendUpdater(Behaviour* b);
    void resumeUpdater(Behaviour* b);
    template <class Step>
    void stepSystems(const std::vector<FrameSystem*>& systems, Step step);

    struct RoutineEntry {
        RoutineId id;
        Behaviour* owner;
        Routine routine;
        bool stopped = false;
        // A copy of a timed wait, taken when the routine last stopped to wait: a frame
        // checks the time here instead of reaching into every waiting routine's frame.
        bool waitsSeconds = false;
        double resumeAt = 0;
        Routine::promise_type::WaitKind kind = Routine::promise_type::WaitKind::None;
        int64_t resumeFrame = 0;
    };
    struct InvokeEntry {
        Behaviour* owner;
        std::string name;
        double at;
        uint64_t order;
        std::function<void()> fn;
        bool cancelled = false;
    };
    /// After a routine ran up to a wait: anchors the wait and notes it in the entry.
    void noteWait(RoutineEntry& e);
    /// Notes in the summary below when the entry can next be due.
    void noteDue(const RoutineEntry& e);
    /// The summary anew, from every entry.
    void summariseRoutines();
    void summariseInvokes();

    /// Game time is a sum of float steps: a wait is over within this much of its end.
    static constexpr double kTimeEpsilon = 1e-9;
    static inline std::atomic<uint64_t> nextSerial_{0};
    const uint64_t serial_;
    double time_ = 0;
    float dt_ = 0;
    int64_t frame_ = 0;
    Node::Ptr sceneRoot_;
    Node::Ptr persistentRoot_;
    std::string sceneName_;
    std::string pendingScene_;
    std::map<std::string, SceneBuilder> scenes_;
    // Every registered behaviour, in no particular order (a leaver's slot takes the last
    // one): nothing walks this list during a frame, so it never needs closing up. The order
    // of updates is the order of registration, which each behaviour keeps as a number.
    std::vector<Behaviour*> behaviours_;
    uint64_t nextRegistration_ = 0;
    // The registered behaviours that still update and whose node is active, in registration
    // order: one whose update is the default no-op leaves it after its first call, and one
    // on a hidden node (a closed screen, a popup) waits outside it until the node shows
    // again, so a frame walks only the few that have work instead of every cell, effect and
    // screen. A leaver leaves a null slot (so a frame walking the list never touches a freed
    // behaviour), closed up before the next walk from the first gap on.
    std::vector<Behaviour*> updaters_;
    static constexpr size_t kNoGap = static_cast<size_t>(-1);
    size_t firstUpdaterGap_ = kNoGap;  ///< the lowest null slot of updaters_, if any
    static constexpr size_t kNotWalking = static_cast<size_t>(-1);
    size_t walkIndex_ = kNotWalking;  ///< the slot of the update walk, while it runs
    /// The update list grew, moved or took a behaviour into a slot since the walk last read
    /// it (a leaver only nulls its slot): after an update the walk reads the list and its
    /// own place again only then.
    bool updatersMoved_ = false;
    std::vector<Behaviour*> toStart_;
    std::vector<Behaviour*> starting_;  ///< the start batch being run; leavers are nulled
    std::vector<RoutineEntry> routines_;
    std::vector<InvokeEntry> invokes_;
    // What a frame's scheduler would find, kept as entries change: the earliest time and
    // frame any routine waits for, whether one waits on a condition (asked every frame) and
    // whether one has stopped (dropped at the next pass); the earliest named call and
    // whether one was cancelled. A frame with nothing due skips the passes, which would
    // have changed nothing; any other frame runs them over every entry, as always.
    double routinesNextTime_ = std::numeric_limits<double>::infinity();
    int64_t routinesNextFrame_ = std::numeric_limits<int64_t>::max();
    bool routinesPolled_ = false;
    bool routinesStopped_ = false;
    double invokesNextTime_ = std::numeric_limits<double>::infinity();
    bool invokesCancelled_ = false;
    std::vector<Node::Ptr> destroyQueue_;
    /// The buffer of the queue flushed last, emptied and kept: the next frame's destroys
    /// fill it instead of allocating a queue anew (shots die on most frames of a battle).
    std::vector<Node::Ptr> destroySpare_;
    std::vector<FrameSystem*> early_;
    std::vector<FrameSystem*> late_;
    RoutineId nextRoutine_ = 1;
    uint64_t invokeOrder_ = 0;
    bool shuttingDown_ = false;
};

}  // namespace ma
