#pragma once
// Perspective camera math: projection of world points to the screen and back, pointer rays,
// and ray hits against planes and boxes. Screen coordinates are pixels of the target
// (by default the 1080 x 1920 reference canvas), origin top left, y down.
//
// World space is left-handed with y up; an unrotated camera looks along +z. Euler angles turn
// a direction by z (roll), then x (pitch, positive tilts the view down), then y (yaw, positive
// turns it right).
#include <optional>

#include "engine/math.h"

namespace ma {

/// A half line from an origin along a direction.
struct Ray {
    Vec3 origin;
    Vec3 direction;  ///< unit length
    Vec3 at(float t) const { return origin + direction * t; }
};

/// An infinite plane; rays hit it from either side.
struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;  ///< plane: dot(normal, p) == distance
    /// The plane through `point` facing `normal` (normalised here).
    static Plane through(Vec3 point, Vec3 normal);
};

/// Axis-aligned box given by its centre and half extents.
struct Box3 {
    Vec3 center;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
};

/// Turns a direction by Euler degrees in the camera's order (z, then x, then y).
Vec3 rotateByEuler(Vec3 eulerDegrees, Vec3 v);

class Camera;

/// What projecting through a camera takes of it: where it stands, its axes, the tangent of
/// half its field of view and its aspect. A frame projects hundreds of points through one
/// camera, and working the axes out costs a dozen sines and cosines, so a caller may keep
/// one of these while the camera stays the same; it gives the very bits the camera would.
class CameraProjection {
public:
    CameraProjection() = default;
    explicit CameraProjection(const Camera& camera);

    /// Whether this was made from a camera whose projecting fields are, bit for bit, these
    /// (the clip planes take no part in it); never for any camera when default made.
    bool isFor(const Camera& camera) const;

    /// As Camera::worldToScreen.
    std::optional<Vec3> worldToScreen(Vec3 world) const;
    /// As Camera::screenToWorld.
    Vec3 screenToWorld(Vec2 screen, float depth) const;
    /// As Camera::pixelsPerUnitAt.
    float pixelsPerUnitAt(float depth) const;

private:
    // The camera fields it was made from, to tell whether it is still for a camera.
    Vec3 position_, rotation_;
    float fieldOfView_ = 0, screenWidth_ = 0, screenHeight_ = 0;
    // What was worked out of them.
    Vec3 forward_, right_, up_;
    float tanHalfFov_ = 0, aspect_ = 0;
    bool made_ = false;
};

/// Where the world camera stands and how it projects; the game tweens position and rotation.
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
    /// Width over height of the screen (9:16 when the size is not set).
    float aspect() const;

    /// Screen point (pixels) and depth along forward; nullopt when behind the camera.
    std::optional<Vec3> worldToScreen(Vec3 world) const;
    /// Point at `depth` along forward under the screen pixel.
    Vec3 screenToWorld(Vec2 screen, float depth) const;
    /// Ray through a screen pixel, starting on the near clip plane (so hit distances count
    /// from there, and nothing closer than the near plane is hit).
    Ray screenPointToRay(Vec2 screen) const;
    /// Screen pixels covered by one world unit at a given depth along forward (for sizing
    /// sprites); 0 at or behind the camera.
    float pixelsPerUnitAt(float depth) const;
};

/// Distance along the ray to the plane, if it is hit in front within maxDistance.
std::optional<float> intersect(const Ray& ray, const Plane& plane, float maxDistance = 1e9f);
/// Distance along the ray to the box, if it is hit in front within maxDistance; 0 when the
/// ray starts inside it.
std::optional<float> intersect(const Ray& ray, const Box3& box, float maxDistance = 1e9f);

}  // namespace ma
