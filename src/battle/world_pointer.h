#pragma once
// The pointer as the battle sees it: where it is, the ray through it, whether interface
// elements are under it, and which unit took the press. Front ends and the driver feed
// pointer events in with Press/Drag/Release; units and the board read the state.
#include <memory>
#include <optional>

#include "engine/camera.h"
#include "engine/math.h"

namespace ma {

class Character;
class Node;

struct PointerState {
    Vec2 screen;
    Ray ray{{0, 0, 0}, {0, 0, 1}};
    bool overUi = false;
    /// An interface element under the pointer (or one of its parents) is tagged "Home".
    bool overHome = false;
};

/// Routes pointer events to the unit under the pointer (its press box).
class WorldPointer {
public:
    static PointerState& state();
    /// Updates the state from a canvas point through the main camera and the interface hit
    /// test, then gives the press to the nearest pressable unit the ray meets.
    /// `uiHit`, when given, is the interface hit test's answer at the point, found with
    /// nothing changed since (the pointer router's freshHit()): it stands for a second test.
    static void Press(Vec2 canvasPoint, std::optional<Node*> uiHit = std::nullopt);
    static void Drag(Vec2 canvasPoint, std::optional<Node*> uiHit = std::nullopt);
    static void Release(Vec2 canvasPoint, std::optional<Node*> uiHit = std::nullopt);
    /// The unit that took the last press, until release.
    static std::shared_ptr<Character> Pressed();
    /// Same routing with a ray given directly (tests, tools).
    static void PressRay(const Ray& ray);
    static void DragRay(const Ray& ray);
    static void ReleaseRay(const Ray& ray);
    static void Clear();
};

/// Distance along the ray to an axis-aligned box, if hit in front within maxDistance.
std::optional<float> RayBoxDistance(const Ray& ray, const Box3& box, float maxDistance);
/// Distance along the ray to a plane, if hit in front within maxDistance.
std::optional<float> RayPlaneDistance(const Ray& ray, const Plane& plane, float maxDistance);

}  // namespace ma
