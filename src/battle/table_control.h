#pragma once
// The merge board: builds the player's and the enemy's 3 x 5 grids, hands out free cells in
// centre-first order, and resolves a dragged unit's drop as a move, a swap or a merge.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "battle/box.h"
#include "engine/camera.h"
#include "engine/node.h"

namespace ma {

class Character;

class TableControl : public Behaviour {
public:
    static inline TableControl* Intance = nullptr;

    static constexpr float kColumnStep = 1.31f;
    static constexpr float kRowStep = 1.55f;
    static constexpr int kRows = 3;
    static constexpr int kColumns = 5;
    static constexpr int kCellsPerSide = kRows * kColumns;
    /// How far the drop ray reaches.
    static constexpr float kRayLength = 100.f;

    /// Element 0 holds the player's cells, element 1 the enemy's.
    std::array<Node::Ptr, 2> Bases;
    /// Copied for every cell; must carry a Box behaviour.
    Node::Ptr cellTemplate;
    std::array<Vec3, 2> startPos{Vec3{-2.62f, 0, -6.f}, Vec3{2.62f, 0, 6.f}};

    std::vector<std::shared_ptr<Box>> listBox;
    std::vector<std::shared_ptr<Box>> listBoxEnmey;
    Node::Ptr SprBox;

    std::shared_ptr<Box> target;
    std::shared_ptr<Character> charSelected;
    bool startCheck = false;
    std::shared_ptr<Box> box1;
    std::shared_ptr<Box> box2;

    Node::Ptr battlearena, battlearenaPVP, MapPVE, MapPVPInfor;

    void awake() override;
    void onDestroy() override;
    /// The drop-target ray runs here while a drag is in progress.
    void update(float dt) override;

    void CreateListBox();
    /// First free cell of the side in fill order, or none.
    std::shared_ptr<Box> GetBox(bool IsEnemy) const;
    /// Cell at list index ID of the side; none outside 0-14.
    std::shared_ptr<Box> GetBoxWithID(int ID, bool IsEnemy) const;
    void StartCheck(const std::shared_ptr<Character>& unit);
    void EndCheck();
    /// Ends a drag without resolving it (its unit merged away while held).
    void CancelCheck();
    void HideBox();
    void ShowBox();

    /// One step of the drop-target ray: the nearest player cell the ray hits within
    /// kRayLength becomes the target and the only highlighted cell.
    void UpdateDropTarget(const Ray& ray);
    /// Number of free cells of the side.
    int FreeCount(bool IsEnemy) const;
};

}  // namespace ma
