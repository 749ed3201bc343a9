/*
 * Turns game events and taps into bars, button pulses, damage numbers, popups and camera moves. A
 * battle result enters through GameWinEvent or GameLoseEvent, which hold it back while the
 * settings are open and otherwise pause the game and show the popup. The result popup's handlers
 * pass StartLeavingResult, wait, and end in FinishLeavingResult, which saves if needed and resets
 * the stage. leavingResult_ lets one tap through per result, and waitingResult_ keeps a postponed
 * one. OnClickNext, OnClickReplay and OnClickBack do their work at once, without that guard.
 */
#include "screens/ui_controller.h"

#include <algorithm>
#include <cmath>

#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "screens/bonus_coins.h"

namespace ma {

// --- CameraZoom -------------------------------------------------------------------------------

namespace {
// Position and rotation run as two tweens of equal length. Their getters read the live camera, so
// a move begins from its current pose and not from a fixed one.
void placeCamera(Vec3 pos, Vec3 euler, float seconds) {
    Camera* cam = &mainCamera();
    tweens().to([cam] { return cam->position; }, [cam](Vec3 v) { cam->position = v; }, pos,
                seconds);
    tweens().to([cam] { return cam->rotation; }, [cam](Vec3 v) { cam->rotation = v; }, euler,
                seconds);
}
}  // namespace

void CameraZoom::ZoomIn() {
    placeCamera(posIn, {52, 0, 0}, 1.5f);
}
void CameraZoom::ZoomOut() {
    placeCamera(posOut, {47.646f, 0, 0}, 1);
}
void CameraZoom::SetPosPVPInfor() {
    placeCamera(postPVPInfor, {51.613f, 0, 0}, 1);
}

// --- GamePlayState ----------------------------------------------------------------------------

void GamePlayState::onEnable() {
    // Tied to being enabled: the bus is handed a raw pointer, so onDisable has to remove the same
    // pair.
    MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnDataChange, this);
}

void GamePlayState::onDisable() {
    // The bus can be absent here, and then there is nothing to unsubscribe from.
    if (auto* bus = MessageManager::Instance())
        bus->RemoveSubcriber(TeeMessageType::OnDataChange, this);
}

void GamePlayState::Handle(const Message& message) {
    // Sent on every hit of a battle; the balance's text is only read by the eye.
    if (message.type == TeeMessageType::OnDataChange && textCoin && !nothingDrawn())
        textCoin->setText(CoinText(message.doubleAt(0)));
}

// --- UIController: bars and buy buttons ------------------------------------------------------

namespace {
void setFill(const Node::Ptr& bar, float current, float max) {
    if (!bar) return;
    // Written as a negated comparison so that a NaN maximum is caught too; max <= 0 would let it
    // through to the division.
    if (!(max > 0) || !std::isfinite(current)) {
        log::warning("Hit-point bar got a maximum that is not positive; shown empty");
        bar->fill = 0;
        return;
    }
    // 30 of 120 fills a quarter; 150 of 120 is held at 1 and a negative value at 0.
    bar->fill = std::clamp(current / max, 0.f, 1.f);
}
}  // namespace

void UIController::UpdateEnemyHP(float currentHP, float maxHP) {
    setFill(ImgEnemyHP, currentHP, maxHP);
}
void UIController::UpdateYourHP(float currentHP, float maxHP) {
    setFill(ImgYourHP, currentHP, maxHP);
}

void UIController::DeActiveBuy() {
    for (auto& b : ButtonBuy)
        if (b) b->setActive(false);
}

void UIController::ActiveBuy() {
    for (auto& b : ButtonBuy)
        if (b) b->setActive(true);
}

void UIController::ButtonNormal() {
    // The pulse must stop first, or it would go on writing over the scale set below.
    motion::stop(actionBtn);
    for (auto& b : ButtonBuy)
        if (b) b->scale = {1.5f, 1.5f, 1};
}

void UIController::ButtonScale() {
    // Returns the previously pulsing button to rest, so no more than one pulses after the prices
    // change.
    ButtonNormal();
    // A tie goes to button 1: prices 90 and 100 pick button 0, while 100 and 100 pick button 1.
    // CheaperPrice is documented with the same rule.
    const Node::Ptr& target = PriceOf(0) < PriceOf(1) ? ButtonBuy[0] : ButtonBuy[1];
    if (target) actionBtn = motion::pulse(target, {1.7f, 1.7f, 1}, {1.5f, 1.5f, 1}, 0.5f);
}

