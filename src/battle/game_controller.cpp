#include "battle/game_controller.h"

#include <algorithm>
#include <cmath>

#include "battle/hero_damage.h"
#include "battle/projectile.h"
#include "core/amounts.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

namespace {
std::string stageText() {
    return std::to_string(GameController::StageNumber());
}

}  // namespace

int GameController::StageNumber() {
    return StaticData::level + 1;
}

void GameController::awake() {
    becomeInstance(Intance, *this);
    MessageManager::Ensure();
    pauseSub_ = ma::appEvents().subscribePause([this](bool paused) { OnApplicationPause(paused); });
    quitSub_ = ma::appEvents().subscribeQuit([this] { OnApplicationQuit(); });
}

void GameController::onDestroy() {
    pauseSub_.reset();
    quitSub_.reset();
    leaveInstance(Intance, *this);
}

void GameController::start() {
    pvp().setPlayPVP(0);
    const auto setUps = stageSetUps_;
    screens().ChangeMainState("HomeState");
    // The equipped hero stands beside the army from the first stage on; the hero shop and the
    // PVP screens rebuild it when the choice changes.
    if (!hero) OnCreateHero();
    // Entering the home screen starts the stage; a home screen that was already showing (or
    // none) leaves it to us. Starting it twice would post its events and build it twice.
    if (stageSetUps_ == setUps) StartGameLevel();
}

void GameController::SendDataChange() {
    if (auto* bus = MessageManager::Instance())
        bus->SendMessage(Message(TeeMessageType::OnDataChange, {coin}));
}

void GameController::SendGameStart() {
    if (auto* bus = MessageManager::Instance())
        bus->SendMessage(Message(TeeMessageType::OnGameStart, {StageNumber()}));
}

// Level flow -------------------------------------------------------------------------------

void GameController::StartGameLevel() {
    ads().LoadInterstitial();
    // A reward already saved with the balance is added to `coin` by the stage set-up.
    coin = amounts::subtract(keys::Coin.get(), unpaidReward_);
    keys::Start.set(0);
    SendDataChange();
    SendGameStart();
    ResetLevel();
}

void GameController::BankStageCoins() {
    coin = amounts::add(coin, coinLevel);
    coinLevel = 0;
    unpaidReward_ = 0;
    SaveCoin();
}

void GameController::ResetLevel() {
    // Units a video bought are part of the board the stage is rebuilt from.
    PlaceUnitsBoughtForAd();
    // The balance and the board rebuilt unit by unit (each saving the board): one commit, so
    // a stop in between never leaves the save with only the first units of the board.
    StoreTransaction setUp(store());
    if (pvp().playPVP() == 0 && screens().MainState() != "HomeState") {
        // Back to the home screen, whose entry starts the stage (StartGameLevel, which reads
        // the balance and comes back here). The stage's coins go into the balance first so
        // that it reads them; the set-up, its events and its units then happen once.
        BankStageCoins();
        const auto setUps = stageSetUps_;
        screens().ChangeMainState("HomeState");
        if (stageSetUps_ != setUps) return;
    }
    ++stageSetUps_;
    if (pvp().playPVP() == 0) {
        dragon().Reset();
        analytics().LogEvent("Start", {{"stage", stageText()}});
        analytics().SetUserProperty("stage_user", stageText());
        tracking().TrackEvent("s" + stageText(), "start");
        hud().UpdateEnemyHP(1, 1);
        hud().UpdateYourHP(1, 1);
        BankStageCoins();
        SendGameStart();
        SendDataChange();
    }
    charHP = 0;
    enemyHP = 0;
    gameDone = false;
    isPause = false;
    CheckAction();
    CheckExtraCash();
    keys::Start.set(0);

    cancelInvoke("CheckResult");
    if (baseProjectile)
        for (const auto& p : baseProjectile->children()) p->destroy();
    if (Base)
        for (const auto& u : Base->children()) u->destroy();
    listEnemy.clear();
    listChar.clear();

    jsonReader.Read();

    int level = StaticData::level;
    if ((level == 0 && !keys::DoneLevel1.get()) || (level == 1 && !keys::DoneLevel2.get()))
        screens().ChangeSubState("Tutorial");
    else
        tutorial().ShowNormal();
    hud().CheckShowNewMap();
    if (StaticData::level + 1 < StaticData::maxLevel) ActiveMap();
    PvpIntroduction();
}

