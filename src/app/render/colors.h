#pragma once
// Colour shades the scene and the art share: a lighter or darker tone of a colour, and a
// colour at another opacity.
#include "engine/math.h"

namespace ma::render {

Color lighten(Color c, float amount);
Color darken(Color c, float amount);
Color withAlpha(Color c, float a);

}  // namespace ma::render
