/*
 * Maps points between world and screen and finds where pointer rays hit. A CameraProjection works
 * out the axes, tangent and aspect once when built; Camera's own point conversions build a
 * temporary one for each call, so both routes share the same arithmetic. Rays from
 * screenPointToRay go into the intersect overloads, whose distances count from the ray's origin.
 */
#include "engine/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace ma {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;

float tanHalfFov(float fovDegrees) {
    // A field of view outside (0, 180) has no projection; fall back to the default 60.
    if (!(fovDegrees > 0 && fovDegrees < 180)) fovDegrees = 60;
    // Half the angle spans from the view axis to the screen's edge: 90 degrees gives tan 45 = 1,
    // so at depth 10 the view reaches 10 units up and 10 down.
    return std::tan(fovDegrees * 0.5f * kDegToRad);
}

float pixelsPerUnit(float screenHeight, float depth, float tanHalf) {
    // Written as a negated test so that a NaN depth gives 0 too. With height 1920, depth 10 and
    // tangent 1 the result below is 1920 / 20 = 96 pixels.
    if (!(depth > 0)) return 0;
    return screenHeight / (2 * depth * tanHalf);
}

}  // namespace

Plane Plane::through(Vec3 point, Vec3 normal) {
    Vec3 n = normal.normalized();
    // The distance must come from the normalised normal: point (0, 3, 0) with normal (0, 2, 0)
    // gives distance 3, not 6.
    return {n, dot(n, point)};
}

// The three turns do not commute, so their order is part of the result. With pitch 45, (0, 0, 1)
// is unchanged by the roll, becomes about (0, -0.71, 0.71) in the pitch and stays so at yaw 0.
Vec3 rotateByEuler(Vec3 e, Vec3 v) {
    const float z = e.z * kDegToRad, x = e.x * kDegToRad, y = e.y * kDegToRad;
    // Roll about z.
    Vec3 a{v.x * std::cos(z) - v.y * std::sin(z), v.x * std::sin(z) + v.y * std::cos(z), v.z};
    // Pitch about x: a positive angle turns +z toward -y (looking down).
    Vec3 b{a.x, a.y * std::cos(x) - a.z * std::sin(x), a.y * std::sin(x) + a.z * std::cos(x)};
    // Yaw about y: a positive angle turns +z toward +x.
    return {b.x * std::cos(y) + b.z * std::sin(y), b.y, -b.x * std::sin(y) + b.z * std::cos(y)};
}

Vec3 Camera::forward() const {
    return rotateByEuler(rotation, {0, 0, 1});
}
Vec3 Camera::right() const {
    return rotateByEuler(rotation, {1, 0, 0});
}
Vec3 Camera::up() const {
    return rotateByEuler(rotation, {0, 1, 0});
}

float Camera::aspect() const {
    if (screenWidth > 0 && screenHeight > 0) return screenWidth / screenHeight;
    return 9.f / 16.f;
}

CameraProjection::CameraProjection(const Camera& c)
    : position_(c.position),
      rotation_(c.rotation),
      fieldOfView_(c.fieldOfView),
      screenWidth_(c.screenWidth),
      screenHeight_(c.screenHeight),
      forward_(c.forward()),
      right_(c.right()),
      up_(c.up()),
      tanHalfFov_(tanHalfFov(c.fieldOfView)),
      aspect_(c.aspect()),
      made_(true) {}

bool CameraProjection::isFor(const Camera& c) const {
    // Bit for bit, so a field set to the value it had (or a NaN) is still the same camera.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return made_ && same(position_, c.position) && same(rotation_, c.rotation) &&
           same(fieldOfView_, c.fieldOfView) && same(screenWidth_, c.screenWidth) &&
           same(screenHeight_, c.screenHeight);
}