bool GameController::PvpIntroductionDue() const {
    return StaticData::level == StaticData::levelShowPVP && !keys::DoneLevel9.get() &&
           keys::isPvPTurnedOn.get() && countPVP == 0;
}

void GameController::PvpIntroduction() {
    if (!PvpIntroductionDue()) return;
    // Fight and the purchases wait for the guided match from the start.
    for (const auto& n : {startBtn, buyBtn1, buyBtn2})
        if (n) n->setActive(false);
    if (introWait_) stopRoutine(introWait_);
    introWait_ = startRoutine(ShowPvpIntroductionWhenClear());
}

Routine GameController::ShowPvpIntroductionWhenClear() {
    // The dim and the hand come after what the start of the stage opens (the welcome back
    // opens on the scene's first frame, after this set-up) and after the player has answered
    // it: two dims over one another would leave the player guessing which one to press.
    co_await nextFrame();
    if (hud().AnyPopupOpen()) {
        auto clear = waitUntil([] { return !hud().AnyPopupOpen(); });
        co_await std::move(clear);
    }
    introWait_ = 0;
    if (!PvpIntroductionDue()) co_return;
    if (blackScreenPVP) blackScreenPVP->setActive(true);
    if (!listMask.empty() && listMask[0]) listMask[0]->setActive(true);
    if (!listBtnMaks.empty() && listBtnMaks[0]) listBtnMaks[0]->setActive(true);
    if (hand) {
        if (pvpBtn) hand->position = pvpBtn->position;
        hand->setActive(true);
        if (handPulse_) stopRoutine(handPulse_);
        handPulse_ = startRoutine(PulseHand());
    }
}

Routine GameController::PulseHand() {
    while (hand) {
        for (auto [from, to] : {std::pair{1.f, 1.3f}, std::pair{1.3f, 1.f}}) {
            float t = 0;
            while (t < 0.5f) {
                co_await nextFrame();
                t += world()->deltaTime();
                float s = lerp(from, to, std::min(t / 0.5f, 1.f));
                if (hand) hand->scale = Vec3{s, s, 1};
            }
        }
    }
}

void GameController::StartGame() {
    // Units a video has just bought fight with the others, and are saved before the battle.
    PlaceUnitsBoughtForAd();
    if (pvp().playPVP() == 0) dragon().Reset();
    isPause = true;
    if (listChar.empty()) {
        // A PVP match started with an empty board is a PVP loss, settled by the PVP screens
        // rather than the stage's defeat popup (and never a draw that counts as a win).
        if (pvp().playPVP() == 1) {
            gameDone = true;
            pvp().setPlayPVP(3);
            screens().ChangeSubState("PVP");
        } else {
            GameLose();
        }
        return;
    }
    StopCheck();
    GetRatioHP();
    keys::Start.set(1);
    if (Base)
        for (const auto& n : Base->children())
            if (auto c = n->getBehaviour<Character>()) {
                c->capsuleEnabled = true;
                c->boxColliderEnabled = false;
            }
}

void GameController::UpdateListChar(const std::shared_ptr<Character>& Char, bool IsEnemy,
                                    bool IsMerge) {
    if (gameDone) return;
    auto& list = IsEnemy ? listEnemy : listChar;
    list.erase(std::remove(list.begin(), list.end(), Char), list.end());
    if (IsMerge || (!listEnemy.empty() && !listChar.empty())) return;
    if (Base)
        for (const auto& n : Base->children())
            if (auto c = n->getBehaviour<Character>()) c->Idle();
    invoke("CheckResult", 1.f, [this] { CheckResult(); });
}

void GameController::CheckResult() {
    bool E = listEnemy.empty();
    bool C = listChar.empty();
    int mode = pvp().playPVP();
    bool heroes = Live(hero) && Live(heroEnemy);
    auto idleDie = [](const std::shared_ptr<Character>& h) {
        h->listTarget = nullptr;
        h->Target = nullptr;
        if (h->anim) {
            h->anim->SetBool("IsAttack", false);
            h->anim->SetBool("IsIdle", true);
        }
    };
    if (!E && C) {
        if (mode == 1) {
            gameDone = true;
            pvp().setPlayPVP(3);
            screens().ChangeSubState("PVP");
            if (heroes) {
                idleDie(hero);
                hero->Dead();
                heroEnemy->Victory();
            }
        } else if (mode == 0) {
            GameLose();
        }
    } else if (E) {
        // The enemy is wiped out, alone or in the same second as the player's side: a draw
        // counts as a victory; only the opponent's hero ends differently.
        if (mode == 1) {
            gameDone = true;
            pvp().setPlayPVP(2);
            screens().ChangeSubState("PVP");
            if (heroes) {
                hero->Victory();
                idleDie(heroEnemy);
                if (C)
                    heroEnemy->Idle();
                else
                    heroEnemy->Dead();
            }
        } else if (mode == 0) {
            GameWin();
        }
    }
}