void UIController::ShowDame(double dame, const Node::Ptr& BaseGame, Vec3 pos) {
    // A number that flies up and fades out is there to be seen and nothing else.
    if (!TextDame || !BaseGame || nothingDrawn()) return;
    // Each number is a fresh clone, so several can fly at once and the template stays unchanged.
    auto n = BaseGame->addChild(TextDame->clone());
    n->setActive(true);
    n->setText(CoinText(dame));
    n->scale = {0, 0, 0};
    n->position = {pos.x, pos.y + 0.3f, pos.z};
    // Rise and grow, then shrink while drifting aside, then go.
    auto seq = tweens().sequence();
    seq->append(TweenPart::scale(n, 0.5f, 0.5f))
        ->join(TweenPart::moveY(n, n->position.y + 1.5f, 0.5f))
        ->append(TweenPart::scale(n, 0.f, 0.3f))
        ->join(TweenPart::move(n, {pos.x + 0.5f, -0.2f, pos.z}, 0.5f))
        ->appendCallback([weak = std::weak_ptr<Node>(n)] {
            // Held weakly, so the callback does nothing if the number is already gone, for example
            // with its parent.
            if (auto f = weak.lock()) f->destroy();
        })
        ->setOwner(n);
}

// --- UIController: popups ---------------------------------------------------------------------

void UIController::CheckShowNewMap() {
    // The stage number counted from 1. Level 10 gives 11, which opens map 1, and level 20 gives
    // 21, which opens map 2. The test for level >= 10 keeps out level 0, whose number 1 also ends
    // in 1.
    const int a = StaticData::level + 1;
    if (a % 10 == 1 && a < StaticData::maxLevel && StaticData::level >= 10 &&
        keys::MapUnlock.get() < a / 10) {
        ShowNewMap(a / 10);
        // Storing the map stops it from being announced again. A repeated call at the same level
        // then reaches the branch below, where newMapLevel_ still matches and the popup stays
        // open; after a level change it is closed.
        keys::MapUnlock.set(a / 10);
        newMapLevel_ = StaticData::level;
    } else if (PopupNewMap && newMapLevel_ != StaticData::level) {
        PopupNewMap->setActive(false);
        newMapLevel_ = -1;
    }
}

void UIController::ShowNewMap(int id) {
    if (PopupNewMap) PopupNewMap->setActive(true);
    if (newMap) newMap->Show(id);
}

void UIController::OnClickXNewMap() {
    if (PopupNewMap) PopupNewMap->setActive(false);
    // No stage has the number -1, so this means that no announcement is showing.
    newMapLevel_ = -1;
}

void UIController::ShowNewChar(int id) {
    if (!PopupNewChar) return;
    PopupNewChar->setActive(true);
    Node::Ptr card = NewCharCard();
    if (!card) return;
    if (ButtonCharInfo) {
        // The card starts at the info button and flies to the popup's centre. Positions are
        // relative to that centre: a button at (900, 1600) and a centre at (540, 960) give a start
        // of (360, 640).
        Vec2 from = ButtonCharInfo->canvasCenter();
        Vec2 pc = PopupNewChar->canvasCenter();
        card->position = {from.x - pc.x, from.y - pc.y, 0};
    }
    card->scale = {0, 0, 0};
    motion::scaleTo(card, {1, 1, 1}, 0.5f);
    motion::moveTo(card, {0, 0, 0}, 0.5f);
    auto info = card->getBehaviour<ItemInfo>();
    std::optional<UnitCard> t = game ? game->UnitTemplate(id) : std::nullopt;
    // Without a template the popup stays open and the card keeps the texts and picture it had.
    if (!t) {
        log::warning("New-unit popup has no template for unit " + std::to_string(id));
        return;
    }
    // The sign is tested before the cast, since a negative id would wrap to a huge index. Ids
    // outside the list use the picture from CharacterInfo.
    Picture spr = charInfo && id >= 0 && static_cast<size_t>(id) < charInfo->SprChars.size()
                      ? charInfo->SprChars[static_cast<size_t>(id)]
                      : CharacterInfo::UnitPicture(id);
    if (info) info->ShowNewChar(t->MaxHP, t->Dame, spr);
    if (info && info->TextName) info->TextName->setText(t->name);
}

