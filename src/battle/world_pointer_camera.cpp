// Pointer events from screen points: kept apart from the routing so code that only routes
// rays does not need the camera.
#include "battle/world_pointer.h"
#include "engine/engine.h"
#include "engine/ui_hit_test.h"

namespace ma {

namespace {
void updateFromScreen(Vec2 p, std::optional<Node*> uiHit) {
    auto& s = WorldPointer::state();
    s.screen = p;
    s.ray = ma::mainCamera().screenPointToRay(p);
    Node* hit = uiHit ? *uiHit : uiHitTest(ma::world(), p);
    s.overUi = hit != nullptr;
    s.overHome = false;
    for (Node* n = hit; n; n = n->parent())
        if (n->tag == "Home") s.overHome = true;
}
}  // namespace

void WorldPointer::Press(Vec2 canvasPoint, std::optional<Node*> uiHit) {
    updateFromScreen(canvasPoint, uiHit);
    PressRay(state().ray);
}

void WorldPointer::Drag(Vec2 canvasPoint, std::optional<Node*> uiHit) {
    updateFromScreen(canvasPoint, uiHit);
    DragRay(state().ray);
}

void WorldPointer::Release(Vec2 canvasPoint, std::optional<Node*> uiHit) {
    updateFromScreen(canvasPoint, uiHit);
    ReleaseRay(state().ray);
}

}  // namespace ma
