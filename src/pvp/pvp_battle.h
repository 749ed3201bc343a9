#pragma once
// What the PVP rules need from the battle: the unit kinds and their power, the player's
// board, spawning and clearing the two armies and the hero. The game's implementation works
// on the battle controller; tests give a board of their own.
#include <vector>

namespace ma {

class IPvpBattle {
public:
    virtual ~IPvpBattle() = default;
    /// Number of unit templates (unit kinds).
    virtual int UnitKindCount() const = 0;
    /// Power of unit kind `id`: maximum health + 4 × damage.
    virtual int GenPowerOfOpponent(int id) const = 0;
    /// Kinds of the player's board units, in the battle's list order.
    virtual std::vector<int> PlayerUnitKinds() const = 0;
    /// Sum of the powers of the player's board units.
    virtual int PowerOfPlayer() const = 0;
    /// Spawns an enemy unit of kind `id` on enemy box `pos`; adds to the PVP enemy health.
    virtual void GenEnemyOpponent(int id, int pos) = 0;
    /// Destroys every enemy unit, empties the list and sets the PVP enemy health to 0.
    virtual void ClearEnemyUnits() = 0;
    virtual void DestroyEnemyHero() = 0;
    /// Destroys every unit of the player and empties the list.
    virtual void ClearAllyUnits() = 0;
    virtual void DestroyHero() = 0;
    /// Recreates the player's hero.
    virtual void OnCreateHero() = 0;
};

/// The battle controller of the running game scene (does nothing while there is none).
IPvpBattle& gameBattle();

}  // namespace ma
