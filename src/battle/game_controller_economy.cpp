// The coin economy of the battle controller: purchases, price rises, coins per damage and
// the stage rewards. Every amount goes through the saturating helpers of core/amounts.h, and
// every player action that changes several keys is one store transaction, so a kill at any
// moment leaves either all of the action on disk or none of it.
#include <cmath>

#include "battle/game_controller.h"
#include "core/amounts.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/key_value_store.h"
#include "engine/log.h"

namespace ma {

namespace {
constexpr float kBaseRatio = 1.15f;
// A ratio in a saved history outside the range the price growth can take is damage.
constexpr float kMinRatio = 1.f, kMaxRatio = 10.f;

// The parts between the dashes; a dash at the end starts no part. (Read at every purchase:
// cut in place rather than through a string stream.)
std::vector<std::string> splitHistory(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from < text.size()) {
        const size_t dash = text.find('-', from);
        if (dash == std::string::npos) {
            parts.push_back(text.substr(from));
            break;
        }
        parts.push_back(text.substr(from, dash - from));
        from = dash + 1;
    }
    return parts;
}

std::optional<float> parseRatio(const std::string& text) {
    try {
        size_t used = 0;
        float v = std::stof(text, &used);
        if (used != text.size() || !(v >= kMinRatio && v <= kMaxRatio)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool tutorialPurchase() {
    return (StaticData::level == 0 && !keys::DoneTutLv1.get()) ||
           (StaticData::level == 1 && !keys::DoneTutLv2.get());
}
}  // namespace

double GameController::GetPrice(int id) const {
    return keys::PriceValue(id);
}

double GameController::CheaperPrice() const {
    double p0 = GetPrice(0), p1 = GetPrice(1);
    return p0 < p1 ? p0 : p1;
}

float GameController::CheckRatioBuy(int id, int otherId, float realRatio, int timeBuy) const {
    auto mine = splitHistory(keys::RatioBuy(id).get());
    auto other = splitHistory(keys::RatioBuy(otherId).get());
    if (mine.size() >= other.size()) return realRatio;
    // The kind that is behind repeats the other kind's rise of the same rank.
    if (timeBuy < 0 || timeBuy >= static_cast<int>(other.size())) {
        log::warning(
            "Prices: purchase count " + std::to_string(timeBuy) +
            " does not match the ratio history of the other unit; using the current ratio.");
        return realRatio;
    }
    if (auto r = parseRatio(other[static_cast<size_t>(timeBuy)])) return *r;
    log::warning(
        "Prices: the ratio history of the other unit is damaged; using the current ratio.");
    return realRatio;
}

double GameController::CheckPrice(int id) {
    int timeBuy = keys::TimesBuy(id).get();
    double result = GetPrice(id);
    if (timeBuy <= 0) return result;
    float realRatio = keys::MulCoin.get() ? keys::pricex.get() : kBaseRatio;
    float ratio = CheckRatioBuy(id, id == 0 ? 1 : 0, realRatio, timeBuy);
    keys::RatioBuy(id).set(keys::RatioBuy(id).get() + "-" + shortestNumberText(ratio));
    return std::trunc(amounts::multiply(result, static_cast<double>(ratio)));
}

void GameController::ClickBuyMelee(bool IsEnemy) {
    Buy(1, 0, IsEnemy);
}

void GameController::ClickBuyRange(bool IsEnemy) {
    Buy(0, StaticData::maxMelee + 1, IsEnemy);
}

void GameController::Buy(int priceId, int unitID, bool IsEnemy) {
    if (!tableControl) return;
    // A video's units still on their way take their cells and their count first.
    PlaceUnitsBoughtForAd();
    auto box = tableControl->GetBox(IsEnemy);
    if (!box) return;
    audio().PlayAudio(AudioType::Click, 0.3f);
    double x = tutorialPurchase() ? 0 : GetPrice(priceId);
    int timeBuy = keys::TimesBuy(priceId).get();
    if (x <= coin) {
        // Coins, counter, unit, board and price: one commit.
        StoreTransaction purchase(store());
        bool rangeTutorial = priceId == 0 && StaticData::level == 0 && !keys::DoneTutLv1.get();
        if (rangeTutorial) tutorial().ClickBuyLevel1();
        if (StaticData::level > 1) keys::TimesBuy(priceId).set(timeBuy + 1);
        coin = amounts::subtract(coin, x);
        SaveCoin();
        OnCreateChar(unitID, box, IsEnemy, false);
        // Saved after the unit exists, so the bought unit is part of the save.
        if (priceId == 0 && !rangeTutorial) SaveData();
        keys::Price(priceId).set(CheckPrice(priceId));
        SendDataChange();
        GetRatioHP();
        if (priceId == 1) {
            if (StaticData::level != 1 || keys::DoneTutLv2.get())
                SaveData();
            else
                tutorial().ClickBuyLevel2();
        }
    } else {
        BuyWithAd(priceId, unitID, IsEnemy, timeBuy);
    }
    CheckAction();
}

void GameController::BuyWithAd(int priceId, int unitID, bool IsEnemy, int timeBuy) {
    auto earned = std::make_shared<bool>(false);
    std::weak_ptr<Behaviour> self = weak_from_this();
    ads().ShowVideoAds([earned] { *earned = true; },
                       [self, earned, priceId, unitID, IsEnemy, timeBuy] {
                           auto me = std::static_pointer_cast<GameController>(self.lock());
                           if (!*earned || !me || !alive(me.get())) return;
                           // An earlier video's units go first.
                           me->PlaceUnitsBoughtForAd();
                           me->unitsOwed_ = UnitsOwed{priceId, unitID, IsEnemy, timeBuy};
                           // The units come a moment after the video, once the board is seen
                           // again; what needs the board sooner places them first.
                           me->unitsOwedTimer_ = me->after(0.5f, [me] {
                               me->unitsOwedTimer_ = 0;
                               me->PlaceUnitsBoughtForAd();
                           });
                       });
}

void GameController::PlaceUnitsBoughtForAd() {
    if (!unitsOwed_) return;
    const UnitsOwed owed = *unitsOwed_;
    unitsOwed_.reset();
    if (unitsOwedTimer_) stopRoutine(unitsOwedTimer_);
    unitsOwedTimer_ = 0;
    // Both units, the owed unit, the counter, the ratio history and the board: one commit.
    StoreTransaction reward(store());
    for (int k = 0; k < 2; ++k) {
        auto box = tableControl ? tableControl->GetBox(owed.IsEnemy) : nullptr;
        if (!box) {
            keys::CreateFull.set(owed.unitID);
            return;
        }
        OnCreateChar(owed.unitID, box, owed.IsEnemy, false);
    }
    keys::TimesBuy(owed.priceId).set(owed.timeBuy + 1);
    CheckPrice(owed.priceId);
    // Saved as a paid purchase is: on the first two stages creating a unit saves nothing.
    if (!owed.IsEnemy) SaveData();
    analytics().EarnCoin(owed.priceId == 1 ? "BuyMonster" : "BuyWarrior");
}

void GameController::GetRatioHP() {
    int level = StaticData::level;
    if (level < 2) return;
    double a = CheaperPrice();
    double b;
    if (level <= 4)
        b = amounts::multiply(a, keys::stage1.get());
    else
        b = amounts::multiply(a, isLose ? keys::stage6normal.get() : keys::stage6win.get());
    ratioHP = enemyHP > 0 && std::isfinite(enemyHP) ? b / enemyHP : 0;
}

void GameController::UpdateCoin(double dame, Vec3 position) {
    if (gameDone) return;
    double amount = StaticData::level == 0   ? 5
                    : StaticData::level == 1 ? 40
                                             : amounts::multiply(dame, ratioHP);
    coinLevel = amounts::add(coinLevel, amount);
    hud().ShowDame(amount, position);
    SendDataChange();
}

void GameController::SettleVictoryReward() {
    xCoin = false;
    int level = StaticData::level;
    if (level == 0) return;
    if (level == 1) {
        coinLevel = 400;
        return;
    }
    if (!isLose) return;
    xCoin = true;
    coinLevel = amounts::multiply(coinLevel, 10);
    double a = CheaperPrice();
    if (a <= 0 || coinLevel / a < 2.5) return;
    double base = std::trunc(amounts::multiply(a, (coinLevel / 2.5) / a));
    double price0 = base, price1 = base;
    int i = keys::TimesBuy(0).get(), j = keys::TimesBuy(1).get();
    // The kind bought more often stays ahead by the rises the other has not had.
    auto catchUp = [](double price, const std::string& history, int from, int to) {
        auto parts = splitHistory(history);
        for (int k = from; k <= to; ++k) {
            if (k < 0 || k >= static_cast<int>(parts.size())) break;
            if (auto r = parseRatio(parts[static_cast<size_t>(k)]))
                price = amounts::multiply(price, static_cast<double>(*r));
        }
        return price;
    };
    if (i < j) price1 = catchUp(price1, keys::RatioBuy(1).get(), i + 1, j);
    if (j < i) price0 = catchUp(price0, keys::RatioBuy(0).get(), j + 1, i);
    keys::Price(0).set(price0);
    keys::Price(1).set(price1);
}

void GameController::SettleDefeatReward() {
    int level = StaticData::level;
    if (level == 0) return;
    int P = level < 10   ? keys::stage1l.get()
            : level < 20 ? keys::stage11l.get()
            : level < 30 ? keys::stage21l.get()
                         : keys::stage31l.get();
    coinLevel = amounts::clamp(amounts::clamp(coinLevel) * P / 100);
}

void GameController::AddCoinRewardAds(double ratio, bool lose) {
    coinLevel = amounts::multiply(coinLevel, ratio);
    // The multiplied reward is saved the moment the popup shows it as earned.
    if (gameDone) {
        unpaidReward_ = coinLevel;
        SaveCoin();
    }
    after(1.f, [lose] {
        if (lose)
            hud().OnClickReplayResult(true);
        else
            hud().OnClickNextResult(true);
    });
}

void GameController::AddCoin(double coinAdd) {
    if (!(coinAdd >= 0)) {
        log::warning("GameController: refused to add " + shortestNumberText(coinAdd) +
                     " coins; only a positive amount can be added.");
        return;
    }
    coin = amounts::add(coin, coinAdd);
    SaveCoin();
    SendDataChange();
}

void GameController::SaveCoin() {
    keys::Coin.set(amounts::add(coin, unpaidReward_));
}

void GameController::CheckExtraCash() {
    if (!isPause && coin < CheaperPrice() && StaticData::level > 1) dragon().Move();
}

}  // namespace ma
