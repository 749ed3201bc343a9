#include "app/render/projection.h"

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

std::optional<Vec3> projectToCanvas(const Camera& c, Vec3 world) {
    // A frame projects hundreds of points through one camera: what projecting takes of it
    // is kept for as long as the camera stays the same, instead of a dozen sines and
    // cosines at every point.
    thread_local CameraProjection kept;
    if (!kept.isFor(c)) kept = CameraProjection(c);
    const std::optional<Vec3> s = kept.worldToScreen(world);
    // Points closer than the near plane would blow up to huge sprites: not drawn.
    if (s && s->z < c.nearClip) return std::nullopt;
    return s;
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
