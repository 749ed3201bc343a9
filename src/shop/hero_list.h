#pragma once
// The built-in hero list of the hero shop: one record per entry, in display order.
#include <string>
#include <vector>

#include "engine/json_record.h"

namespace ma {

struct HeroItemShop {
    int id = 0;  ///< indexes the hero pictures and the battle's hero templates
    std::string name;
    int price = 0;  ///< gems
    std::string skill;
    bool isComming = false;  ///< a placeholder shown as coming soon
};
MA_JSON_RECORD(HeroItemShop, id, name, price, skill, isComming)

struct HeroListShop {
    std::vector<HeroItemShop> heroItems;
};
MA_JSON_RECORD(HeroListShop, heroItems)

/// The list in `textJSON`. A text that does not parse is logged and gives the starting hero
/// alone, so the shop still opens and hero 0 can still be equipped.
HeroListShop ParseHeroList(const std::string& textJSON);

/// The shipped list (data/heroes.json); empty when the file cannot be read.
std::string BuiltInHeroList();

}  // namespace ma
