/*
 * Two adapters stand between the PVP screens and the controllers: one forwards rule questions and
 * match results to PVPController, the other forwards battle, board and scenery requests to
 * GameController and TableControl. Methods that need a controller look it up when called, and
 * return a default or do nothing if there is none. installPvpScreens points the adapters at the
 * current scene's dragon, builds the screens on them, registers the node paths, and then connects
 * the home screen and the battle controller to the result. The adapters sit in one static object
 * that every install reuses.
 */
#include "composition/pvp_screens_link.h"

#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/table_control.h"
#include "engine/node_paths.h"
#include "pvp/pvp_controller.h"
#include "pvp/screens/pvp_screens_build.h"
#include "shop/shop_screens.h"

namespace ma {

namespace {

// Looked up afresh at each use and may be null: the adapters are static and outlive a single
// scene, so a stored pointer could go stale.
GameController* controller() {
    return GameController::Intance;
}
PVPController* rulesController() {
    return PVPController::Intance;
}

PvpCardView cardOf(const DataPlayerFake& d) {
    return PvpCardView{d.id, d.namePlayer, d.country, d.cup};
}

/// The PVP controller as the screens use it.
class ControllerPvpRules : public PvpScreenRules {
public:
    // Without a controller the card is a default one, so a caller cannot tell that case from the
    // card's fields alone.
    PvpCardView Player() const override {
        auto* c = rulesController();
        if (!c) return {};
        const InforPlayer& p = c->player();
        return PvpCardView{p.id, p.namePlayer, p.country, p.cup};
    }
    int TierOf(int cup) const override { return RankIndex(PVPController::GetRank(cup)); }
    int MaxCupRank(int tier) const override { return PVPController::MaxCupRank(rankAt(tier)); }
    PvpTierView Tier(int tier) const override {
        const TypeRank type = rankAt(tier);
        // These starting values stand when there is no controller or it has no entry for the rank;
        // an entry replaces the cup limits and the gem reward, but never the tier index.
        PvpTierView view{RankIndex(type), RankMinCup(type), static_cast<int>(type), 0};
        if (auto* c = rulesController())
            if (const InforRank* info = c->GetRank(type)) {
                view.cupMin = info->cupRank.min;
                view.cupMax = info->cupRank.max;
                view.rewardGem = info->rewardGem;
            }
        return view;
    }
    std::optional<PvpCardView> Opponent() const override {
        auto* c = rulesController();
        const DataPlayerFake* o = c ? c->Opponent() : nullptr;
        if (!o) return std::nullopt;
        return cardOf(*o);
    }
    int ShownOpponentCup() const override {
        auto* c = rulesController();
        // The fallback here is 1, unlike the 0 of the other counts.
        return c ? c->ShownOpponentCup() : 1;
    }
    int powerPlayer() const override {
        auto* c = rulesController();
        return c ? c->powerPlayer : 0;
    }
    void SetPowerPlayer(int power) override {
        if (auto* c = rulesController()) c->powerPlayer = power;
    }
    int powerOpponent() const override {
        auto* c = rulesController();
        return c ? c->powerOpponent : 0;
    }
    bool isRewardRank() const override {
        auto* c = rulesController();
        return c && c->isRewardRank;
    }

    int Ticket() const override {
        auto* c = rulesController();
        return c ? c->ticket() : 0;
    }
    bool SpendTicket() override {
        auto* c = rulesController();
        return c && c->SpendTicket();
    }
    int RefillOnShow() override {
        auto* c = rulesController();
        return c ? c->RefillTicketsOnShow() : 0;
    }
    void ReloadTicketArrived() override {
        if (auto* c = rulesController()) c->TicketCountdownDone();
    }
    int timeReloadTicket() const override {
        auto* c = rulesController();
        return c ? c->saveLoadPVP.data.timeReloadTicket : kDefaultTimeReloadTicket;
    }
    std::string TicketTimeText(int seconds, bool leadingZero) const override {
        return PVPController::FormatTicketTime(seconds, leadingZero);
    }
    int CountWatchAds() const override { return PVPController::CountWatchAds(); }
    bool BuyTicketsByGem() override {
        auto* c = rulesController();
        return c && c->BuyTicketsWithGem();
    }
    bool GrantAdTicket() override {
        auto* c = rulesController();
        return c && c->BuyTicketWithAd();
    }

    void RestPlayScreen() override {
        if (auto* c = rulesController()) c->RestPlayScreen();
    }
    void ClearEnemy() override {
        if (auto* c = rulesController()) c->ClearEnemy();
    }
    void ClearOpponent() override {
        if (auto* c = rulesController()) c->ClearOpponent();
    }
    void StartMatch() override {
        auto* c = rulesController();
        if (!c) return;
        // The match is set up from the opponent's id, so an opponent must have been chosen before;
        // with none, the call does nothing.
        if (const DataPlayerFake* o = c->Opponent()) c->SetListPlayerFake(o->id);
    }
    void Rematch() override {
        if (auto* c = rulesController()) c->RetryLastOpponent();
    }