std::optional<Vec3> CameraProjection::worldToScreen(Vec3 world) const {
    const Vec3 d = world - position_;
    const float depth = dot(d, forward_);
    // Keeps the divisions below away from zero and from negative depths, which would mirror the
    // point; a NaN depth is refused as well.
    if (!(depth > 1e-6f)) return std::nullopt;
    // The field of view is vertical, so only the horizontal extent is scaled by the aspect.
    const float ndcX = dot(d, right_) / (depth * tanHalfFov_ * aspect_);
    const float ndcY = dot(d, up_) / (depth * tanHalfFov_);
    // On screen both coordinates run from -1 to 1, and y flips because pixels count downward. On
    // 1080 x 1920, (0.5, 0.5) becomes pixel (810, 480).
    return Vec3{(ndcX + 1) * 0.5f * screenWidth_, (1 - ndcY) * 0.5f * screenHeight_, depth};
}

// The inverse of worldToScreen: feeding back its x, y and depth returns the same point, up to
// rounding.
Vec3 CameraProjection::screenToWorld(Vec2 screen, float depth) const {
    // An unset size counts as 1 to avoid dividing by zero.
    const float w = screenWidth_ > 0 ? screenWidth_ : 1, h = screenHeight_ > 0 ? screenHeight_ : 1;
    const float ndcX = 2 * screen.x / w - 1;
    const float ndcY = 1 - 2 * screen.y / h;
    return position_ + right_ * (ndcX * depth * tanHalfFov_ * aspect_) +
           up_ * (ndcY * depth * tanHalfFov_) + forward_ * depth;
}

float CameraProjection::pixelsPerUnitAt(float depth) const {
    return pixelsPerUnit(screenHeight_, depth, tanHalfFov_);
}

std::optional<Vec3> Camera::worldToScreen(Vec3 world) const {
    return CameraProjection(*this).worldToScreen(world);
}

Vec3 Camera::screenToWorld(Vec2 screen, float depth) const {
    return CameraProjection(*this).screenToWorld(screen, depth);
}

Ray Camera::screenPointToRay(Vec2 screen) const {
    // The depth must be above zero, or the point would coincide with the camera and leave no
    // direction to normalise.
    const float nearDepth = nearClip > 0 ? nearClip : 0.01f;
    const Vec3 onNear = screenToWorld(screen, nearDepth);
    return {onNear, (onNear - position).normalized()};
}

float Camera::pixelsPerUnitAt(float depth) const {
    // Only the tangent: the axes a whole projection works out are not needed here.
    return pixelsPerUnit(screenHeight, depth, tanHalfFov(fieldOfView));
}

std::optional<float> intersect(const Ray& ray, const Plane& plane, float maxDistance) {
    const float denom = dot(plane.normal, ray.direction);
    if (std::fabs(denom) < 1e-8f) return std::nullopt;  // parallel
    // For the plane y = 0, a ray from height 10 with direction y of -0.5 gives (0 - 10) / -0.5 =
    // 20.
    const float t = (plane.distance - dot(plane.normal, ray.origin)) / denom;
    if (!(t >= 0) || t > maxDistance) return std::nullopt;
    return t;
}

std::optional<float> intersect(const Ray& ray, const Box3& box, float maxDistance) {
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.center.x - box.halfExtents.x, box.center.y - box.halfExtents.y,
                         box.center.z - box.halfExtents.z};
    const float hi[3] = {box.center.x + box.halfExtents.x, box.center.y + box.halfExtents.y,
                         box.center.z + box.halfExtents.z};
    // Starting at 0 rather than minus infinity makes a ray that begins inside the box report 0,
    // and rejects a box behind it, whose leave is negative.
    float enter = 0;
    float leave = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            // Parallel to this slab: inside it or never.
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i];
        float t2 = (hi[i] - o[i]) / d[i];
        // A ray going in the negative direction meets the high side first: from 5 with direction
        // -1, the slab -1..1 gives 6 and 4, swapped to enter at 4 and leave at 6.
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        // The ray is in the box only while it is in all three slabs, so intervals that do not
        // overlap mean a miss.
        if (enter > leave) return std::nullopt;
    }
    if (!(enter <= maxDistance)) return std::nullopt;
    return enter;
}

}  // namespace ma
