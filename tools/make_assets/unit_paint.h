#pragma once
// The game's own pictures, painted by code: every unit level of both families, the bosses, the
// heroes, the flying dragon, board cells, icons, scenery props and effect sprites. The asset
// tool writes them as the PNG files the game loads; text such as the level badge number comes
// through a callback the tool fills with the game's font.
#include <functional>
#include <optional>
#include <string>

#include "app/render/unit_art.h"
#include "make_assets/paint.h"

namespace ma::render {

/// Draws `text` centred at (cx, cy) with a pixel height `size` into the picture.
using TextPainter =
    std::function<void(Picture&, const std::string& text, float cx, float cy, float size, Color c)>;

/// Paints a named sprite, or nullopt for names the art does not know (names as in
/// `describeSprite`; "<unit>#nobadge" is a family unit without its level badge).
std::optional<Picture> paintSprite(const std::string& name, const TextPainter& text = {});

}  // namespace ma::render
