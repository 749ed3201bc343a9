#pragma once
// The screens address their machines by this name; it is the engine's screen state machine.
#include "engine/state_machine.h"

namespace ma {
using ScreenMachine = StateMachine;
}  // namespace ma
