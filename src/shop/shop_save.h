#pragma once
// The saved changes of the shops. A purchase or an upgrade touches several keys (the gem
// balance and the ownership, or the balance, the level and the next price); each goes through
// one helper here so the keys change together.
#include <cstdint>
#include <functional>

namespace ma::shop_save {

/// Runs the writes of one change of the save.
void Together(const std::function<void()>& writes);

/// Spends `price` gems on hero `id` when the balance covers it (a balance equal to the price
/// buys); true when bought. An owned hero is not bought again.
bool BuyHero(int id, int32_t price);

/// Spends `price` gems to raise the hero level by one and sets the next price; true when done.
bool UpgradeHero(int32_t price, int32_t nextPrice);

/// Adds `gems` and marks the daily gift taken on `dayStamp` (see DayStamp()).
void TakeDailyGift(int32_t gems, int32_t dayStamp);

/// The price of the next upgrade once the level has gone up from `fromLevel` with the price
/// `currentPrice`: the first levels take "InitPrice2" and "InitPrice3", then the price grows
/// by "HeroUpgradePrice" until it reaches "UpgradePriceLimit", where it stays.
int32_t NextUpgradePrice(int32_t fromLevel, int32_t currentPrice);

}  // namespace ma::shop_save
