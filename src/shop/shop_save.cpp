#include "shop/shop_save.h"

#include <algorithm>
#include <limits>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/key_value_store.h"

namespace ma::shop_save {

void Together(const std::function<void()>& writes) {
    // One commit: a stop in the middle never leaves the gems spent without the hero, or the
    // level raised without the gems paid.
    StoreTransaction transaction(store());
    if (writes) writes();
}

bool BuyHero(int id, int32_t price) {
    if (keys::Hero(id).get() == keys::kHeroOwned) return false;
    const int32_t gem = keys::Gem.get();
    if (price < 0 || gem < price) return false;
    Together([&] {
        keys::Gem.set(gem - price);
        keys::Hero(id).set(keys::kHeroOwned);
    });
    return true;
}

bool UpgradeHero(int32_t price, int32_t nextPrice) {
    const int32_t gem = keys::Gem.get();
    if (price < 0 || gem < price) return false;
    const int32_t level = keys::LevelHero.get();
    // At the highest level the save can hold there is nothing more to buy: a level past it
    // would read back as level 1.
    if (level >= keys::LevelHero.hi) return false;
    Together([&] {
        keys::Gem.set(gem - price);
        keys::LevelHero.set(level + 1);
        keys::GemRequired.set(std::clamp(nextPrice, keys::GemRequired.lo, keys::GemRequired.hi));
    });
    return true;
}

void TakeDailyGift(int32_t gems, int32_t dayStamp) {
    // The balance is held at the largest the save keeps; more would read back as none.
    const int64_t total = static_cast<int64_t>(keys::Gem.get()) + gems;
    Together([&] {
        keys::DayTake.set(dayStamp);
        keys::Gem.set(static_cast<int32_t>(std::min<int64_t>(total, keys::Gem.hi)));
    });
}

int32_t NextUpgradePrice(int32_t fromLevel, int32_t currentPrice) {
    if (fromLevel < 3) {
        const int32_t newLevel = fromLevel + 1;
        return keys::InitPrice(newLevel <= 1 ? 1 : newLevel).get();
    }
    const int32_t limit = keys::UpgradePriceLimit.get();
    if (currentPrice >= limit) return limit;
    const int64_t next = static_cast<int64_t>(currentPrice) + keys::HeroUpgradePrice.get();
    return static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace ma::shop_save