    int ApplyWin(bool playerUnitsAllFell) override {
        auto* c = rulesController();
        // The flag is turned round on the way: the screens report that all the player's units
        // fell, the controller takes the opposite. A win with every unit lost arrives as
        // ApplyWin(false).
        return c ? c->ApplyWin(!playerUnitsAllFell).cups : 0;
    }
    int ApplyLose() override {
        auto* c = rulesController();
        return c ? c->ApplyLose().cups : 0;
    }
    // An empty result means either that no rank was gained or that there is no controller;
    // otherwise it holds the index of the new rank, not the TypeRank value.
    std::optional<int> RankUpAfterWin() override {
        auto* c = rulesController();
        if (!c) return std::nullopt;
        if (auto tier = c->CheckRankUp()) return RankIndex(*tier);
        return std::nullopt;
    }
    int ClaimRankUp() override {
        auto* c = rulesController();
        return c ? c->ClaimRankUp() : 0;
    }
    int ClaimSeasonReward() override {
        auto* c = rulesController();
        return c ? c->ClaimSeasonReward() : 0;
    }

    // Turns the controller's leaderboard rows into screen rows, in the same order and number. The
    // player's row takes its card from the live player data, the others from the controller's list
    // of fake players.
    std::vector<PvpRankRow> ViewListRank() override {
        std::vector<PvpRankRow> rows;
        auto* c = rulesController();
        if (!c) return rows;
        for (const LeaderboardRow& r : c->ViewListRank()) {
            PvpRankRow row;
            row.place = r.place;
            row.isPlayer = r.isPlayer;
            if (r.isPlayer) {
                row.card = Player();
            } else if (r.dataIndex >= 0 && r.dataIndex < static_cast<int>(c->datas.size())) {
                // The index is checked against the list first; a row whose index is outside it is
                // still added, with a default card, so the places below do not shift.
                row.card = cardOf(c->datas[static_cast<size_t>(r.dataIndex)]);
            }
            rows.push_back(row);
        }
        return rows;
    }
    void Rename(int id, const std::string& name) override {
        if (auto* c = rulesController()) c->Rename(id, name);
    }

private:
    static TypeRank rankAt(int tier) {
        // Clamping comes before the cast, because a negative tier turned into size_t would become
        // a huge index. So -1 gives the first rank, and a tier past the end gives the last.
        return kAllRanks[static_cast<size_t>(std::clamp(tier, 0, kPvpTierCount - 1))];
    }
};

/// The battle controller and its board, as the PVP screens use them.
class ControllerPvpGame : public PvpScreenGame {
public:
    // Set again by each installPvpScreens; null when the scene has no dragon, and then ShowDragon
    // does nothing.
    Node::Ptr dragon;