void GameController::GameWin() {
    if (gameDone) return;
    {
        // The reward the popup is about to show, the prices it changed, and the balance.
        StoreTransaction result(store());
        SettleVictoryReward();
        unpaidReward_ = coinLevel;
        SaveCoin();
    }
    // A damaged journal can then cost at most the stage being played.
    store().checkpoint();
    analytics().LogEvent("Victory", {{"stage", stageText()}});
    keys::Start.set(0);
    tracking().TrackEvent("s" + stageText(), "win");
    isLose = false;
    gameDone = true;
    hud().PlayEffectWin();
    for (const auto& c : listChar)
        if (!c->IsDead) c->Victory();
    after(2.f, [this] { hud().GameWinEvent(coinLevel, xCoin); });
}

void GameController::GameLose() {
    if (gameDone) return;
    {
        StoreTransaction result(store());
        keys::Start.set(0);
        SettleDefeatReward();
        unpaidReward_ = coinLevel;
        SaveCoin();
    }
    store().checkpoint();
    analytics().LogEvent("Defeated", {{"stage", stageText()}});
    tracking().TrackEvent("s" + stageText(), "lose");
    hud().GameLoseEvent(coinLevel);
    isLose = true;
    gameDone = true;
}

// Units ------------------------------------------------------------------------------------

std::shared_ptr<Character> GameController::SpawnFromTemplate(const Node::Ptr& tmpl,
                                                             const Node::Ptr& parent,
                                                             Vec3 position) {
    if (!tmpl || !parent) return nullptr;
    auto n = tmpl->clone();
    parent->addChild(n);
    n->setWorldPosition(position);
    return n->getBehaviour<Character>();
}

std::shared_ptr<Character> GameController::OnCreateChar(int ID, const std::shared_ptr<Box>& box,
                                                        bool IsEnemy, bool IsMerge) {
    if (!box || ID < 0 || ID >= static_cast<int>(ListMonster.size()) ||
        !ListMonster[static_cast<size_t>(ID)]) {
        log::warning("GameController: no unit template " + std::to_string(ID) +
                     " or no cell; nothing created.");
        return nullptr;
    }
    auto c =
        SpawnFromTemplate(ListMonster[static_cast<size_t>(ID)], Base, box->node()->worldPosition());
    if (!c) return nullptr;
    if (IsEnemy) c->node()->scale.z = -c->node()->scale.z;
    c->SetID(ID, box, IsEnemy, IsEnemy ? &listChar : &listEnemy, baseProjectile, &listChar);
    box->CharTarget = c;
    if (auto fx = IsMerge ? box->EffectMerge : box->EffectSpawn) fx->play();
    if (IsEnemy) {
        listEnemy.push_back(c);
        return c;
    }
    charHP += static_cast<float>(c->MaxHP);
    std::string unlock = keys::CharUnlock.get();
    if (unlock.find(c->IdStr) == std::string::npos) {
        if (ID != 0 && ID != StaticData::maxMelee + 1) {
            hud().ShowNewChar(ID);
            audio().PlayAudio(AudioType::UnlockChar, 0.3f);
        }
        keys::CharUnlock.set(unlock + c->IdStr);
    }
    listChar.push_back(c);
    if (StaticData::level > 1) {
        SaveData();
        CheckFullBox();
    }
    return c;
}

void GameController::GenEnemy(int ID, int pos) {
    auto box = tableControl ? tableControl->GetBoxWithID(pos, true) : nullptr;
    if (OnCreateChar(ID, box, true, false))
        enemyHP += static_cast<float>(
            ListMonster[static_cast<size_t>(ID)]->getBehaviour<Character>()->MaxHP);
}

void GameController::GenEnemyOpponent(int ID, int pos) {
    auto box = tableControl ? tableControl->GetBoxWithID(pos, true) : nullptr;
    if (OnCreateChar(ID, box, true, false))
        enemyHPPVP += static_cast<float>(
            ListMonster[static_cast<size_t>(ID)]->getBehaviour<Character>()->MaxHP);
}

