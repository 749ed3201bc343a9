#pragma once
// The game's own pictures, painted by code at start: every unit level of both families, the
// bosses, the heroes, the flying dragon, board cells, icons, scenery props and effect
// sprites. Pure C++ (no SDL) so the art can be checked in tests; text such as the level
// badge number comes through a callback the renderer fills with its font.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/paint.h"

namespace ma::render {

/// Draws `text` centred at (cx, cy) with a pixel height `size` into the picture.
using TextPainter =
    std::function<void(Picture&, const std::string& text, float cx, float cy, float size, Color c)>;

/// What a sprite name means to the art (unit family and level, hero, boss, ...).
struct SpriteInfo {
    enum class Kind { Unknown, Monster, Warrior, Boss, Hero, Dragon, Other } kind = Kind::Unknown;
    int level = 0;  ///< 1..11 for the families, 15/20 for bosses, the hero number
};
SpriteInfo describeSprite(const std::string& name);

/// Paints a named sprite, or nullopt for names the art does not know. Unit names are
/// "unit:m1".."unit:m11", "unit:s1".."unit:s11", "unit:b15", "unit:b20", "hero:<n>".
std::optional<Picture> paintSprite(const std::string& name, const TextPainter& text = {});

/// Suffix of a unit picture painted without its level badge ("unit:m5#nobadge"): the board
/// draws the badge itself at the figure's feet, at a size that stays readable.
inline constexpr std::string_view kNoBadge = "#nobadge";
/// The picture a unit standing on the board uses: its badge-less form for the two families,
/// the name itself for anything else.
std::string boardSpriteName(const std::string& name);
/// The colour of a level badge: bronze, silver, gold, then amethyst for the top levels.
Color levelBadgeColor(int level);

/// The names painted ahead of time at start (units, heroes, bosses, props, icons, effects).
std::vector<std::string> preloadedSpriteNames();

/// Sky and ground colours of a scenery block (a block is ten stages); themes repeat.
struct SceneryTheme {
    Color skyTop, skyBottom, ground, groundDark, accent;
    std::vector<std::string> props;  ///< prop sprite names placed around the arena
};
SceneryTheme sceneryTheme(int block);
int sceneryThemeCount();

}  // namespace ma::render