void UIController::OnClickXNewChar() {
    Node::Ptr card = NewCharCard();
    // Shared by both ways out: run directly when there is nothing to animate, otherwise at the end
    // of the flight. Only the move gets it, not the scaling, so the ad is requested once per
    // close.
    auto finish = [this] {
        screenAds().ShowInterstitial();
        if (PopupNewChar) PopupNewChar->setActive(false);
    };
    if (!card || !ButtonCharInfo || !PopupNewChar) {
        finish();
        return;
    }
    Vec2 to = ButtonCharInfo->canvasCenter();
    Vec2 pc = PopupNewChar->canvasCenter();
    motion::scaleTo(card, {0, 0, 0}, 0.25f);
    motion::moveTo(card, {to.x - pc.x, to.y - pc.y, 0}, 0.25f, finish);
}

void UIController::OnClickSetting() {
    PlayAudio(AudioType::Click, 0.3f);
    if (game) game->SetPause(true);
    if (PopupSetting) PopupSetting->setActive(true);
}

void UIController::OnClickXSetting() {
    PlayAudio(AudioType::Click, 0.3f);
    if (game) game->SetPause(false);
    // Hidden before the postponed result is replayed, because that event asks SettingOpen again.
    if (PopupSetting) PopupSetting->setActive(false);
    if (waitingResult_) {
        // Moved out and cleared before the call, so the replayed event can fill the slot afresh.
        // The explicit null is needed because a moved-from std::function has no guaranteed state.
        auto show = std::move(waitingResult_);
        waitingResult_ = nullptr;
        show();
    }
}

void UIController::ShowInfo() {
    if (game) {
        game->HideHintHand();
        game->SetPause(true);
    }
    if (charInfo) charInfo->OnClickShow(1);
    if (PopupInfo) PopupInfo->setActive(true);
}

void UIController::HideInfo() {
    if (game) game->SetPause(false);
    if (PopupInfo) PopupInfo->setActive(false);
}

// --- UIController: results --------------------------------------------------------------------

void UIController::GameWinEvent(double coinLevel, bool xCoin) {
    if (SettingOpen()) {
        // The arguments are copied into the closure and the whole event runs again later. Wins and
        // losses share this one slot, so a later result replaces an earlier one.
        waitingResult_ = [this, coinLevel, xCoin] { GameWinEvent(coinLevel, xCoin); };
        return;
    }
    // A newly shown result may be left again, whatever became of the previous one.
    leavingResult_ = false;
    PlayAudio(AudioType::Victory, 0.3f);
    if (game) game->SetPause(true);
    if (Victory) {
        Victory->setActive(true);
        // An earlier showing may have left the alpha at 0.7, so it is zeroed to let the fade begin
        // from transparent.
        Victory->color.a = 0;
        motion::fadeTo(Victory, 0.7f, 1);
    }
    if (VictoryPopup) VictoryPopup->Show(coinLevel, xCoin);
}

void UIController::GameLoseEvent(double coinLevel) {
    if (SettingOpen()) {
        // Postponed like a win; OnClickXSetting runs it when the settings close.
        waitingResult_ = [this, coinLevel] { GameLoseEvent(coinLevel); };
        return;
    }
    leavingResult_ = false;
    PlayAudio(AudioType::Failed, 0.3f);
    if (game) game->SetPause(true);
    if (Lose) {
        Lose->setActive(true);
        Lose->color.a = 0;
        motion::fadeTo(Lose, 0.7f, 1);
    }
    if (LosePopup) LosePopup->Show(coinLevel, false);
}

void UIController::HideResults() {
    if (Victory) Victory->setActive(false);
    if (Lose) Lose->setActive(false);
}

void UIController::PlayCoinEffect() {
    if (!EffectCoin || !EffectCoin->node()) return;
    EffectCoin->node()->setActive(true);
    EffectCoin->Reset();
}

// Changes the level in memory only; SaveLevel stores it. With maxLevel 50, level 49 wraps to 0. A
// maxLevel of 0 turns the wrap off.
void UIController::NextLevel() {
    int next = StaticData::level + 1;
    if (StaticData::maxLevel > 0 && next >= StaticData::maxLevel) next = 0;
    StaticData::level = next;
}

void UIController::SaveLevel() {
    keys::Level.set(StaticData::level);
}

namespace {
// Takes the buttons away for the length of the delay, in addition to the guard in
// StartLeavingResult.
void hideButtons(const std::shared_ptr<ResultPopup>& popup) {
    if (!popup) return;
    if (popup->ButtonContinue) popup->ButtonContinue->setActive(false);
    if (popup->ButtonClaim) popup->ButtonClaim->setActive(false);
}
}  // namespace

// Returns true for the first tap and false until the flag is cleared. Without it a double tap on
// next would call NextLevel twice and skip a stage.
bool UIController::StartLeavingResult(const char* how) {
    if (leavingResult_) {
        log::warning(std::string("Result popup: ") + how +
                     " while the popup is already being left; ignored, so the stage changes once.");
        return false;
    }
    leavingResult_ = true;
    return true;
}

