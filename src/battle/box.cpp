#include "battle/box.h"

#include "battle/character.h"

namespace ma {

bool Box::IsFree() const {
    return !Live(CharTarget);
}

void Box::SetHighlight(bool on) {
    if (highlight) highlight->setActive(on);
}

void Box::onDestroy() {
    // The unit points back at its cell: a removed board lets go of its units.
    CharTarget = nullptr;
}

void Box::remapReferences(const CloneMap& map) {
    highlight = map.map(highlight);
    EffectMerge = map.mapBehaviour(EffectMerge);
    EffectSpawn = map.mapBehaviour(EffectSpawn);
    CharTarget = nullptr;
}

}  // namespace ma
