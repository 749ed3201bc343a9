#pragma once
// The PVP mode's pictures, painted in the same style as the rest of the game's art: country
// flags drawn from a two-letter code ("flag:VN"), the seven rank badges ("rank:0" Iron …
// "rank:6" Master), the unlit cup, the shard, the pencil, the crossed swords of the curtain,
// the searching spinner and the shine behind a result.
#include <optional>
#include <string>
#include <vector>

#include "make_assets/unit_paint.h"

namespace ma::render {

/// Paints a PVP sprite, or nullopt for names that are not PVP pictures. Any "flag:" name
/// paints: codes without a drawing of their own get a banded flag of their own colours with
/// the code written on it, so every country shows a flag.
std::optional<Picture> paintPvpSprite(const std::string& name, const TextPainter& text = {});

/// Country codes with a drawing of their own.
std::vector<std::string> drawnFlagCodes();

}  // namespace ma::render