void UIController::FinishLeavingResult(bool nextStage) {
    {
        // The stage reached and the balance the set-up pays out: one commit.
        StoreTransaction leave(store());
        HideResults();
        // The level has to be stored inside this block to share the commit with what ResetLevel
        // writes. A replay leaves the level as it was, so it has nothing to store.
        if (nextStage) SaveLevel();
        if (game) game->ResetLevel();
    }
    // Released only after the reset, so taps that arrive during it are still ignored.
    leavingResult_ = false;
    // Stands outside the block because the transaction ends at the closing brace.
    store().checkpoint();
    if (game) game->CheckInternet();
}

void UIController::OnClickNextResult(bool EarnCoin) {
    if (!StartLeavingResult("next")) return;
    PlayAudio(AudioType::Click, 0.3f);
    PlayCoinEffect();
    // Must read the level before NextLevel advances it, or the wrong lesson would be marked as
    // done.
    if (StaticData::level == 0)
        keys::DoneLevel1.set(true);
    else if (StaticData::level == 1)
        keys::DoneLevel2.set(true);
    // The level advances now but is stored only in the delayed step, together with the reset.
    NextLevel();
    hideButtons(VictoryPopup);
    after(2, [this, EarnCoin] {
        // The interstitial is requested only when EarnCoin is false.
        if (!EarnCoin) screenAds().ShowInterstitial();
        FinishLeavingResult(true);
    });
}

// Same path as next, but the level is neither advanced nor stored, so the same stage is set up
// again.
void UIController::OnClickReplayResult(bool EarnCoin) {
    if (!StartLeavingResult("replay")) return;
    PlayAudio(AudioType::Click, 0.3f);
    PlayCoinEffect();
    hideButtons(LosePopup);
    after(2, [this, EarnCoin] {
        if (!EarnCoin) screenAds().ShowInterstitial();
        FinishLeavingResult(false);
    });
}

// Keeps the stage and requests an interstitial in every case. The buttons stay visible here, so
// the guard alone stops a second tap.
void UIController::OnClickNoThanks() {
    if (!StartLeavingResult("no thanks")) return;
    PlayAudio(AudioType::Click, 0.3f);
    PlayCoinEffect();
    after(2, [this] {
        screenAds().ShowInterstitial();
        FinishLeavingResult(false);
    });
}

void UIController::OnClickNext() {
    PlayAudio(AudioType::Click, 0.3f);
    NextLevel();
    HideResults();
    // Stored before ResetLevel sets up the new stage.
    SaveLevel();
    if (game) {
        game->ResetLevel();
        game->CheckInternet();
    }
}

void UIController::OnClickReplay() {
    PlayAudio(AudioType::Click, 0.3f);
    HideResults();
    if (game) {
        game->ResetLevel();
        game->CheckInternet();
    }
}

void UIController::OnClickBack() {
    PlayAudio(AudioType::Click, 0.3f);
    // Stops at the first stage: from level 0 it stays at 0.
    StaticData::level = std::max(0, StaticData::level - 1);
    HideResults();
    SaveLevel();
    if (game) game->ResetLevel();
}

void UIController::ListNodePaths(NodePathList& out) const {
    out.push_back({"UIController/ButtonStart", ButtonStart});
    out.push_back({"UIController/UIHome", UIHome});
    out.push_back({"UIController/Victory", Victory});
    out.push_back({"UIController/Lose", Lose});
    for (size_t i = 0; i < ButtonBuy.size(); ++i)
        out.push_back({"UIController/ButtonBuy[" + std::to_string(i) + "]", ButtonBuy[i]});
    out.push_back({"UIController/ImgEnemyHP", ImgEnemyHP});
    out.push_back({"UIController/ImgYourHP", ImgYourHP});
    out.push_back({"UIController/PopupNewChar", PopupNewChar});
    out.push_back({"UIController/PopupNewMap", PopupNewMap});
    out.push_back({"UIController/PopupSetting", PopupSetting});
    out.push_back({"UIController/PopupInfo", PopupInfo});
    out.push_back({"UIController/ButtonCharInfo", ButtonCharInfo});
    // The result popups add their own nodes under the given prefix. A missing popup adds no
    // entries, while the nodes above are listed even when null.
    if (VictoryPopup) VictoryPopup->ListNodePaths("UIController/VictoryPopup", out);
    if (LosePopup) LosePopup->ListNodePaths("UIController/LosePopup", out);
}

}  // namespace ma
