/*
 * Turns sprite names into facts about the picture: its kind and level, the form drawn on the
 * board, its world height, its role in the scene and the names to load early. describeSprite is
 * the parser for unit and hero names, and boardSpriteName and figureLook build on its result. The
 * preload lists take their board names from boardSpriteName too, so they match the art figureLook
 * picks.
 */
#include "app/render/unit_art.h"

#include <cstdlib>

namespace ma::render {

namespace {

// Reads the digits from `from` to the end of the name, and gives 0 when there are none or when
// anything else is among them: "unit:m5" gives 5, but "unit:m5#nobadge" gives 0 because of the
// suffix.
int parseLevel(const std::string& s, size_t from) {
    if (from >= s.size()) return 0;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return 0;
    return std::atoi(s.c_str() + from);
}

}  // namespace

SpriteInfo describeSprite(const std::string& name) {
    SpriteInfo info;
    // A level outside the range stays Unknown rather than Other: "unit:m12" enters this branch and
    // matches none of its cases. A bare "unit:m" is too short to enter and ends as Other.
    if (name.rfind("unit:", 0) == 0 && name.size() > 6) {
        char f = name[5];
        int n = parseLevel(name, 6);
        if (f == 'm' && n >= 1 && n <= 11)
            info = {SpriteInfo::Kind::Monster, n};
        else if (f == 's' && n >= 1 && n <= 11)
            info = {SpriteInfo::Kind::Warrior, n};
        else if (f == 'b' && n >= 1)
            info = {SpriteInfo::Kind::Boss, n};
    } else if (name.rfind("hero:", 0) == 0) {
        int n = parseLevel(name, 5);
        // A bare "hero:" stays Unknown; without the length test, parseLevel's 0 would turn it into
        // hero 0.
        if (name.size() > 5) info = {SpriteInfo::Kind::Hero, n};
    } else if (name == "dragon" || name == "dragon_flap") {
        info.kind = SpriteInfo::Kind::Dragon;
    } else if (!name.empty()) {
        info.kind = SpriteInfo::Kind::Other;
    }
    return info;
}

Color levelBadgeColor(int level) {
    if (level <= 3) return Color::hex(0xc9814b);  // bronze
    if (level <= 6) return Color::hex(0xb8c4d6);  // silver
    if (level <= 9) return Color::hex(0xf4c430);  // gold
    return Color::hex(0xc77dff);                  // amethyst
}

std::vector<std::string> preloadedSpriteNames() {
    std::vector<std::string> n;
    for (int i = 1; i <= 11; ++i) {
        n.push_back("unit:m" + std::to_string(i));
        n.push_back("unit:s" + std::to_string(i));
        n.push_back(boardSpriteName("unit:m" + std::to_string(i)));
        n.push_back(boardSpriteName("unit:s" + std::to_string(i)));
    }
    for (const char* s :
         {"unit:b15",        "unit:b20",     "dragon",      "dragon_flap", "cell",
          "cell_highlight",  "icon:coin",    "icon:gem",    "icon:ticket", "icon:settings",
          "icon:hand",       "icon:star",    "icon:cup",    "icon:lock",   "icon:arrow_head",
          "icon:arrow_down", "icon:ad",      "icon:info",   "icon:heart",  "icon:sword",
          "icon:shard",      "icon:check",   "hero_icon:0", "hero_icon:1", "hero_icon:2",
          "fx:dot",          "fx:ring",      "fx:shadow",   "fx:star",     "fx:disc",
          "prop:tree",       "prop:pine",    "prop:rock",   "prop:cactus", "prop:crystal",
          "prop:mushroom",   "prop:deadtree"})
        n.emplace_back(s);
    // The PVP mode's pictures.
    for (int t = 0; t < 7; ++t) n.push_back("rank:" + std::to_string(t));
    for (const char* s :
         {"icon:cup_off", "icon:pencil", "icon:vs", "icon:spinner", "fx:rays", "fx:rays_dim"})
        n.emplace_back(s);
    return n;
}

std::string boardSpriteName(const std::string& name) {
    SpriteInfo info = describeSprite(name);
    // A name that already has the suffix is described as Unknown, so a second call returns it
    // unchanged instead of adding the suffix twice.
    if (info.kind == SpriteInfo::Kind::Monster || info.kind == SpriteInfo::Kind::Warrior)
        return name + std::string(kNoBadge);
    return name;
}

SceneryTheme sceneryTheme(int block) {
    static const std::vector<SceneryTheme> themes = {
        {Color::hex(0x6ec6ff),
         Color::hex(0xd8f3ff),
         Color::hex(0x7cc35a),
         Color::hex(0x4e9a3c),
         Color::hex(0xa8dc7a),
         {"prop:tree", "prop:rock", "prop:mushroom", "prop:tree"}},
        {Color::hex(0xff9a5a),
         Color::hex(0xffe3a8),
         Color::hex(0xe8c27a),
         Color::hex(0xc99a55),
         Color::hex(0xf6dca0),
         {"prop:cactus", "prop:rock", "prop:deadtree", "prop:cactus"}},
        {Color::hex(0x8fb8e8),
         Color::hex(0xf0f6ff),
         Color::hex(0xe6eef8),
         Color::hex(0xb4c6dc),
         Color::hex(0xffffff),
         {"prop:pine", "prop:rock", "prop:pine", "prop:crystal"}},
        {Color::hex(0x3a1030),
         Color::hex(0xff6a3a),
         Color::hex(0x5a4040),
         Color::hex(0x3a2828),
         Color::hex(0xff8a3a),
         {"prop:rock", "prop:deadtree", "prop:crystal", "prop:rock"}},
        {Color::hex(0x20204a),
         Color::hex(0x7a5ab0),
         Color::hex(0x3a6a5a),
         Color::hex(0x244a40),
         Color::hex(0x6ad0b0),
         {"prop:mushroom", "prop:crystal", "prop:pine", "prop:mushroom"}},
    };
    int n = static_cast<int>(themes.size());
    // The second remainder keeps the index in range for negative blocks, since % takes the sign of
    // the block: with five themes, block 7 gives 2 and block -1 gives (-1 + 5) % 5 = 4.
    return themes[static_cast<size_t>(((block % n) + n) % n)];
}

int sceneryThemeCount() {
    // Must equal the number of entries in sceneryTheme's table, which wraps by its own size.
    return 5;
}

}  // namespace ma::render