void GameController::GenChar(int ID, int pos) {
    auto box = tableControl ? tableControl->GetBoxWithID(pos, false) : nullptr;
    OnCreateChar(ID, box, false, false);
}

std::shared_ptr<Character> GameController::GenBoss(int ID, int pos) {
    auto box = tableControl ? tableControl->GetBoxWithID(pos, true) : nullptr;
    if (!box || ID < 0 || ID >= static_cast<int>(ListMonster.size())) {
        log::warning("GameController: the boss has no template or cell; no boss this stage.");
        return nullptr;
    }
    auto c =
        SpawnFromTemplate(ListMonster[static_cast<size_t>(ID)], Base, box->node()->worldPosition());
    if (!c) return nullptr;
    auto& s = c->node()->scale;
    s = Vec3{s.x * 1.5f, s.y * 1.5f, s.z * -1.5f};
    c->SetID(ID, box, true, &listChar, baseProjectile, &listChar);
    box->CharTarget = c;
    listEnemy.push_back(c);
    return c;
}

void GameController::OnClickBuyEnemy(int ID) {
    if (!tableControl) return;
    if (auto box = tableControl->GetBox(true)) OnCreateChar(ID, box, true, false);
}

void GameController::OnCreateHero() {
    if (Live(hero)) hero->node()->destroy();
    hero = nullptr;
    if (listHero.empty() || listBoxHero.empty() || !listBoxHero[0]) return;
    int k = keys::HeroUse.get();
    if (k < 0 || k >= static_cast<int>(listHero.size())) {
        log::warning("GameController: equipped hero " + std::to_string(k) +
                     " is unknown; hero 0 stands in.");
        k = 0;
    }
    auto stand = listBoxHero[0];
    hero = SpawnFromTemplate(listHero[static_cast<size_t>(k)], heroBase,
                             stand->node()->worldPosition());
    if (!hero) return;
    if (stand->EffectSpawn) stand->EffectSpawn->play();
    hero->SetID(k, stand, false, &listEnemy, baseProjectile, &listChar);
    hero->IsEnemy = false;
    // High hero levels outgrow the integer: the damage is held at its largest value.
    hero->Dame = HeroDame(keys::HeroUpgradeAttack.get(), keys::LevelHero.get());
}

void GameController::OnCreateHeroEnemy() {
    if (Live(heroEnemy)) heroEnemy->node()->destroy();
    heroEnemy = nullptr;
    if (listBoxHero.size() < 2 || !listBoxHero[1]) return;
    float r = ma::random().range(0.f, 1.f);
    for (size_t i = 0; i < listHero.size(); ++i) {
        auto t = listHero[i]->getBehaviour<Character>();
        if (!t || t->percentage.size() < 2 || !(t->percentage[0] <= r && r < t->percentage[1]))
            continue;
        auto stand = listBoxHero[1];
        heroEnemy = SpawnFromTemplate(listHero[i], heroBase, stand->node()->worldPosition());
        if (!heroEnemy) return;
        heroEnemy->node()->rotation.y -= 180.f;
        if (stand->EffectSpawn) stand->EffectSpawn->play();
        heroEnemy->SetID(static_cast<int>(i), stand, false, &listChar, baseProjectile, &listEnemy);
        heroEnemy->IsEnemy = true;
        heroEnemy->Dame = HeroDame(2.3f, keys::LevelHero.get());
        return;
    }
}

void GameController::MergeUnits(const std::shared_ptr<Character>& dragged,
                                const std::shared_ptr<Character>& other,
                                const std::shared_ptr<Box>& box) {
    // The board, the unlock list and an owed unit placed on the freed cell: one commit.
    StoreTransaction merge(store());
    int newID = dragged->ID + 1;
    UpdateListChar(dragged, false, true);
    UpdateListChar(other, false, true);
    if (other->BoxTarget && other->BoxTarget->CharTarget == other)
        other->BoxTarget->CharTarget = nullptr;
    other->node()->destroy();
    OnCreateChar(newID, box, false, true);
    dragged->node()->destroy();
    CheckMerge();
}

