#include "app/render/projection.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace ma::render {

Vec3 cameraForward(const Camera& c) {
    return c.forward();
}
Vec3 cameraRight(const Camera& c) {
    return c.right();
}
Vec3 cameraUp(const Camera& c) {
    return c.up();
}

namespace {

// What projecting through a camera takes of it, worked out once for as long as the camera
// stays the same: its axes and the tangent of half its field of view cost a dozen sines and
// cosines, and a frame projects hundreds of points through one camera. The numbers are the
// camera's own (Camera::worldToScreen), computed the same way, so every point lands on the
// same bits.
struct Projector {
    Vec3 position, rotation;
    float fieldOfView = 0, screenWidth = 0, screenHeight = 0;
    Vec3 forward, right, up;
    float tanHalfFov = 0, aspect = 0;
    bool made = false;

    bool isFor(const Camera& c) const {
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        return made && same(position, c.position) && same(rotation, c.rotation) &&
               same(fieldOfView, c.fieldOfView) && same(screenWidth, c.screenWidth) &&
               same(screenHeight, c.screenHeight);
    }
    void makeFor(const Camera& c) {
        position = c.position;
        rotation = c.rotation;
        fieldOfView = c.fieldOfView;
        screenWidth = c.screenWidth;
        screenHeight = c.screenHeight;
        forward = c.forward();
        right = c.right();
        up = c.up();
        aspect = c.aspect();
        // As the camera's: a field of view outside (0, 180) is taken as 60 degrees.
        float fov = fieldOfView;
        if (!(fov > 0 && fov < 180)) fov = 60;
        tanHalfFov = std::tan(fov * 0.5f * (std::numbers::pi_v<float> / 180.f));
        made = true;
    }
};

}  // namespace

std::optional<Vec3> projectToCanvas(const Camera& c, Vec3 world) {
    thread_local Projector p;
    if (!p.isFor(c)) p.makeFor(c);
    const Vec3 d = world - p.position;
    const float depth = dot(d, p.forward);
    if (!(depth > 1e-6f)) return std::nullopt;
    const float ndcX = dot(d, p.right) / (depth * p.tanHalfFov * p.aspect);
    const float ndcY = dot(d, p.up) / (depth * p.tanHalfFov);
    // Points closer than the near plane would blow up to huge sprites: not drawn.
    if (depth < c.nearClip) return std::nullopt;
    return Vec3{(ndcX + 1) * 0.5f * p.screenWidth, (1 - ndcY) * 0.5f * p.screenHeight, depth};
}

Ray canvasRay(const Camera& c, Vec2 p) {
    return c.screenPointToRay(p);
}

std::optional<float> intersectGround(const Ray& r, float height) {
    return intersect(r, Plane{{0, 1, 0}, height});
}

float canvasPixelsPerUnit(const Camera& c, float depth) {
    float fov = c.fieldOfView > 0 && c.fieldOfView < 180 ? c.fieldOfView : 60.f;
    float t = std::tan(fov * 3.14159265358979f / 360.f);
    return depth > 1e-6f && t > 1e-6f ? (c.screenHeight / 2) / (depth * t) : 0.f;
}

}  // namespace ma::render