namespace ma::render {

namespace {
constexpr float kUnitHeight = 1.6f;  // world height of a level-1 unit picture
bool hasPrefix(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
}  // namespace

// The sprite is tested before the node name, so a node called "Outline" that shows a unit picture
// is a Figure, not an OwnedPart. "cell" must match whole, which leaves "cell_highlight" to be
// recognised by its node name.
WorldRole worldRole(const std::string& sprite, const std::string& nodeName) {
    if (hasPrefix(sprite, "scenery:")) return WorldRole::Scenery;
    if (sprite == kCellSprite) return WorldRole::Cell;
    if (hasPrefix(sprite, "unit:") || hasPrefix(sprite, "hero:")) return WorldRole::Figure;
    if (sprite == "projectile") return WorldRole::Projectile;
    if (sprite == "dragon") return WorldRole::Dragon;
    if (nodeName == kHealthBarPart || nodeName == kOutlinePart || nodeName == kHighlightPart)
        return WorldRole::OwnedPart;
    return WorldRole::Other;
}

const char* dragonSprite(bool wingsUp) {
    return wingsUp ? "dragon" : "dragon_flap";
}

int sceneryBlock(const std::string& sprite) {
    // 8 is the length of "scenery:". atoi gives 0 for text that is no number, so "scenery:pvp"
    // shares block 0.
    return hasPrefix(sprite, "scenery:") ? std::atoi(sprite.c_str() + 8) : 0;
}

bool isRedHealthFill(const std::string& sprite) {
    return sprite.find("red") != std::string::npos || sprite.find("Red") != std::string::npos;
}

std::vector<std::string> preloadedOutlineNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= 11; ++i) {
        names.push_back(boardSpriteName("unit:m" + std::to_string(i)));
        names.push_back(boardSpriteName("unit:s" + std::to_string(i)));
    }
    return names;
}

FigureLook figureLook(const std::string& sprite, float nodeHeight, float scaleY) {
    FigureLook look;
    // Expects the plain unit name: one with "#nobadge" comes back as Unknown and would lose the
    // family flag and scale.
    look.info = describeSprite(sprite);
    look.family =
        look.info.kind == SpriteInfo::Kind::Monster || look.info.kind == SpriteInfo::Kind::Warrior;
    // Grows a family figure from 0.904 at level 1 to 1.144 at level 11.
    float levelGrow = look.family ? 0.88f + 0.024f * static_cast<float>(look.info.level) : 1.1f;
    // The painted figures leave room around them in their square pictures; at the board's
    // camera distance they need drawing larger than their node to read: a level-1 figure
    // about a cell wide, the slim archers a little taller than the round monsters.
    float artScale = 1.25f;
    if (look.info.kind == SpriteInfo::Kind::Monster) artScale = 1.6f;
    if (look.info.kind == SpriteInfo::Kind::Warrior) artScale = 1.95f;
    // With no node height and a scale of 1, a level-1 monster comes to 1.6 * 0.904 * 1.6, about
    // 2.31, and a level-1 warrior to 1.6 * 0.904 * 1.95, about 2.82.
    look.height = (nodeHeight > 0 ? nodeHeight : kUnitHeight) * scaleY * levelGrow * artScale;
    look.art = look.family ? boardSpriteName(sprite) : sprite;
    return look;
}

}  // namespace ma::render
