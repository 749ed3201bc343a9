#pragma once
// Perspective camera math: projection of world points to the screen and back, pointer rays,
// and ray hits against planes and boxes. Screen coordinates are pixels of the target
// (by default the 1080 x 1920 reference canvas), origin top left, y down.
// (API fixed here so the game and the front end can code against it; implemented in camera.cpp.)
#include <optional>

#include "engine/math.h"

namespace ma {

struct Ray {
    Vec3 origin;
    Vec3 direction;  ///< unit length
    Vec3 at(float t) const { return origin + direction * t; }
};

struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;  ///< plane: dot(normal, p) == distance
};

/// Axis-aligned box given by its centre and half extents.
struct Box3 {
    Vec3 center;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
};

class Camera {
public:
    Vec3 position{0, 10, -10};
    Vec3 rotation{45, 0, 0};  ///< Euler degrees: x pitch (down positive), y yaw, z roll
    float fieldOfView = 60;   ///< vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    float screenWidth = 1080;
    float screenHeight = 1920;

    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;

    /// Screen point (pixels) and depth along forward; nullopt when behind the camera.
    std::optional<Vec3> worldToScreen(Vec3 world) const;
    /// Point at `depth` along forward under the screen pixel.
    Vec3 screenToWorld(Vec2 screen, float depth) const;
    /// Ray from the camera through a screen pixel.
    Ray screenPointToRay(Vec2 screen) const;
    /// World size of one screen pixel at a given depth (for sizing sprites).
    float pixelsPerUnitAt(float depth) const;
};

/// Distance along the ray to the plane, if it is hit in front within maxDistance.
std::optional<float> intersect(const Ray& ray, const Plane& plane, float maxDistance = 1e9f);
/// Distance along the ray to the box, if it is hit in front within maxDistance.
std::optional<float> intersect(const Ray& ray, const Box3& box, float maxDistance = 1e9f);

}  // namespace ma
