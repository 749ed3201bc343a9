/*
 * Builds the two boards and settles where a dragged unit lands. awake() makes the cells, and the
 * lists keep them row by row, so a cell's list index is row * 5 + column. A drag starts in
 * StartCheck(), update() then moves the target with the pointer ray, and EndCheck() resolves the
 * drop from target, box1 and charSelected. A settled unit is linked both ways, through the cell's
 * CharTarget and its own BoxTarget, so code that moves units has to write both.
 */
#include "battle/table_control.h"

#include <limits>

#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/world_pointer.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"
#include "engine/sole_instance.h"

namespace ma {

namespace {
// Centre first, then alternately left and right of it, so a small army stands together.
constexpr int kFillColumns[TableControl::kColumns] = {2, 1, 3, 0, 4};
}  // namespace

void TableControl::awake() {
    becomeInstance(Intance, *this);
    CreateListBox();
}

void TableControl::onDestroy() {
    leaveInstance(Intance, *this);
}

// The template and both bases are checked before the lists are cleared, because makeCell uses them
// without checking.
void TableControl::CreateListBox() {
    if (!cellTemplate || !Bases[0] || !Bases[1]) {
        log::error("TableControl: the cell template or a base is missing; no board was built.");
        return;
    }
    listBox.clear();
    listBoxEnmey.clear();
    auto makeCell = [this](int side, int i, int j, Vec3 pos) {
        auto cell = cellTemplate->clone();
        cell->name = (side == 0 ? "Cell" : "EnemyCell") + std::to_string(i * kColumns + j);
        cell->position = pos;
        Bases[side]->addChild(cell);
        auto box = cell->getBehaviour<Box>();
        box->ID = Vec2(static_cast<float>(i), static_cast<float>(j));
        box->SetHighlight(false);
        return box;
    };
    // With the default start, column 2 lies at x = -2.62 + 2 * 1.31 = 0, so the board is centred,
    // and z climbs from -6 in row 0 to -2.9 in row 2.
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j)
            listBox.push_back(makeCell(
                0, i, j,
                {startPos[0].x + j * kColumnStep, startPos[0].y, startPos[0].z + i * kRowStep}));
    // Both steps are subtracted here, which turns the board half round: row 2 lies at z = 6 - 2 *
    // 1.55 = 2.9, facing the player's row 2.
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j) {
            auto box = makeCell(
                1, i, j,
                {startPos[1].x - j * kColumnStep, startPos[1].y, startPos[1].z - i * kRowStep});
            box->colliderEnabled = false;
            listBoxEnmey.push_back(box);
        }
}

// Row 0 is used up before row 1 is tried. With columns 2 and 1 of a row taken, the next answer is
// column 3.
std::shared_ptr<Box> TableControl::GetBox(bool IsEnemy) const {
    const auto& list = IsEnemy ? listBoxEnmey : listBox;
    for (int row = 0; row < kRows; ++row)
        for (int column : kFillColumns)
            for (const auto& box : list)
                if (box->ID == Vec2(static_cast<float>(row), static_cast<float>(column)) &&
                    box->IsFree())
                    return box;
    return nullptr;
}

std::shared_ptr<Box> TableControl::GetBoxWithID(int ID, bool IsEnemy) const {
    const auto& list = IsEnemy ? listBoxEnmey : listBox;
    if (ID < 0 || ID >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(ID)];
}

int TableControl::FreeCount(bool IsEnemy) const {
    int n = 0;
    for (const auto& box : IsEnemy ? listBoxEnmey : listBox) n += box->IsFree() ? 1 : 0;
    return n;
}

// Empties the unit's cell but leaves the unit's BoxTarget alone. The cell becomes both target and
// box1, so a drop that never met another cell settles back there, and a swap knows where to send
// the other unit.
void TableControl::StartCheck(const std::shared_ptr<Character>& unit) {
    if (!unit || !unit->BoxTarget) return;
    charSelected = unit;
    startCheck = true;
    target = unit->BoxTarget;
    target->SetHighlight(true);
    target->CharTarget = nullptr;
    box1 = target;
}

void TableControl::update(float) {
    if (!startCheck) return;
    // The held unit may have gone since the last frame, so the drag ends before the ray step reads
    // it.
    if (!Live(charSelected)) {
        CancelCheck();
        return;
    }
    UpdateDropTarget(WorldPointer::state().ray);
}

void TableControl::UpdateDropTarget(const Ray& ray) {
    if (!charSelected) return;
    std::shared_ptr<Box> hit;
    float best = std::numeric_limits<float>::max();
    for (const auto& box : listBox) {
        if (!box->colliderEnabled) continue;
        if (auto d = RayBoxDistance(ray, box->Collider(), kRayLength); d && *d < best) {
            best = *d;
            hit = box;
        }
    }
    // A ray that misses the cells keeps the previous target, so letting go off the board uses the
    // last cell pointed at.
    if (!hit || hit == target) return;
    target = hit;
    const auto& side = charSelected->IsEnemy ? listBoxEnmey : listBox;
    for (const auto& box : side) box->SetHighlight(box == target);
}

void TableControl::EndCheck() {
    if (!startCheck) return;
    box2 = target;
    auto dragged = charSelected;
    if (box2 && dragged) {
        auto other = box2->IsFree() ? nullptr : box2->CharTarget;
        // A held unit that is no longer live neither merges nor swaps.
        if (!Live(dragged)) other = nullptr;
        if (!other) {
            box2->CharTarget = dragged;
            box2->SetHighlight(false);
            dragged->BoxTarget = box2;
        } else if (other->ID == dragged->ID && dragged->ID < dragged->maxID) {
            if (StaticData::level == 1) {
                tutorial().StopTutLevel();
                tutorial().SetLock(true);
                keys::DoneTutLv2.set(true);
                if (GameController::Intance) GameController::Intance->SaveData();
            }
            if (keys::Vibration.get() == 0) hapticsOutput().vibrate(20);
            box2->SetHighlight(false);
            audio().PlayAudio(AudioType::Merge, 0.1f);
            if (GameController::Intance) GameController::Intance->MergeUnits(dragged, other, box2);
        } else {
            // Different IDs, or equal ones already at maxID, swap. Dragging from cell 7 onto an
            // occupied cell 12 sends the other unit to cell 7, and its node is moved there at
            // once.
            dragged->BoxTarget = box2;
            other->BoxTarget = box1;
            if (box1) {
                other->node()->setWorldPosition(box1->node()->worldPosition());
                box1->CharTarget = other;
            }
            box2->CharTarget = dragged;
        }
    } else if (box1 && dragged) {
        // No target was ever set: the unit goes back where it came from.
        box1->CharTarget = dragged;
    }
    target = nullptr;
    charSelected = nullptr;
    startCheck = false;
}

void TableControl::CancelCheck() {
    for (const auto& box : listBox) box->SetHighlight(false);
    target = nullptr;
    charSelected = nullptr;
    startCheck = false;
}

void TableControl::HideBox() {
    if (SprBox) SprBox->setActive(false);
    for (const auto& box : listBox) box->SetHighlight(false);
}

void TableControl::ShowBox() {
    if (SprBox) SprBox->setActive(true);
}

}  // namespace ma
