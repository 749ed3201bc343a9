#include "battle/world_pointer.h"

#include <cmath>
#include <limits>

#include "battle/character.h"
#include "battle/game_controller.h"

namespace ma {

namespace {
PointerState g_state;
std::shared_ptr<Character> g_pressed;
constexpr float kPressRayLength = 100.f;
}  // namespace

PointerState& WorldPointer::state() {
    return g_state;
}
std::shared_ptr<Character> WorldPointer::Pressed() {
    return g_pressed;
}

void WorldPointer::Clear() {
    g_state = PointerState{};
    g_pressed = nullptr;
}

void WorldPointer::PressRay(const Ray& ray) {
    g_state.ray = ray;
    g_pressed = nullptr;
    auto* gc = GameController::Intance;
    if (!gc || !gc->Base) return;
    std::shared_ptr<Character> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& child : gc->Base->children()) {
        if (child->destroyPending() || !child->activeInHierarchy()) continue;
        auto c = child->getBehaviour<Character>();
        if (!c || !c->boxColliderEnabled) continue;
        if (auto d = RayBoxDistance(ray, c->PressBox(), kPressRayLength); d && *d < bestDistance) {
            bestDistance = *d;
            best = c;
        }
    }
    if (!best) return;
    best->OnMouseDown();
    if (best->Pressing()) g_pressed = best;
}

void WorldPointer::DragRay(const Ray& ray) {
    g_state.ray = ray;
    if (Live(g_pressed)) g_pressed->OnMouseDrag();
}

void WorldPointer::ReleaseRay(const Ray& ray) {
    g_state.ray = ray;
    auto pressed = std::move(g_pressed);
    g_pressed = nullptr;
    if (Live(pressed)) pressed->OnMouseUp();
}

std::optional<float> RayBoxDistance(const Ray& ray, const Box3& box, float maxDistance) {
    float tMin = 0, tMax = maxDistance;
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.center.x - box.halfExtents.x, box.center.y - box.halfExtents.y,
                         box.center.z - box.halfExtents.z};
    const float hi[3] = {box.center.x + box.halfExtents.x, box.center.y + box.halfExtents.y,
                         box.center.z + box.halfExtents.z};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-8f) {
            if (o[a] < lo[a] || o[a] > hi[a]) return std::nullopt;
            continue;
        }
        float t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return std::nullopt;
    }
    return tMin;
}

std::optional<float> RayPlaneDistance(const Ray& ray, const Plane& plane, float maxDistance) {
    float denom = dot(plane.normal, ray.direction);
    if (std::fabs(denom) < 1e-8f) return std::nullopt;
    float t = (plane.distance - dot(plane.normal, ray.origin)) / denom;
    if (t < 0 || t > maxDistance) return std::nullopt;
    return t;
}

}  // namespace ma
