#pragma once
// Controllers and services the game has one of, reached through the running engine's game
// context. A component that is the one registers itself there when it starts being it and
// leaves when it is destroyed; the static field the game's code names it by (`Intance`,
// `instance`) is kept in step as an alias.
//
// Services that live once per run outlast scene loads. Building a scene again makes a second
// copy of such a behaviour; that copy removes its node so the first keeps its state
// (subscribers, loaded adverts, fetched configuration).
#include "engine/behaviour.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/world.h"

namespace ma {

/// The running game's T, or nullptr (also when no engine runs).
template <class T>
T* runningInstance() {
    return Engine::exists() ? gameContext().find<T>() : nullptr;
}

/// Makes `self` the running game's T.
template <class T>
void becomeInstance(T*& alias, T& self) {
    alias = &self;
    gameContext().set<T>(&self);
}

/// Undoes becomeInstance if `self` is still the one (call from onDestroy()).
template <class T>
void leaveInstance(T*& alias, T& self) {
    if (alias == &self) alias = nullptr;
    if (Engine::exists()) gameContext().release<T>(&self);
}

// Call from awake(). Returns false for a second copy, whose node is then being destroyed.
template <class T>
bool claimSoleInstance(T*& instance, T& self) {
    T* running = runningInstance<T>();
    if (running && running != &self) {
        self.node()->destroy();
        return false;
    }
    becomeInstance(instance, self);
    self.world()->keepAcrossScenes(self.node()->shared_from_this());
    return true;
}

// Call from onDestroy().
template <class T>
void releaseSoleInstance(T*& instance, T& self) {
    leaveInstance(instance, self);
}

}  // namespace ma
