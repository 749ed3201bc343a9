#include "app/render/projection.h"

#include <cmath>

namespace ma::render {
namespace {

constexpr float kDeg = 3.14159265358979f / 180.f;

// Rotates a camera-space direction by roll (z), then pitch (x), then yaw (y), the order the
// engine's Euler angles use.
Vec3 rotate(const Camera& c, Vec3 v) {
    float cz = std::cos(c.rotation.z * kDeg), sz = std::sin(c.rotation.z * kDeg);
    Vec3 a{v.x * cz - v.y * sz, v.x * sz + v.y * cz, v.z};
    float cx = std::cos(c.rotation.x * kDeg), sx = std::sin(c.rotation.x * kDeg);
    Vec3 b{a.x, a.y * cx - a.z * sx, a.y * sx + a.z * cx};
    float cy = std::cos(c.rotation.y * kDeg), sy = std::sin(c.rotation.y * kDeg);
    return {b.x * cy + b.z * sy, b.y, -b.x * sy + b.z * cy};
}

float focal(const Camera& c) {
    float t = std::tan(c.fieldOfView * kDeg / 2);
    return t > 1e-6f ? (c.screenHeight / 2) / t : 1.f;
}

}  // namespace

Vec3 cameraForward(const Camera& c) { return rotate(c, {0, 0, 1}); }
Vec3 cameraRight(const Camera& c) { return rotate(c, {1, 0, 0}); }
Vec3 cameraUp(const Camera& c) { return rotate(c, {0, 1, 0}); }

std::optional<Vec3> projectToCanvas(const Camera& c, Vec3 world) {
    Vec3 d = world - c.position;
    float z = dot(d, cameraForward(c));
    if (z < c.nearClip) return std::nullopt;
    float f = focal(c);
    float x = dot(d, cameraRight(c));
    float y = dot(d, cameraUp(c));
    return Vec3{c.screenWidth / 2 + x / z * f, c.screenHeight / 2 - y / z * f, z};
}

Ray canvasRay(const Camera& c, Vec2 p) {
    float f = focal(c);
    Vec3 local{(p.x - c.screenWidth / 2) / f, -(p.y - c.screenHeight / 2) / f, 1};
    return Ray{c.position, rotate(c, local).normalized()};
}

std::optional<float> intersectGround(const Ray& r, float height) {
    if (std::fabs(r.direction.y) < 1e-6f) return std::nullopt;
    float t = (height - r.origin.y) / r.direction.y;
    if (t < 0) return std::nullopt;
    return t;
}

float canvasPixelsPerUnit(const Camera& c, float depth) { return depth > 1e-6f ? focal(c) / depth : 0.f; }

}  // namespace ma::render
