#pragma once
// What a frame is made of once the scene has been walked: typed draw items in canvas
// pixels (the reference canvas, y down), in the order they are drawn. No SDL: a backend
// turns them into pixels.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/node.h"

namespace ma::render {

/// A named picture stretched into a box, turned (degrees, counter-clockwise), mirrored,
/// tinted; `fill` < 1 shows only its left part (a gauge). `outline` draws the picture's
/// glowing outline instead of the picture. `still` marks scenery that moves only with the
/// camera (the props round the arena): a backend may keep it drawn with the backdrop while
/// nothing drawn before it covers it.
struct SpriteItem {
    std::string name;
    Vec2 center, size;
    Color tint = Color::white();
    float rotation = 0;
    bool flip = false;
    float fill = 1;
    bool outline = false;
    bool still = false;
};

/// A text laid out in a box (shrunk into it when too long); a box of 0 does not limit it.
struct TextItem {
    std::string text;
    Vec2 center, box;
    float fontSize = 0;
    Color color;
    TextAlign align = TextAlign::Center;
    float rotation = 0;
    bool wrap = false;
};

/// A flat shape: a rectangle, a rounded rectangle (a vertical gradient from `top` to
/// `bottom`) or an ellipse (`size` holds its radii; `top` is the inner colour, `bottom` the
/// outer one).
struct FillItem {
    enum class Shape : uint8_t { Rect, RoundRect, Ellipse } shape = Shape::Rect;
    Vec2 center, size;
    float radius = 0;
    Color top, bottom;
    float rotation = 0;
};

/// Rounded layers laid one over another that make one tile (a pressable panel): a backend
/// may keep the tile as one picture; `turned` tiles are drawn layer by layer.
struct TileItem {
    std::vector<FillItem> layers;
    bool turned = false;
};

/// A health bar: its backing and the filled share, one picture for a backend that keeps them.
struct BarItem {
    Vec2 center, size;  // of the bar inside its backing
    float share = 1;
    Color back, fillTop, fillBottom;
};

/// Triangles in canvas pixels, flat or with a texture: a sprite or a scenery block's ground.
struct Vertex {
    Vec2 position;
    Color color;
    Vec2 uv;
};
struct TrianglesItem {
    enum class Texture : uint8_t { None, Sprite, Ground } texture = Texture::None;
    std::string sprite;   // Texture::Sprite
    int groundBlock = 0;  // Texture::Ground
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

using DrawItem = std::variant<SpriteItem, TextItem, FillItem, TileItem, BarItem, TrianglesItem>;

/// What changes rarely (sky, ground, board cells), under a key that changes when it does:
/// a backend may keep it drawn and reuse it while the key stays.
struct Backdrop {
    std::string key;
    /// The sky shows above the far edge of the ground.
    std::vector<DrawItem> items;
};

/// A frame: the backdrop, the world over it and the interface over both.
struct Scene {
    Backdrop backdrop;
    std::vector<DrawItem> world;
    std::vector<DrawItem> interface;
    int worldNodes = 0;      // figures, shots, effects, texts, props and cells walked
    int interfaceNodes = 0;  // interface nodes walked
};

}  // namespace ma::render
