#pragma once
// The renderer's one door to the perspective camera: world points to reference-canvas
// pixels and canvas pixels to pointer rays. Until the engine's camera implementation is in,
// this holds a local copy of the same math (pitch down positive, yaw about +y, canvas y down)
// so everything else already goes through the Camera fields; swap the bodies for
// Camera::worldToScreen / screenPointToRay when it lands.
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

}  // namespace ma::render
