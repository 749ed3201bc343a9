#pragma once
// What the game's pictures are: every unit level of both families, the bosses, the heroes,
// the flying dragon, board cells, icons, scenery props and effect sprites, by name. The
// pictures themselves are PNG files in the data folder (`art_files.h`), painted by the asset
// tool (`tools/make_assets`) or by an artist. Pure C++ (no SDL).
#include <string>
#include <string_view>
#include <vector>

#include "app/render/colors.h"
#include "engine/math.h"

namespace ma::render {

/// What a sprite name means to the art (unit family and level, hero, boss, ...).
struct SpriteInfo {
    enum class Kind { Unknown, Monster, Warrior, Boss, Hero, Dragon, Other } kind = Kind::Unknown;
    int level = 0;  ///< 1..11 for the families, 15/20 for bosses, the hero number
};
SpriteInfo describeSprite(const std::string& name);

/// Unit names are "unit:m1".."unit:m11", "unit:s1".."unit:s11", "unit:b15", "unit:b20",
/// "hero:<n>".
/// Suffix of a unit picture painted without its level badge ("unit:m5#nobadge"): the board
/// draws the badge itself at the figure's feet, at a size that stays readable.
inline constexpr std::string_view kNoBadge = "#nobadge";
/// The picture a unit standing on the board uses: its badge-less form for the two families,
/// the name itself for anything else.
std::string boardSpriteName(const std::string& name);
/// The colour of a level badge: bronze, silver, gold, then amethyst for the top levels.
Color levelBadgeColor(int level);

/// The pictures loaded ahead of time after the first frame (units, bosses, props, icons,
/// effects, the PVP mode's badges and icons).
std::vector<std::string> preloadedSpriteNames();
/// The pictures whose glowing outline is loaded ahead of time (the board's figures).
std::vector<std::string> preloadedOutlineNames();

/// Sky and ground colours of a scenery block (a block is ten stages); themes repeat.
struct SceneryTheme {
    Color skyTop, skyBottom, ground, groundDark, accent;
    std::vector<std::string> props;  ///< prop sprite names placed around the arena
};
SceneryTheme sceneryTheme(int block);
int sceneryThemeCount();

}  // namespace ma::render

namespace ma::render {

// How the scene shows the art ------------------------------------------------------------
// The game's conventions for world nodes (which sprite names are figures, which child nodes
// are parts a figure or cell draws itself) and the figures' proportions live here, beside
// the pictures they describe, so that what draws the scene never matches names itself.

/// What a world node is to the scene, from its sprite and node name.
enum class WorldRole {
    Scenery,     ///< "scenery:<block>": sky, ground, arena floor and props of a block
    Cell,        ///< a board cell, drawn flat on the ground with its highlight
    Figure,      ///< a unit, boss or hero standing on the board
    Projectile,  ///< a shot in flight, drawn with its trail
    Dragon,      ///< the flying creature
    OwnedPart,   ///< drawn by the figure or cell that owns it (health bar, outline, highlight)
    Other,       ///< anything else: its text or its visual
};
WorldRole worldRole(const std::string& sprite, const std::string& nodeName);

/// Names of the child nodes a figure or a cell shows through its own drawing.
inline constexpr const char* kHighlightPart = "Highlight";
inline constexpr const char* kOutlinePart = "Outline";
inline constexpr const char* kHealthBarPart = "SprHP";
inline constexpr const char* kHealthFillPart = "SprProgressHP";

/// Pictures the scene draws on its own.
inline constexpr const char* kCellSprite = "cell";
inline constexpr const char* kCellHighlightSprite = "cell_highlight";
/// The dragon's two wing strokes.
const char* dragonSprite(bool wingsUp);
/// The tutorial pointer, drawn stretched towards where the hand goes, and its head.
inline constexpr const char* kStretchArrowSprite = "icon:arrow";
inline constexpr const char* kArrowHeadSprite = "icon:arrow_head";

/// The scenery block of a "scenery:<block>" sprite.
int sceneryBlock(const std::string& sprite);
/// Whether a health bar's fill picture is the enemies' red one.
bool isRedHealthFill(const std::string& sprite);

/// Where the feet sit in a figure's picture and in a prop's, as a share of its height.
inline constexpr float kFigureFeetRow = 238.f / 256.f;
inline constexpr float kPropFeetRow = 246.f / 256.f;
/// World width of a board cell: a figure of the two families is never drawn wider.
inline constexpr float kCellFitWidth = 1.2f;
/// World radius of a level badge on the board.
inline constexpr float kBadgeRadius = 0.21f;

/// How a figure is drawn on the board.
struct FigureLook {
    SpriteInfo info;
    /// One of the two families: drawn without the badge in its art (the badge goes at its
    /// feet), never wider than its cell, shot from range when a warrior.
    bool family = false;
    /// The picture used on the board.
    std::string art;
    /// World height of the picture before it is fitted into its cell.
    float height = 0;
};
/// `nodeHeight` is the node's own height (0 when it has none), `scaleY` its world scale.
FigureLook figureLook(const std::string& sprite, float nodeHeight, float scaleY);

}  // namespace ma::render
