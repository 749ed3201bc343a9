#include "app/render/viewport.h"

#include <algorithm>

namespace ma::render {

Viewport Viewport::fit(int targetWidth, int targetHeight) {
    Viewport v;
    if (targetWidth <= 0 || targetHeight <= 0) {
        v.scale = 0;
        return v;
    }
    v.scale = std::min(static_cast<float>(targetWidth) / kCanvasWidth,
                       static_cast<float>(targetHeight) / kCanvasHeight);
    v.offsetX = (static_cast<float>(targetWidth) - kCanvasWidth * v.scale) / 2;
    v.offsetY = (static_cast<float>(targetHeight) - kCanvasHeight * v.scale) / 2;
    return v;
}

Vec2 Viewport::toCanvas(Vec2 target) const {
    if (scale <= 0) return {};
    return {(target.x - offsetX) / scale, (target.y - offsetY) / scale};
}

bool Viewport::containsTarget(Vec2 target) const {
    Vec2 c = toCanvas(target);
    return scale > 0 && c.x >= 0 && c.y >= 0 && c.x <= kCanvasWidth && c.y <= kCanvasHeight;
}

}  // namespace ma::render
