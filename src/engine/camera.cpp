#include "engine/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ma {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;

float tanHalfFov(float fovDegrees) {
    // A field of view outside (0, 180) has no projection; fall back to the default 60.
    if (!(fovDegrees > 0 && fovDegrees < 180)) fovDegrees = 60;
    return std::tan(fovDegrees * 0.5f * kDegToRad);
}

}  // namespace

Plane Plane::through(Vec3 point, Vec3 normal) {
    Vec3 n = normal.normalized();
    return {n, dot(n, point)};
}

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

std::optional<Vec3> Camera::worldToScreen(Vec3 world) const {
    const Vec3 d = world - position;
    const float depth = dot(d, forward());
    if (!(depth > 1e-6f)) return std::nullopt;
    const float t = tanHalfFov(fieldOfView);
    const float ndcX = dot(d, right()) / (depth * t * aspect());
    const float ndcY = dot(d, up()) / (depth * t);
    return Vec3{(ndcX + 1) * 0.5f * screenWidth, (1 - ndcY) * 0.5f * screenHeight, depth};
}

Vec3 Camera::screenToWorld(Vec2 screen, float depth) const {
    const float w = screenWidth > 0 ? screenWidth : 1, h = screenHeight > 0 ? screenHeight : 1;
    const float t = tanHalfFov(fieldOfView);
    const float ndcX = 2 * screen.x / w - 1;
    const float ndcY = 1 - 2 * screen.y / h;
    return position + right() * (ndcX * depth * t * aspect()) + up() * (ndcY * depth * t) +
           forward() * depth;
}

Ray Camera::screenPointToRay(Vec2 screen) const {
    const float nearDepth = nearClip > 0 ? nearClip : 0.01f;
    const Vec3 onNear = screenToWorld(screen, nearDepth);
    return {onNear, (onNear - position).normalized()};
}

float Camera::pixelsPerUnitAt(float depth) const {
    if (!(depth > 0)) return 0;
    return screenHeight / (2 * depth * tanHalfFov(fieldOfView));
}

std::optional<float> intersect(const Ray& ray, const Plane& plane, float maxDistance) {
    const float denom = dot(plane.normal, ray.direction);
    if (std::fabs(denom) < 1e-8f) return std::nullopt;  // parallel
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
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return std::nullopt;
    }
    if (!(enter <= maxDistance)) return std::nullopt;
    return enter;
}

}  // namespace ma
