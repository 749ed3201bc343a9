#pragma once
// Services that live once per run and outlast scene loads. Building a scene again makes a
// second copy of such a behaviour; that copy removes its node so the first keeps its state
// (subscribers, loaded adverts, fetched configuration).
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/world.h"

namespace ma {

// Call from awake(). Returns false for a second copy, whose node is then being destroyed.
template <class T>
bool claimSoleInstance(T*& instance, T& self) {
    if (instance && instance != &self) {
        self.node()->destroy();
        return false;
    }
    instance = &self;
    self.world()->keepAcrossScenes(self.node()->shared_from_this());
    return true;
}

// Call from onDestroy().
template <class T>
void releaseSoleInstance(T*& instance, T& self) {
    if (instance == &self) instance = nullptr;
}

}  // namespace ma
