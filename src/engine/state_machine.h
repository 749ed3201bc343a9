#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"

namespace ma {

/// Screens as states: the direct children of the machine's node, one active at a time,
/// changed by name or by child index.
///
/// A change deactivates every other child, then activates the target, so the state's
/// behaviours get onDisable/onEnable as their screen hides and shows. A state may ask its own
/// machine for a change from inside those hooks; the newest request wins. Unknown names and
/// indices out of range are logged and change nothing. Live machines (awakened, not destroyed)
/// are listed in a registry by name for the automation driver.
class StateMachine : public CloneableBehaviour<StateMachine> {
public:
    /// Called after a change that took effect: (previous state, new state); either may be
    /// null (no previous state, or a state node that has since gone).
    using ChangeListener = std::function<void(Node* previous, Node* current)>;

    StateMachine() = default;
    explicit StateMachine(std::string machineName, int initialState = -1,
                          bool allowReentry = false);
    StateMachine(const StateMachine& other);
    ~StateMachine() override;

    // Settings of the scene -------------------------------------------------------------------
    /// How the game and the driver address the machine ("MainCanvas"); empty uses the node's name.
    std::string name;
    /// Child index made current on awake, unless a state was already chosen; -1 applies none
    /// and leaves the children as built.
    int initialState = -1;
    /// When true, changing to the current state deactivates and activates it again.
    bool allowReentry = false;
    ChangeListener onStateChanged;

    // Changes -----------------------------------------------------------------------------------
    /// True when the machine knows the state (also when it was already current).
    bool changeState(std::string_view stateName);
    bool changeState(int index);
    /// For a state asking its own machine: the machine on the state's parent node.
    static StateMachine* of(const Node* state);
    /// Changes the machine `state` belongs to; logs an error when it belongs to none.
    static bool changeFromState(const Node* state, std::string_view stateName);
    static bool changeFromState(const Node* state, int index);

    // Queries -----------------------------------------------------------------------------------
    const std::string& machineName() const;
    /// The current state node, or null when there is none.
    Node* currentState() const;
    Node* previousState() const;
    /// Child index of the current state, -1 when there is none.
    int currentIndex() const;
    /// The current state's name, its child index as text when it has no name, or "" for none.
    std::string currentStateName() const;
    std::string previousStateName() const;
    size_t stateCount() const;

    // Registry ----------------------------------------------------------------------------------
    /// Live machines in the order they woke.
    static std::vector<StateMachine*> all();
    /// First live machine with this name, or null.
    static StateMachine* find(std::string_view machineName);

    void awake() override;
    void onDestroy() override;
    void remapReferences(const CloneMap& map) override;

private:
    bool changeTo(Node* target);
    void unregister();
    static std::string labelOf(const Node* state);

    std::weak_ptr<Node> current_;
    std::weak_ptr<Node> previous_;
    uint64_t changes_ = 0;  ///< bumped by every change, to notice one made from inside another
    bool registered_ = false;
};

}  // namespace ma
