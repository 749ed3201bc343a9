/*
 * Treats the children of the machine's node as screens and switches between them. Changes by name
 * or by index first find the child and then meet in changeTo(), which turns the siblings off and
 * the target on. The current state is held weakly, so a destroyed screen reads as none. Machines
 * enter a shared list in awake() and leave it in onDestroy(), and find() searches that list by
 * name.
 */
#include "screens/screen_machine.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/node.h"

namespace ma {

namespace {
std::vector<ScreenMachine*>& registry() {
    static std::vector<ScreenMachine*> machines;
    return machines;
}
}  // namespace

void ScreenMachine::awake() {
    registry().push_back(this);
    // A negative initialState starts with no state chosen. The machine is registered first, so
    // code run by the first state's activation can already find it.
    if (initialState >= 0) changeState(initialState);
}

void ScreenMachine::onDestroy() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::string& ScreenMachine::machineName() const {
    return name.empty() && node() ? node()->name : name;
}

// Siblings go off before the target goes on, so their disabling runs first. Asking for the current
// state again counts as success and does nothing, unless allowReentry is set: then it is switched
// off and on to start afresh.
bool ScreenMachine::changeTo(Node* target) {
    Node* cur = currentState();
    if (cur == target && !allowReentry) return true;
    for (auto& c : node()->children())
        if (c.get() != target) c->setActive(false);
    if (cur == target) target->setActive(false);
    // Noted before activation, so code run by it already sees the new current state.
    current_ = target->weak_from_this();
    target->setActive(true);
    return true;
}

bool ScreenMachine::changeState(std::string_view stateName) {
    if (!node()) return false;
    // The first child with the name wins; a later duplicate can be reached only by index.
    for (auto& c : node()->children())
        if (c->name == stateName) return changeTo(c.get());
    log::debug("Screen machine " + machineName() + " has no state named " +
               std::string(stateName) + "; nothing changed");
    return false;
}

bool ScreenMachine::changeState(int index) {
    if (!node() || index < 0 || static_cast<size_t>(index) >= node()->childCount()) {
        log::debug("Screen machine " + machineName() + " has no state at index " +
                   std::to_string(index) + "; nothing changed");
        return false;
    }
    return changeTo(node()->child(static_cast<size_t>(index)).get());
}

// Looks at the direct parent only, so a node deeper inside a screen finds no machine.
ScreenMachine* ScreenMachine::of(const Node* state) {
    if (!state || !state->parent()) return nullptr;
    return state->parent()->getBehaviour<ScreenMachine>().get();
}

bool ScreenMachine::changeFromState(const Node* state, std::string_view stateName) {
    if (auto* m = of(state)) return m->changeState(stateName);
    log::error("A state asked for a change but belongs to no screen machine");
    return false;
}

bool ScreenMachine::changeFromState(const Node* state, int index) {
    if (auto* m = of(state)) return m->changeState(index);
    log::error("A state asked for a change but belongs to no screen machine");
    return false;
}

Node* ScreenMachine::currentState() const {
    auto c = current_.lock();
    return c && !c->destroyed() ? c.get() : nullptr;
}

int ScreenMachine::currentIndex() const {
    Node* c = currentState();
    return c ? c->siblingIndex() : -1;
}

std::string ScreenMachine::currentStateName() const {
    Node* c = currentState();
    if (!c) return "";
    // An unnamed state is reported by its position, such as "2" for the third child.
    return c->name.empty() ? std::to_string(c->siblingIndex()) : c->name;
}

size_t ScreenMachine::stateCount() const { return node() ? node()->childCount() : 0; }

// Returns a copy, so machines coming or going don't disturb a caller's loop.
std::vector<ScreenMachine*> ScreenMachine::all() { return registry(); }

ScreenMachine* ScreenMachine::find(std::string_view machineName) {
    for (auto* m : registry())
        if (m->machineName() == machineName) return m;
    return nullptr;
}

}  // namespace ma
