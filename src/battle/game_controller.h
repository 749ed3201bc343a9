#pragma once
// The battle controller: sets each stage up, creates every unit, keeps the two lists of living
// units, starts, watches and decides the battle, saves the board, and runs the coin economy
// (prices, purchases, coins per damage, stage rewards).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_hooks.h"
#include "battle/box.h"
#include "battle/character.h"
#include "battle/json_reader.h"
#include "battle/table_control.h"
#include "engine/app_events.h"
#include "engine/node.h"

namespace ma {

class GameController : public Behaviour {
public:
    static inline GameController* Intance = nullptr;

    /// Unit templates by List_ID index (nodes outside the world, each with a Character).
    std::vector<Node::Ptr> ListMonster;
    Node::Ptr Base;
    CharacterList listChar;
    CharacterList listEnemy;
    /// Hero templates by hero id.
    std::vector<Node::Ptr> listHero;
    std::shared_ptr<Character> hero;
    std::shared_ptr<Character> heroEnemy;
    /// Element 0 the player's hero stand, element 1 the opponent's.
    std::vector<std::shared_ptr<Box>> listBoxHero;
    Node::Ptr baseProjectile;
    TableControl* tableControl = nullptr;

    double coin = 0;
    double coinLevel = 0;
    bool isLose = false;
    bool gameDone = false;
    bool isPause = false;

private:
    double ratioHP = 0;
    /// The settled stage reward (coinLevel) between the result and the next stage set-up:
    /// saved with the balance, not yet part of `coin`.
    double unpaidReward_ = 0;
    /// Stage set-ups so far: tells a caller that switched to the home screen whether the
    /// screen's entry has already set the stage up.
    unsigned long stageSetUps_ = 0;

public:
    float enemyHP = 0;
    float enemyHPPVP = 0;
    float charHP = 0;

private:
    std::vector<Node::Ptr> listMap;

public:
    Node::Ptr heroBase;
    /// Objects of the one-time PVP introduction (scene objects of the screens; may be unset).
    Node::Ptr pvpBtn, hand, blackScreenPVP, startBtn, buyBtn1, buyBtn2;
    std::vector<Node::Ptr> listMask, listBtnMaks;
    int countPVP = 0;
    bool shopIsOpen = false;

    JSONReader jsonReader;
    GenerateJSON generateJSON;
    /// The last victory paid the ten-fold reward.
    bool xCoin = false;

    void SetListMap(std::vector<Node::Ptr> maps) { listMap = std::move(maps); }
    const std::vector<Node::Ptr>& ListMap() const { return listMap; }
    double RatioHP() const { return ratioHP; }

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Level flow ----------------------------------------------------------------------------
    void StartGameLevel();
    void ResetLevel();
    void StartGame();
    void CheckResult();
    void GameWin();
    void GameLose();

    // Units ---------------------------------------------------------------------------------
    std::shared_ptr<Character> OnCreateChar(int ID, const std::shared_ptr<Box>& box, bool IsEnemy,
                                            bool IsMerge);
    void GenEnemy(int ID, int pos);
    std::shared_ptr<Character> GenBoss(int ID, int pos);
    void GenChar(int ID, int pos);
    void GenEnemyOpponent(int ID, int pos);
    void OnClickBuyEnemy(int ID);
    void OnCreateHero();
    void OnCreateHeroEnemy();
    void UpdateListChar(const std::shared_ptr<Character>& Char, bool IsEnemy, bool IsMerge);
    void CheckMerge();
    void CheckFullBox();
    /// Saves the board (at once, or when the open batch ends).
    void SaveData();
    /// Board saves asked for while one is open are made once, when the outermost ends: for a
    /// run of calls that only add units (a set-up placing the saved board), inside the one
    /// store commit they share, where only the last save could reach the file anyway. The
    /// text written is the one the last save would have written.
    class BoardSaveBatch {
    public:
        explicit BoardSaveBatch(GameController& gc) : gc_(gc) { ++gc_.boardSaveHolds_; }
        ~BoardSaveBatch();
        BoardSaveBatch(const BoardSaveBatch&) = delete;
        BoardSaveBatch& operator=(const BoardSaveBatch&) = delete;

    private:
        GameController& gc_;
    };

    // Health and power ----------------------------------------------------------------------
    void UpdateEnemyHP();
    void UpdateCharHP();
    int PoweOfCharacter(const Character& c) const;
    int PowerOfPlayer(const CharacterList& list) const;
    int GenPowerOfOpponent(int ID) const;

    // Other ---------------------------------------------------------------------------------
    void ActiveMap();
    void CheckAction();
    void StopCheck();
    void Check();
    void CheckInternet(std::function<void()> action);
    void ClearData();
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();

    // Prices and rewards --------------------------------------------------------------------
    void ClickBuyMelee(bool IsEnemy);
    void ClickBuyRange(bool IsEnemy);
    double GetPrice(int id) const;
    double CheckPrice(int id);
    float CheckRatioBuy(int id, int otherId, float realRatio, int timeBuy) const;
    void GetRatioHP();
    void UpdateCoin(double dame, Vec3 position);
    void AddCoinRewardAds(double ratio, bool lose);
    void AddCoin(double coinAdd);
    /// Saves the balance: `coin` plus a stage reward already shown as earned but not yet
    /// added (it is added to `coin` at the next stage set-up).
    void SaveCoin();
    void CheckExtraCash();
    /// The cheaper of the two unit prices.
    double CheaperPrice() const;
    /// Victory reward step (coinLevel and xCoin).
    void SettleVictoryReward();
    /// Defeat reward step.
    void SettleDefeatReward();

    /// The merge of two equal units into ID + 1 on `box` (drag and double tap).
    void MergeUnits(const std::shared_ptr<Character>& dragged,
                    const std::shared_ptr<Character>& other, const std::shared_ptr<Box>& box);

    /// Stage number as shown and reported (level + 1).
    static int StageNumber();

private:
    void Buy(int priceId, int unitID, bool IsEnemy);
    void BuyWithAd(int priceId, int unitID, bool IsEnemy, int timeBuy);
    /// Places the units a watched video bought and not yet placed, if any (at the end of
    /// their short delay, or earlier when the board is about to be used or the app may end).
    void PlaceUnitsBoughtForAd();
    void SendDataChange();
    void SendGameStart();
    /// Moves the stage's coins (and the settled reward kept beside them) into the balance
    /// and saves it.
    void BankStageCoins();
    /// The guided first match is owed on this stage and not yet begun.
    bool PvpIntroductionDue() const;
    void PvpIntroduction();
    Routine ShowPvpIntroductionWhenClear();
    Routine PulseHand();
    std::shared_ptr<Character> SpawnFromTemplate(const Node::Ptr& tmpl, const Node::Ptr& parent,
                                                 Vec3 position);
    RoutineId handPulse_ = 0;
    RoutineId introWait_ = 0;
    /// Units a watched video bought that are still on their way to the board.
    struct UnitsOwed {
        int priceId = 0, unitID = 0;
        bool IsEnemy = false;
        int timeBuy = 0;
    };
    std::optional<UnitsOwed> unitsOwed_;
    int boardSaveHolds_ = 0;
    bool boardSaveOwed_ = false;
    RoutineId unitsOwedTimer_ = 0;
    AppEvents::Subscription pauseSub_;
    AppEvents::Subscription quitSub_;
};

}  // namespace ma
