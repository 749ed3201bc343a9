/*
 * Sends a press to the nearest unit the ray meets and keeps that unit for the drag and release
 * that follow. PressRay() chooses it, DragRay() and ReleaseRay() reuse it without searching again,
 * so a drag stays with its unit even when the pointer leaves it.
 */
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
    // OnMouseDown() may turn the press down; the unit is kept only if it reports that it is
    // pressing.
    if (best->Pressing()) g_pressed = best;
}

void WorldPointer::DragRay(const Ray& ray) {
    g_state.ray = ray;
    if (Live(g_pressed)) g_pressed->OnMouseDrag();
}

void WorldPointer::ReleaseRay(const Ray& ray) {
    g_state.ray = ray;
    // The held unit is let go before OnMouseUp() runs, so Pressed() is already empty inside that
    // call.
    auto pressed = std::move(g_pressed);
    g_pressed = nullptr;
    if (Live(pressed)) pressed->OnMouseUp();
}

std::optional<float> RayBoxDistance(const Ray& ray, const Box3& box, float maxDistance) {
    return intersect(ray, box, maxDistance);
}

std::optional<float> RayPlaneDistance(const Ray& ray, const Plane& plane, float maxDistance) {
    return intersect(ray, plane, maxDistance);
}

}  // namespace ma
