#pragma once
// The interface's draw order and hit test, shared by the renderer, the desktop pointer and
// the driver's tap so they always agree on what is on top.
//
// Canvases are interface nodes whose parent is not an interface node; they draw in order of
// sortOrder (ties in tree order), each canvas depth first, a node before its children and
// later siblings over earlier ones. The hit test walks that order backwards and returns the
// first active node with raycastTarget whose rect holds the point: a popup's backdrop with
// raycastTarget therefore blocks every button under it.
#include <vector>

#include "engine/math.h"
#include "engine/world.h"

namespace ma {

/// Active interface nodes in draw order (back to front).
std::vector<Node*> uiDrawOrder(const World& world);
/// Topmost raycast target under a reference-canvas point, or nullptr.
Node* uiHitTest(const World& world, Vec2 canvasPoint);
/// True when the point lies inside the node's rect on the canvas.
bool uiContains(const Node& node, Vec2 canvasPoint);

/// Tag of an interface canvas laid in a strip below the 1080 x 1920 canvas (the banner): the
/// window keeps room for it under the game instead of letting it cover the game.
inline constexpr const char* kBelowCanvasTag = "BelowCanvas";
/// Height in canvas pixels of the strip kept below the canvas: the tallest active canvas
/// tagged kBelowCanvasTag, 0 when there is none.
float uiBelowCanvasStrip(const World& world);

/// Press and release routed like a touch: a button is clicked when the release lands on the
/// same node that took the press, and that node is interactable.
class UiPointer {
public:
    /// Returns the node that took the press (nullptr when nothing interface was hit).
    Node* press(const World& world, Vec2 canvasPoint) {
        return pressOn(uiHitTest(world, canvasPoint));
    }
    /// Returns the node clicked, if any.
    Node* release(const World& world, Vec2 canvasPoint) {
        return releaseOn(uiHitTest(world, canvasPoint));
    }
    /// press() and release() for a caller that has just run uiHitTest at the point, with
    /// nothing changed since: its answer, `hit`, is used instead of a second walk.
    Node* pressOn(Node* hit);
    Node* releaseOn(Node* hit);
    Node* pressed() const { return pressed_.lock().get(); }
    /// True while the pointer is over an interface raycast target.
    static bool overUi(const World& world, Vec2 canvasPoint) {
        return uiHitTest(world, canvasPoint) != nullptr;
    }

private:
    std::weak_ptr<Node> pressed_;
};

}  // namespace ma
