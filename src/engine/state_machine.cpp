/*
 * Shows one child of a node at a time and treats that child as the current state. Both
 * changeState() overloads find a child and hand it to changeTo(), which hides the others and then
 * shows the target. Hooks that run during those steps may ask for another state, and the change
 * counter tells the outer call that a newer one has taken over. Machines join a process-wide list
 * when they wake and leave it when destroyed; find() and all() read that list.
 */
#include "engine/state_machine.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/node.h"

namespace ma {

namespace {

// The pointers own nothing, so a machine has to leave the list before its memory goes.
std::vector<StateMachine*>& registry() {
    static std::vector<StateMachine*> machines;
    return machines;
}

}  // namespace

StateMachine::StateMachine(std::string machineName, int initial, bool reentry)
    : name(std::move(machineName)), initialState(initial), allowReentry(reentry) {}

// A copy made from a template is a new machine: it registers when it wakes and remaps its
// states to the copied children.
StateMachine::StateMachine(const StateMachine& other)
    : CloneableBehaviour<StateMachine>(other),
      name(other.name),
      initialState(other.initialState),
      allowReentry(other.allowReentry),
      onStateChanged(other.onStateChanged),
      current_(other.current_),
      previous_(other.previous_) {}

StateMachine::~StateMachine() {
    unregister();
}

// Reached from both onDestroy() and the destructor; the flag turns the second call into a no-op.
void StateMachine::unregister() {
    if (!registered_) return;
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    registered_ = false;
}

void StateMachine::awake() {
    if (!registered_) {
        registry().push_back(this);
        registered_ = true;
    }
    // A machine inside a hidden screen wakes only when that screen first shows, often after
    // the screen's own onEnable has already picked a state; that choice stands.
    if (initialState >= 0 && changes_ == 0) changeState(initialState);
}

void StateMachine::onDestroy() {
    unregister();
}

// Until this runs, the copied pointers refer to the template's children, which currentState()
// turns down because their parent is another node.
void StateMachine::remapReferences(const CloneMap& map) {
    current_ = map.map(current_.lock());
    previous_ = map.map(previous_.lock());
}

const std::string& StateMachine::machineName() const {
    // Static because the function returns a reference.
    static const std::string unnamed = "(unnamed machine)";
    if (!name.empty()) return name;
    return node() ? node()->name : unnamed;
}

// The first child with the name wins; a later one of the same name can be reached only by index.
bool StateMachine::changeState(std::string_view stateName) {
    Node* owner = node();
    if (owner) {
        for (const auto& c : owner->children())
            if (c->name == stateName) return changeTo(c.get());
    }
    log::error("State machine " + machineName() + " has no state named \"" +
               std::string(stateName) + "\"; the state stays " +
               (currentState() ? labelOf(currentState()) : "none") + ".");
    return false;
}

bool StateMachine::changeState(int index) {
    Node* owner = node();
    size_t count = owner ? owner->childCount() : 0;
    // Without a node the count is 0, so any index fails here and `owner` is not dereferenced
    // below.
    if (index < 0 || static_cast<size_t>(index) >= count) {
        log::error("State machine " + machineName() + " has no state at index " +
                   std::to_string(index) + " (it has " + std::to_string(count) +
                   "); the state stays " + (currentState() ? labelOf(currentState()) : "none") +
                   ".");
        return false;
    }
    return changeTo(owner->child(static_cast<size_t>(index)).get());
}

bool StateMachine::changeTo(Node* target) {
    Node* owner = node();
    Node* current = currentState();
    // A current state that has been hidden does not match here and takes the full path below,
    // which shows it again.
    if (target == current && target->activeSelf()) {
        if (!allowReentry) return true;
        uint64_t mine = ++changes_;
        // Reentry switches the node off and on again, unless hiding it led to another change. The
        // previous state stays as it was and onStateChanged is not called.
        target->setActive(false);
        if (changes_ == mine) target->setActive(true);
        return true;
    }
    // If this change takes number 1 and a hook starts another, the counter becomes 2; this call
    // then sees 2 instead of 1 and stops, leaving the newer state in place.
    uint64_t mine = ++changes_;
    if (current != target) previous_ = current_;
    // Set before any node is hidden or shown, so a hook that asks for the current state already
    // gets the target.
    current_ = target->weak_from_this();
    // Hide the others before showing the target, so a screen that starts work when it shows
    // never sees the one it replaces still active.
    auto states = owner->children();
    for (const auto& s : states) {
        if (s.get() == target || !s->activeSelf()) continue;
        s->setActive(false);
        if (changes_ != mine) return true;  // a hook asked for another state; it has taken over
    }
    target->setActive(true);
    // A change that was overtaken stays silent; the listener hears from the one that finished.
    if (changes_ == mine && onStateChanged) {
        // Called through a copy, so the listener may replace onStateChanged while it runs.
        auto listener = onStateChanged;
        listener(previousState(), currentState());
    }
    return true;
}

// A node counts as a state only while it is alive and still a direct child; one moved to another
// parent reads as no state.
Node* StateMachine::currentState() const {
    auto n = current_.lock();
    if (!n || n->destroyed() || !node() || n->parent() != node()) return nullptr;
    return n.get();
}

Node* StateMachine::previousState() const {
    auto n = previous_.lock();
    if (!n || n->destroyed() || !node() || n->parent() != node()) return nullptr;
    return n.get();
}

int StateMachine::currentIndex() const {
    Node* c = currentState();
    return c ? c->siblingIndex() : -1;
}

// An unnamed state is labelled by its position, so the third child becomes "2".
std::string StateMachine::labelOf(const Node* state) {
    if (!state) return "";
    return state->name.empty() ? std::to_string(state->siblingIndex()) : state->name;
}

std::string StateMachine::currentStateName() const {
    return labelOf(currentState());
}

std::string StateMachine::previousStateName() const {
    return labelOf(previousState());
}

size_t StateMachine::stateCount() const {
    return node() ? node()->childCount() : 0;
}

// Only the direct parent is asked, so a node deeper inside a state does not find the machine.
StateMachine* StateMachine::of(const Node* state) {
    if (!state || !state->parent()) return nullptr;
    return state->parent()->getBehaviour<StateMachine>().get();
}

bool StateMachine::changeFromState(const Node* state, std::string_view stateName) {
    if (StateMachine* m = of(state)) return m->changeState(stateName);
    log::error("Cannot change to state \"" + std::string(stateName) +
               "\": " + (state ? state->name : std::string("a missing node")) +
               " is not a state of a state machine.");
    return false;
}

bool StateMachine::changeFromState(const Node* state, int index) {
    if (StateMachine* m = of(state)) return m->changeState(index);
    log::error("Cannot change to state " + std::to_string(index) + ": " +
               (state ? state->name : std::string("a missing node")) +
               " is not a state of a state machine.");
    return false;
}

// Returns a copy in waking order, which later registrations do not alter; its pointers do not keep
// the machines alive.
std::vector<StateMachine*> StateMachine::all() {
    return registry();
}

// With equal names, the machine that woke first is returned.
StateMachine* StateMachine::find(std::string_view machineName) {
    for (StateMachine* m : registry())
        if (m->machineName() == machineName) return m;
    return nullptr;
}

}  // namespace ma
