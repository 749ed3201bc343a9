#include "app/render/viewport.h"

#include <algorithm>

namespace ma::render {

Viewport Viewport::fit(int targetWidth, int targetHeight, float strip) {
    Viewport v;
    v.strip = std::max(strip, 0.f);
    if (targetWidth <= 0 || targetHeight <= 0) {
        v.scale = 0;
        return v;
    }
    const float tall = kCanvasHeight + v.strip;
    v.scale = std::min(static_cast<float>(targetWidth) / kCanvasWidth,
                       static_cast<float>(targetHeight) / tall);
    v.offsetX = (static_cast<float>(targetWidth) - kCanvasWidth * v.scale) / 2;
    v.offsetY = (static_cast<float>(targetHeight) - tall * v.scale) / 2;
    return v;
}

Vec2 Viewport::toCanvas(Vec2 target) const {
    if (scale <= 0) return {};
    return {(target.x - offsetX) / scale, (target.y - offsetY) / scale};
}

bool Viewport::containsTarget(Vec2 target) const {
    // Half a target pixel of slack: the fit is computed in floats and an edge pixel of the
    // window must still count as the canvas.
    if (scale <= 0) return false;
    return target.x >= offsetX - 0.5f && target.y >= offsetY - 0.5f &&
           target.x <= offsetX + width() + 0.5f && target.y <= offsetY + heightWithStrip() + 0.5f;
}

}  // namespace ma::render
