#include "engine/tween.h"

namespace ma {

void TweenManager::step(float) {}

}  // namespace ma
