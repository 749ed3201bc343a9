#include "core/game_info.h"
