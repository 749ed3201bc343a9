#pragma once
// Where the 1080 x 1920 reference canvas sits inside a window: the largest 9:16 rectangle
// that fits, centred, with bars on the other sides. Shared by drawing and by the pointer so
// a touch always lands where the player saw the button.
#include "engine/math.h"

namespace ma::render {

inline constexpr float kCanvasWidth = 1080.f;
inline constexpr float kCanvasHeight = 1920.f;

/// Maps reference-canvas pixels to target pixels: target = offset + canvas * scale.
struct Viewport {
    float offsetX = 0;
    float offsetY = 0;
    float scale = 1;

    /// Letterboxed fit of the canvas in a target of that size (a zero size gives scale 0).
    static Viewport fit(int targetWidth, int targetHeight);

    Vec2 toTarget(Vec2 canvas) const {
        return {offsetX + canvas.x * scale, offsetY + canvas.y * scale};
    }
    Vec2 toCanvas(Vec2 target) const;
    /// True when a target point lies on the canvas rather than on a bar.
    bool containsTarget(Vec2 target) const;
    float width() const { return kCanvasWidth * scale; }
    float height() const { return kCanvasHeight * scale; }
};

}  // namespace ma::render
