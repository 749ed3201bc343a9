/*
 * Runs the home screen. Enabling it locks or unlocks the event entry by level, lays the map out
 * and starts the level; after that, bus messages keep the stage label, balance and buy buttons
 * current. PlayGame() and PlayPVP() lead away from the screen, the latter through the curtain when
 * one is set. UpdatePrice() runs on every balance change, so it skips texts when nothing is drawn
 * and caches its look at the saved flag by store revision. The node handles are optional and
 * tested before use.
 */
#include "screens/home_state.h"

#include <cmath>

#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "screens/bonus_coins.h"
#include "screens/tutorial.h"
#include "screens/ui_controller.h"

namespace ma {

namespace {

// True on level 0 or 1 until that level's tutorial flag is saved. UpdatePrice() then shows the
// fixed tutorial price, whatever the balance is.
bool tutorialStagePrices() {
    const int level = StaticData::level;
    return (level == 0 && !keys::DoneTutLv1.get()) || (level == 1 && !keys::DoneTutLv2.get());
}

std::string twoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

}  // namespace

// The bus is handed this object itself, so each type subscribed here must also be removed in
// onDestroy().
void HomeState::awake() {
    auto* bus = MessageManager::Ensure();
    bus->AddSubcriber(TeeMessageType::OnGameStart, this);
    bus->AddSubcriber(TeeMessageType::OnDataChange, this);
}

void HomeState::onDestroy() {
    if (auto* bus = MessageManager::Instance()) {
        bus->RemoveSubcriber(TeeMessageType::OnGameStart, this);
        bus->RemoveSubcriber(TeeMessageType::OnDataChange, this);
    }
}

void HomeState::onEnable() {
    if (StaticData::level >= StaticData::levelShowPVP) {
        if (lockBtn) lockBtn->setActive(false);
        if (textTimeEndEventHome) textTimeEndEventHome->setActive(true);
        countdown_ = startRoutine(Countdown());
    } else {
        if (lockBtn) lockBtn->setActive(true);
        if (textTimeEndEventHome) textTimeEndEventHome->setActive(false);
    }
    // The map is laid out before the level starts, and the curtain goes last so that it uncovers a
    // finished screen.
    SetUpMapPVE();
    if (game) game->StartGameLevel();
    if (hideCurtain) hideCurtain();
}

void HomeState::Handle(const Message& message) {
    if (message.type == TeeMessageType::OnDataChange) {
        double coin = message.doubleAt(0);
        // Sent on every hit of a battle; the balance's text is only read by the eye.
        if (textCoin && !nothingDrawn()) textCoin->setText(CoinText(coin));
        // Runs even when nothing is drawn, because it also sets the ad markers and clears the
        // doubled-coins flag.
        UpdatePrice(coin);
    } else if (message.type == TeeMessageType::OnGameStart) {
        if (TextStage) TextStage->setText("Stage: " + std::to_string(message.intAt(0)));
    }
}

void HomeState::SetUpMapPVE() {
    if (dragon && dragon->node()) dragon->node()->setActive(true);
    if (game) game->ShowBox();
    if (camZoom) camZoom->ZoomOut();
    if (stageBar) stageBar->Show();
    const int level = StaticData::level;
    // Level 0 with DoneLevel1 unset hides both the PVP and the shop button. From level 2 on, the
    // saved PVP switch alone decides, for the shop as well.
    const bool inTutorial =
        (level == 0 && !keys::DoneLevel1.get()) || (level == 1 && !keys::DoneLevel2.get());
    const bool show = keys::isPvPTurnedOn.get() && !inTutorial;
    if (ButtonPvp) ButtonPvp->setActive(show);
    if (btnShop) btnShop->setActive(show);
}

void HomeState::UpdatePrice(double coin) {
    // The price texts and the buttons' pictures are only read by the eye: a game whose frames
    // are never drawn leaves them and still does the rest (which tag carries the ad marker,
    // the doubled-coins flag). This runs on every hit of a battle.
    const bool drawn = !nothingDrawn();
    // Counts the buttons the balance can't pay for. With 50 coins and prices of 60 and 80 it
    // reaches 2 and the doubled-coins flag is cleared; with 70 coins it stops at 1 and the flag
    // stays.
    int freeCount = 0;
    for (size_t id = 0; id < TextsPrice.size(); ++id) {
        Node::Ptr label = TextsPrice[id];
        Node::Ptr button = ButtonBuy[id];
        if (!label) continue;
        Node* tag = label->parent();
        // The marker is found by its place as the third child of the label's parent, so reordering
        // those children would switch the wrong node.
        Node::Ptr marker = tag ? tag->child(2) : nullptr;
        const double price = PriceOf(static_cast<int>(id));
        auto show = [&](const Picture& picture, std::string text, float x) {
            if (button) ui::applyPicture(*button, picture);
            label->setText(std::move(text));
            label->position.x = x;
        };
        // Tested before the balance: a tutorial button shows 2 even to a player with no coins, and
        // it doesn't add to freeCount.
        if (tutorialStagePrices()) {
            if (marker) marker->setActive(false);
            if (drawn) show(SprButtons[0], CoinText(2), 0);
        } else if (coin < price) {
            if (marker) marker->setActive(true);
            if (drawn) show(SprButtons[1], "Free", 18);
            // A flag already stored as cleared is not written again, which would be a store
            // commit on every hit.
            if (++freeCount == 2 && !MulCoinStoredCleared()) keys::MulCoin.set(false);
        } else if (coin >= price) {
            if (marker) marker->setActive(false);
            if (drawn) show(SprButtons[0], CoinText(price), 0);
        }
        // A price that compares neither way (not a number) leaves the button as it was.
    }
}

bool HomeState::MulCoinStoredCleared() {
    // Asked on every hit of a battle while nothing is affordable; a look-up only after a
    // write.
    KeyValueStore& kv = store();
    // An empty mark equals no revision, so the first call reads the store. If the flag was set,
    // that call returns false and UpdatePrice() clears it; the next call reads the 0 and notes the
    // revision, and later ones end here until something is written.
    if (mulCoinClearedAt_ == kv.revision()) return true;
    if (kv.get(keys::MulCoin.name) != StoredValue{int32_t{0}}) return false;
    mulCoinClearedAt_ = kv.revision();
    return true;
}

void HomeState::PlayGame() {
    // Saved before StartGame(), so code reached from there already reads 1.
    keys::Start.set(1);
    if (game) {
        game->HideBox();
        game->StartGame();
    }
    if (camZoom) camZoom->ZoomIn();
    PlayAudio(AudioType::StartBattle, 0.5f);
    if (StaticData::level <= 1 && TutorialControl::Intance)
        TutorialControl::Intance->StopButtonFight();
}

// Uses the same level threshold as the lock in onEnable(). The screen change itself sits in a
// function, so that the curtain can run it once it covers the screen; this object must still exist
// at that time.
void HomeState::PlayPVP() {
    if (StaticData::level < StaticData::levelShowPVP) return;
    screenAds().ShowInterstitial();
    if (game) game->setPlayPVP(1);
    auto enter = [this] {
        // A first visit, at exactly the unlock level with DoneLevel9 unset and a count of 0, moves
        // the count to 1. Later visits leave it alone.
        if (StaticData::level == StaticData::levelShowPVP && !keys::DoneLevel9.get() && game &&
            game->countPVP() == 0)
            game->setCountPVP(1);
        if (subCanvas) subCanvas->changeState("PVP");
        // This switches the home node itself off, so what follows must not depend on it being
        // active.
        ScreenMachine::changeFromState(node(), "NoState");
        screen_analytics::LogStageEvent("PvP");
    };
    if (showCurtain)
        showCurtain(enter);
    else
        enter();
}

void HomeState::OpenShop() {
    if (shopGem) shopGem->setActive(true);
}

// Counts down to the end of weekday 0. On weekday 3 at 13:59:30, days is 7 - 3 = 4 and t is 86400
// - 50370 = 36030, which gives 10 hours and 30 seconds: "4 DAY 10:00:30".
std::string HomeState::CountdownText(DateTime now) {
    const int weekday = now.dayOfWeek();
    const int days = weekday == 0 ? 0 : 7 - weekday;
    // Ranges from 86400 at midnight, shown as "24:00:00", down to 1 in the day's last second; it
    // doesn't reach 0.
    int t = 86400 - (now.hour() * 3600 + now.minute() * 60 + now.second());
    std::string text = std::to_string(days) + " DAY ";
    const int h = t / 3600;
    if (h > 0) {
        text += twoDigits(h) + ":";
        t %= 3600;
    } else {
        text += "00:";
    }
    const int m = t / 60;
    if (m > 0) {
        text += twoDigits(m) + ":";
        t %= 60;
    } else {
        text += "00:";
    }
    text += (t <= 9 ? "0" : "") + std::to_string(t);
    return text;
}

// The clock is read once so that the fields and the label agree. CountdownText() has its own
// 86400, so changing maxTime1Day alters time1Day but not the label.
void HomeState::UpdateCountdown() {
    DateTime now = calendar().now();
    day = now.dayOfWeek() == 0 ? 0 : 7 - now.dayOfWeek();
    time1Day = maxTime1Day - (now.hour() * 3600 + now.minute() * 60 + now.second());
    if (textTimeEndEventHome) textTimeEndEventHome->setText(CountdownText(now));
}

Routine HomeState::Countdown() {
    while (true) {
        // Updating before the wait gives the label its text at once instead of a second later.
        UpdateCountdown();
        co_await waitSeconds(1);
    }
}

void HomeState::ListNodePaths(NodePathList& out) const {
    out.push_back({"HomeState/TextStage", TextStage});
    out.push_back({"HomeState/textCoin", textCoin});
    for (size_t i = 0; i < ButtonBuy.size(); ++i) {
        out.push_back({"HomeState/ButtonBuy[" + std::to_string(i) + "]", ButtonBuy[i]});
        out.push_back({"HomeState/TextsPrice[" + std::to_string(i) + "]", TextsPrice[i]});
    }
    out.push_back({"HomeState/ButtonPvp", ButtonPvp});
    out.push_back({"HomeState/btnShop", btnShop});
    out.push_back({"HomeState/lockBtn", lockBtn});
    out.push_back({"HomeState/textTimeEndEventHome", textTimeEndEventHome});
    // Guarded because Base is read through the pointer; the other entries are listed even when
    // null.
    if (stageBar) out.push_back({"HomeState/StageBar", stageBar->Base});
}

}  // namespace ma
