#pragma once
// One cell of the merge board: the unit standing on it, its two arrival effects, its
// row/column, its highlight and the box the drop ray hits.
#include <memory>

#include "engine/camera.h"
#include "engine/node.h"
#include "engine/particle_effect.h"

namespace ma {

class Character;

class Box : public CloneableBehaviour<Box> {
public:
    std::shared_ptr<Character> CharTarget;
    std::shared_ptr<ParticleEffect> EffectMerge;
    std::shared_ptr<ParticleEffect> EffectSpawn;
    /// x is the row (0 to 2), y the column (0 to 4).
    Vec2 ID;
    /// The highlight shown while the cell is the drop target.
    Node::Ptr highlight;
    /// Whether the drop ray can hit this cell (enemy cells never are drop targets).
    bool colliderEnabled = true;
    Vec3 colliderHalfExtents{0.6f, 0.05f, 0.7f};

    /// No unit, or one that is gone (destroyed or about to be at the end of the frame).
    bool IsFree() const;
    void SetHighlight(bool on);
    bool HighlightShown() const { return highlight && highlight->activeSelf(); }
    Box3 Collider() const { return Box3{node()->worldPosition(), colliderHalfExtents}; }

    void remapReferences(const CloneMap& map) override;
    void onDestroy() override;
};

}  // namespace ma
