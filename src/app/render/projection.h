#pragma once
// The renderer's one door to the perspective camera: world points to reference-canvas
// pixels (nothing nearer than the near plane), canvas pixels to pointer rays, and the size
// of a world unit on screen at a depth, all on the engine's Camera.
#include <cmath>
#include <optional>

#include "engine/camera.h"

namespace ma::render {

/// Canvas pixel (x, y) and depth along the camera's forward; nullopt behind the near plane.
std::optional<Vec3> projectToCanvas(const Camera& camera, Vec3 world);
/// Ray from the camera through a canvas pixel.
Ray canvasRay(const Camera& camera, Vec2 canvas);
/// Canvas pixels covered by one world unit at a depth.
float canvasPixelsPerUnit(const Camera& camera, float depth);
/// Distance along the ray to the horizontal plane y = height, when it is hit in front.
std::optional<float> intersectGround(const Ray& ray, float height = 0);
Vec3 cameraForward(const Camera& camera);
Vec3 cameraRight(const Camera& camera);
Vec3 cameraUp(const Camera& camera);

/// p turned about c by degrees as the screen shows a positive z rotation (counter-clockwise).
inline Vec2 rotateAround(Vec2 p, Vec2 c, float degrees) {
    if (degrees == 0) return p;
    float a = -degrees * 3.14159265358979f / 180.f;
    float cs = std::cos(a), sn = std::sin(a);
    Vec2 d = p - c;
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

}  // namespace ma::render
