#pragma once
// Where the 1080 x 1920 reference canvas sits inside a window: the largest 9:16 rectangle
// that fits, centred, with bars on the other sides. A strip kept below the canvas (the
// banner's) is fitted with it, so the canvas stands above the strip and the strip never
// covers it. Shared by drawing and by the pointer so a touch always lands where the player
// saw the button.
#include "engine/math.h"

namespace ma::render {

inline constexpr float kCanvasWidth = 1080.f;
inline constexpr float kCanvasHeight = 1920.f;

/// Maps reference-canvas pixels to target pixels: target = offset + canvas * scale.
/// Points of the strip below the canvas have canvas heights from 1920 to 1920 + strip.
struct Viewport {
    float offsetX = 0;
    float offsetY = 0;
    float scale = 1;
    float strip = 0;  ///< canvas pixels kept below the canvas

    /// Letterboxed fit in a target of that size of the canvas with `strip` canvas pixels
    /// kept below it (a zero size gives scale 0).
    static Viewport fit(int targetWidth, int targetHeight, float strip = 0);

    Vec2 toTarget(Vec2 canvas) const {
        return {offsetX + canvas.x * scale, offsetY + canvas.y * scale};
    }
    Vec2 toCanvas(Vec2 target) const;
    /// True when a target point lies on the canvas or on the strip below it rather than on
    /// a bar.
    bool containsTarget(Vec2 target) const;
    float width() const { return kCanvasWidth * scale; }
    float height() const { return kCanvasHeight * scale; }
    /// Height in target pixels of the canvas and the strip below it.
    float heightWithStrip() const { return (kCanvasHeight + strip) * scale; }
};

}  // namespace ma::render
