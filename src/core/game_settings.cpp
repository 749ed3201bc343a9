/*
 * Keeps one settings object in a function-local static, built with its defaults on first use.
 */
#include "core/game_settings.h"

namespace ma {

namespace {
GameSettings& current() {
    static GameSettings s;
    return s;
}
}  // namespace

const GameSettings& gameSettings() {
    return current();
}
void setGameSettings(GameSettings settings) {
    current() = std::move(settings);
}

}  // namespace ma
