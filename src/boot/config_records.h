#pragma once
// The configuration texts read at boot: unit statistics, economy logic, heroes and opponent
// power ranges. Member names are the JSON keys; missing members keep their zero defaults.
#include <string>
#include <vector>

#include "engine/json_record.h"

namespace ma {

/// One unit kind's statistics ("boss" carries the boss strength in percent in `dame`).
struct MonsterData {
    std::string id;
    int hp = 0;
    int dame = 0;
    float fire_rate = 0;
};
MA_JSON_RECORD(MonsterData, id, hp, dame, fire_rate)

/// The unit statistics text, in List_ID order.
struct Monster {
    std::vector<MonsterData> monster;
};
MA_JSON_RECORD(Monster, monster)

/// Coins for destroying the whole enemy army, as a multiple of the cheaper unit price.
struct Win {
    float stage1 = 0;
    float stage6win = 0;
    float stage6normal = 0;
};
MA_JSON_RECORD(Win, stage1, stage6win, stage6normal)

/// Percent of the stage's coins kept on defeat, by stage band.
struct Lose {
    int stage1 = 0;
    int stage11 = 0;
    int stage21 = 0;
    int stage31 = 0;
};
MA_JSON_RECORD(Lose, stage1, stage11, stage21, stage31)

/// The economy text.
struct Logic {
    Win win;
    Lose lose;
    float price = 0;
};
MA_JSON_RECORD(Logic, win, lose, price)

/// One hero of the shop.
struct Hero {
    int priceBuy = 0;
    int skill = 0;
    std::string skillString;
};
MA_JSON_RECORD(Hero, priceBuy, skill, skillString)

/// The hero text: the heroes and the upgrade economy.
struct HeroConfig {
    std::vector<Hero> hero;
    int priceUpgrade = 0;
    float attack = 0;
    int upgradeLimit = 0;
    std::vector<int> initPriceUpgrade;
};
MA_JSON_RECORD(HeroConfig, hero, priceUpgrade, attack, upgradeLimit, initPriceUpgrade)

/// Opponent power range of one rank tier.
struct PowerRange {
    int minPower = 0;
    int maxPower = 0;
};
MA_JSON_RECORD(PowerRange, minPower, maxPower)

/// The opponent power text, one range per rank tier.
struct PowerRangeRank {
    std::vector<PowerRange> powerRange;
};
MA_JSON_RECORD(PowerRangeRank, powerRange)

}  // namespace ma
