/*
 * Returns a changed copy of a colour: lightened towards white, darkened towards black, or given
 * another opacity.
 */
#include "app/render/colors.h"

namespace ma::render {

Color lighten(Color c, float t) {
    return {lerp(c.r, 1, t), lerp(c.g, 1, t), lerp(c.b, 1, t), c.a};
}
Color darken(Color c, float t) {
    return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), c.a};
}
Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

}  // namespace ma::render
