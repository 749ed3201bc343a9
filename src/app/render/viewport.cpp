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
    // Half a target pixel of slack: the fit is computed in floats and an edge pixel of the
    // window must still count as the canvas.
    if (scale <= 0) return false;
    return target.x >= offsetX - 0.5f && target.y >= offsetY - 0.5f &&
           target.x <= offsetX + width() + 0.5f && target.y <= offsetY + height() + 0.5f;
}

}  // namespace ma::render
