#pragma once
// Stand-in for the engine's screen state machine until it is in main: the direct children of
// the machine's node are the states, one active at a time, changed by name or child index.
// It keeps the engine machine's names so the swap is `using ScreenMachine = StateMachine;`.
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"

namespace ma {

class ScreenMachine : public CloneableBehaviour<ScreenMachine> {
public:
    ScreenMachine() = default;
    explicit ScreenMachine(std::string machineName, int initial = -1, bool reentry = false)
        : name(std::move(machineName)), initialState(initial), allowReentry(reentry) {}

    std::string name;
    int initialState = -1;
    bool allowReentry = false;

    bool changeState(std::string_view stateName);
    bool changeState(int index);
    /// The machine a state node belongs to (the behaviour on its parent), or null.
    static ScreenMachine* of(const Node* state);
    static bool changeFromState(const Node* state, std::string_view stateName);
    static bool changeFromState(const Node* state, int index);

    const std::string& machineName() const;
    Node* currentState() const;
    int currentIndex() const;
    std::string currentStateName() const;
    size_t stateCount() const;

    /// Live machines in the order they woke (the driver's snapshot lists them).
    static std::vector<ScreenMachine*> all();
    static ScreenMachine* find(std::string_view machineName);

    void awake() override;
    void onDestroy() override;

private:
    bool changeTo(Node* target);
    std::weak_ptr<Node> current_;
};

}  // namespace ma
