/*
 * Supplies the shop's hero records in two independent steps: one reads the shipped file as text,
 * the other parses whatever text it is given.
 */
#include "shop/hero_list.h"

#include "core/data_files.h"
#include "engine/log.h"

namespace ma {

HeroListShop ParseHeroList(const std::string& textJSON) {
    std::string error;
    if (auto list = parseRecord<HeroListShop>(textJSON, &error)) return *list;
    log::error("The hero list does not parse (" + error + "); the shop shows the first hero only.");
    HeroListShop fallback;
    // Price 0, no skill and not a placeholder.
    fallback.heroItems.push_back({0, "Rowan", 0, "", false});
    return fallback;
}

std::string BuiltInHeroList() {
    auto text = data_files::readTextFile(data_files::path("heroes.json"));
    return text ? *text : std::string();
}

}  // namespace ma
