/*
 * Carries out the PVP battle requests on the running GameController. The controller pointer is
 * looked up again on each call, so the one shared object from gameBattle() stays usable while
 * scenes come and go: without a controller, counts and powers are 0, lists are empty and commands
 * do nothing.
 */
#include "pvp/pvp_battle.h"

#include "battle/character.h"
#include "battle/game_controller.h"
#include "engine/node.h"

namespace ma {

namespace {

// Destroys each unit's node before the list lets go of its entries; null entries and units without
// a node are passed over.
void destroyUnits(CharacterList& list) {
    for (const auto& c : list)
        if (c && c->node()) c->node()->destroy();
    list.clear();
}

void destroyHero(std::shared_ptr<Character>& h) {
    if (h && h->node()) h->node()->destroy();
    h = nullptr;
}

class GameControllerBattle : public IPvpBattle {
public:
    int UnitKindCount() const override {
        auto* g = GameController::Intance;
        return g ? static_cast<int>(g->ListMonster.size()) : 0;
    }
    int GenPowerOfOpponent(int id) const override {
        auto* g = GameController::Intance;
        return g ? g->GenPowerOfOpponent(id) : 0;
    }
    std::vector<int> PlayerUnitKinds() const override {
        std::vector<int> kinds;
        if (auto* g = GameController::Intance)
            for (const auto& c : g->listChar)
                if (c) kinds.push_back(c->ID);
        return kinds;
    }
    int PowerOfPlayer() const override {
        auto* g = GameController::Intance;
        return g ? g->PowerOfPlayer(g->listChar) : 0;
    }
    void GenEnemyOpponent(int id, int pos) override {
        if (auto* g = GameController::Intance) g->GenEnemyOpponent(id, pos);
    }
    void ClearEnemyUnits() override {
        if (auto* g = GameController::Intance) {
            // The enemy health is a running sum that spawning adds to, so the next army must start
            // from 0.
            g->enemyHPPVP = 0;
            destroyUnits(g->listEnemy);
        }
    }
    void DestroyEnemyHero() override {
        if (auto* g = GameController::Intance) destroyHero(g->heroEnemy);
    }
    void ClearAllyUnits() override {
        if (auto* g = GameController::Intance) destroyUnits(g->listChar);
    }
    void DestroyHero() override {
        if (auto* g = GameController::Intance) destroyHero(g->hero);
    }
    void OnCreateHero() override {
        if (auto* g = GameController::Intance) g->OnCreateHero();
    }
};

}  // namespace

IPvpBattle& gameBattle() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static GameControllerBattle battle;
    return battle;
}

}  // namespace ma
