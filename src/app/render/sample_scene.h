#pragma once
// A representative scene built from plain nodes the way the game builds its own: scenery,
// both 3 x 5 boards, units of both families with health bars, a boss, projectiles, effects,
// the dragon and an interface of panels, texts and buttons. Used by the renderer tests, the
// frame benchmark and the art gallery, so they all look at the same thing.
#include <vector>

#include "engine/camera.h"
#include "engine/world.h"

namespace ma::render {

struct SampleScene {
    std::vector<Node::Ptr> playerCells;  ///< index row * 5 + column
    std::vector<Node::Ptr> enemyCells;
    std::vector<Node::Ptr> units;
    std::vector<Node::Ptr> projectiles;
    Node::Ptr canvas;
};

struct SampleOptions {
    int sceneryBlock = 0;
    int unitsPerSide = 6;  ///< up to 15
    int projectiles = 3;
    bool interface = true;
    bool fighting = true;  ///< attack poses, health bars shown, effects playing
};

/// The battle camera the samples are framed for.
Camera sampleCamera();
/// World position of a player (or enemy) cell of the sample board.
Vec3 sampleCellPosition(int index, bool enemy);
SampleScene buildSampleScene(World& world, const SampleOptions& options = {});
/// Moves projectiles along their flight and advances animators, as the battle would.
void stepSampleScene(SampleScene& scene, World& world, float dt);

}  // namespace ma::render