    // With no battle controller there is nothing to probe with, so the action runs at once rather
    // than being lost. An empty action is skipped.
    void CheckInternet(std::function<void()> action) override {
        if (auto* g = controller())
            g->CheckInternet(std::move(action));
        else if (action)
            action();
    }
    bool IsPause() const override { return controller() && controller()->isPause; }
    void ClearBattlePause() override {
        // Lifts the pause only after the game is done; a pause during a running battle stays.
        if (auto* g = controller(); g && g->gameDone) g->isPause = false;
    }
    void ResetLevel() override {
        if (auto* g = controller()) g->ResetLevel();
    }
    void StartGameLevel() override {
        if (auto* g = controller()) g->StartGameLevel();
    }
    void StartGame() override {
        if (auto* g = controller()) g->StartGame();
    }
    void SaveBoard() override {
        if (auto* g = controller()) g->SaveData();
    }
    void OnCreateHero() override {
        if (auto* g = controller()) g->OnCreateHero();
    }
    void HeroIdle() override {
        auto* g = controller();
        // The hero may already be gone while the controller remains, so it is tested before any
        // use. The animator is optional: without one, Idle is still called.
        if (!g || !alive(g->hero)) return;
        if (g->hero->anim) {
            g->hero->anim->SetBool("IsAttack", false);
            g->hero->anim->SetBool("IsIdle", true);
        }
        g->hero->Idle();
    }
    int PowerOfPlayer() const override {
        auto* g = controller();
        return g ? g->PowerOfPlayer(g->listChar) : 0;
    }
    int PlayerUnitCount() const override {
        auto* g = controller();
        if (!g) return 0;
        int n = 0;
        // Both tests count: a unit can still exist while marked dead. Of three units, one of them
        // gone and one marked dead, the result is 1.
        for (const auto& c : g->listChar) n += alive(c) && !c->IsDead ? 1 : 0;
        return n;
    }
    float PlayerHPSum() const override {
        auto* g = controller();
        return g ? hpSum(g->listChar) : 0;
    }
    float EnemyHPSum() const override {
        auto* g = controller();
        return g ? hpSum(g->listEnemy) : 0;
    }
    float charHP() const override { return controller() ? controller()->charHP : 0; }
    float enemyHPPVP() const override { return controller() ? controller()->enemyHPPVP : 0; }
    void ShowBox() override {
        if (auto* t = TableControl::Intance) t->ShowBox();
    }
    void HideBox() override {
        if (auto* t = TableControl::Intance) t->HideBox();
    }
    void ShowPvpScenery(bool lobby) override {
        auto* t = TableControl::Intance;
        if (!t) return;
        // Each node is paired with its wanted state, so the lobby set and the battle set are
        // always opposite. With lobby true, battlearenaPVP and MapPVPInfor are shown while
        // battlearena and MapPVE are hidden; with false it is the reverse. Null nodes are skipped.
        for (const auto& [n, shown] :
             {std::pair{t->battlearena, !lobby}, std::pair{t->battlearenaPVP, lobby},
              std::pair{t->MapPVE, !lobby}, std::pair{t->MapPVPInfor, lobby}})
            if (n) n->setActive(shown);
    }
    // Swaps only the two maps and leaves both arenas as they are, unlike ShowPvpScenery(false).
    void ShowMapPVE() override {
        auto* t = TableControl::Intance;
        if (!t) return;
        if (t->MapPVE) t->MapPVE->setActive(true);
        if (t->MapPVPInfor) t->MapPVPInfor->setActive(false);
    }
    void ShowDragon(bool shown) override {
        if (dragon) dragon->setActive(shown);
    }
    int countPVP() const override { return controller() ? controller()->countPVP : 0; }
    void setCountPVP(int value) override {
        if (auto* g = controller()) g->countPVP = value;
    }
    // Both play-count methods go through pvp() instead of the battle controller, so they do not
    // depend on one being present.
    int playPVP() const override { return pvp().playPVP(); }
    void setPlayPVP(int value) override { pvp().setPlayPVP(value); }

private:
    // Adds up HP as float over the entries that are alive; gone entries are skipped and an empty
    // list gives 0. Units with 120 and 80 HP give 200.
    static float hpSum(const CharacterList& list) {
        float sum = 0;
        for (const auto& c : list)
            if (alive(c)) sum += static_cast<float>(c->HP);
        return sum;
    }
};

struct PvpLinks {
    ControllerPvpRules rules;
    ControllerPvpGame game;
};

PvpLinks& links() {
    // Built on the first call and kept until the program ends, so the references given to the
    // screens stay valid across scene changes.
    static PvpLinks l;
    return l;
}

}  // namespace

// homeState must be set before this call, with at least two entries in ButtonBuy when a battle
// controller exists; uiController is needed in that case too. None of these is tested here.
void installPvpScreens(World& world, GameScreens& screens) {
    auto& l = links();
    // Replaced before the build, so that a newly built scene does not go on switching the dragon
    // of the one before it.
    l.game.dragon = screens.dragon ? screens.dragon->node()->shared_from_this() : nullptr;
    PVPScreens pvp = BuildPVPScreens(world, screens, l.rules, l.game);
    for (auto& [path, node] : PVPScreensNodePaths(pvp)) NodePaths::add(path, node);
    // The lobby's change-hero button opens the hero shop over it.
    if (pvp.pvp) {
        pvp.pvp->links.changeHero = [] { OpenHeroShop(); };
        pvp.pvp->links.openGemShop = [] { OpenGemShop(); };
    }

    // The curtain is looked up when the home screen asks for it, not now, so it may appear or
    // vanish after the install. Without a curtain the action runs directly, which keeps the screen
    // change from stalling.
    screens.homeState->showCurtain = [](std::function<void()> action) {
        if (FindOpponent::instance)
            FindOpponent::instance->Show(std::move(action));
        else if (action)
            action();
    };
    screens.homeState->hideCurtain = [] {
        if (FindOpponent::instance) FindOpponent::instance->Hide();
    };

    // The guided first match: the battle controller opens it on the PVP stage.
    if (auto* g = controller()) {
        // These nodes are handed over only once, here, so the battle controller must already exist
        // when the screens are installed. One that appears later would not receive them.
        g->pvpBtn = screens.homeState->ButtonPvp;
        g->hand = pvp.hand;
        g->blackScreenPVP = pvp.blackScreenPVP;
        g->startBtn = screens.uiController->ButtonStart;
        g->buyBtn1 = screens.homeState->ButtonBuy[0];
        g->buyBtn2 = screens.homeState->ButtonBuy[1];
        g->listMask = pvp.listMask;
        g->listBtnMaks = pvp.listBtnMaks;
    }
}

}  // namespace ma