void GameController::CheckMerge() {
    if (StaticData::level <= 1 || !tableControl) return;
    int pending = keys::CreateFull.get();
    if (pending != -1) {
        if (pending < 0 || pending >= static_cast<int>(ListMonster.size())) {
            log::warning("GameController: the owed unit " + std::to_string(pending) +
                         " is unknown; forgotten.");
            keys::CreateFull.set(-1);
        } else if (auto box = tableControl->GetBox(false)) {
            keys::CreateFull.set(-1);
            OnCreateChar(pending, box, false, false);
        }
    }
    CheckFullBox();
}

void GameController::CheckFullBox() {
    if (tableControl && tableControl->GetBox(false))
        hud().ActiveBuy();
    else
        hud().DeActiveBuy();
}

void GameController::SaveData() {
    if (boardSaveHolds_ > 0) {
        boardSaveOwed_ = true;
        return;
    }
    generateJSON.SaveData("DataYourChar");
}

GameController::BoardSaveBatch::~BoardSaveBatch() {
    if (--gc_.boardSaveHolds_ > 0 || !gc_.boardSaveOwed_) return;
    gc_.boardSaveOwed_ = false;
    gc_.SaveData();
}

// Health and power -------------------------------------------------------------------------

void GameController::UpdateEnemyHP() {
    float sum = 0;
    for (const auto& c : listEnemy) sum += static_cast<float>(c->HP);
    hud().UpdateEnemyHP(sum, enemyHP);
}

void GameController::UpdateCharHP() {
    float sum = 0;
    for (const auto& c : listChar) sum += static_cast<float>(c->HP);
    hud().UpdateYourHP(sum, charHP);
}

int GameController::PoweOfCharacter(const Character& c) const {
    const int64_t p = int64_t{c.MaxHP} + 4 * int64_t{c.Dame};
    return static_cast<int>(std::clamp<int64_t>(p, 0, INT32_MAX));
}

int GameController::PowerOfPlayer(const CharacterList& list) const {
    int64_t sum = 0;
    for (const auto& c : list) sum = std::min<int64_t>(sum + PoweOfCharacter(*c), INT32_MAX);
    return static_cast<int>(sum);
}

int GameController::GenPowerOfOpponent(int ID) const {
    if (ID < 0 || ID >= static_cast<int>(ListMonster.size())) return 0;
    auto c = ListMonster[static_cast<size_t>(ID)]->getBehaviour<Character>();
    return c ? PoweOfCharacter(*c) : 0;
}

// Other ------------------------------------------------------------------------------------

void GameController::ActiveMap() {
    size_t index = static_cast<size_t>(StaticData::level / 10);
    for (size_t i = 0; i < listMap.size(); ++i)
        if (listMap[i]) listMap[i]->setActive(i == index);
    if (tableControl && tableControl->battlearena)
        tableControl->battlearena->sprite = "scenery:" + std::to_string(StaticData::level / 10);
}

void GameController::CheckAction() {
    StopCheck();
    float delay = coin >= GetPrice(0) && coin >= GetPrice(1) ? 5.f : 10.f;
    invoke("Check", delay, [this] { Check(); });
}

void GameController::StopCheck() {
    cancelInvoke("Check");
    hud().ButtonNormal();
}

void GameController::Check() {
    hud().ButtonScale();
}

void GameController::CheckInternet(std::function<void()> action) {
    auto& gate = gameContext().get<InternetGate>();
    if (keys::CheckInternet.get() == 0 && gate.check) {
        gate.check(std::move(action));
        return;
    }
    if (action) action();
}

void GameController::ClearData() {
    unitsOwed_.reset();
    ma::store().deleteAll();
    pvp().ClearData();
    if (World* w = world()) w->loadScene("LoadScene");
}

void GameController::OnApplicationPause(bool paused) {
    if (!paused) return;
    // A phone may end a paused app: what a video bought is placed and saved now.
    PlaceUnitsBoughtForAd();
    pvp().SaveData();
    keys::IsFirstLogin.set(false);
}

void GameController::OnApplicationQuit() {
    PlaceUnitsBoughtForAd();
    tracking().TrackEvent("s" + stageText(), "quit");
    StoreTransaction quit(store());
    pvp().SaveData();
    keys::IsFirstLogin.set(false);
    if (StaticData::level == StaticData::levelShowPVP && !keys::DoneLevel9.get() &&
        keys::isPvPTurnedOn.get()) {
        keys::DoneLevel9.set(true);
        for (const auto& n : {startBtn, buyBtn1, buyBtn2})
            if (n) n->setActive(true);
        if (blackScreenPVP) blackScreenPVP->setActive(false);
    }
}

}  // namespace ma
