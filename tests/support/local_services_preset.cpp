// Every engine a test makes starts with the local services in its game context, as the
// game's own assembly gives them, so a test of one module sees the same analytics sink and
// ad service the game would.
#include "composition/local_services.h"
#include "engine/game_context.h"

namespace ma {
namespace {

const bool kPresetInstalled = [] {
    GameContext::setPreset(&installLocalServices);
    return true;
}();

}  // namespace
}  // namespace ma
