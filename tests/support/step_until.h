#pragma once
// Steps a game a quarter second at a time until a condition holds.

namespace ma::testing_support {

/// Steps `game` by 0.25 s until `pred` holds; false when it still fails after `maxSeconds`.
template <class Game, class Pred>
bool stepUntil(Game& game, Pred pred, double maxSeconds = 10) {
    for (double t = 0; t < maxSeconds; t += 0.25) {
        if (pred()) return true;
        game.step(0.25);
    }
    return pred();
}

}  // namespace ma::testing_support
