#pragma once
// Building blocks of the screens' node trees: panels, labels, rounded buttons, pictures
// (a sprite name with the look the renderer falls back to) and the node-path lists the
// automation driver registers.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/node.h"

namespace ma {

/// A picture a screen swaps in (button looks, stage dots, unit art).
struct Picture {
    std::string sprite;
    Color color = Color::white();
    Visual visual = Visual::RoundRect;
};

/// (driver path, node) pairs, e.g. ("HomeState/ButtonBuy[1]", button).
using NodePathList = std::vector<std::pair<std::string, Node::Ptr>>;

namespace ui {

namespace palette {
inline constexpr Color kBackdrop = Color(0.04f, 0.05f, 0.12f, 0.7f);
inline constexpr Color kPanel = Color(0.16f, 0.2f, 0.38f, 1);
inline constexpr Color kPanelEdge = Color(0.32f, 0.42f, 0.78f, 1);
inline constexpr Color kGreen = Color(0.27f, 0.78f, 0.33f, 1);
inline constexpr Color kOrange = Color(1.0f, 0.6f, 0.12f, 1);
inline constexpr Color kRed = Color(0.9f, 0.26f, 0.27f, 1);
inline constexpr Color kBlue = Color(0.2f, 0.55f, 0.95f, 1);
inline constexpr Color kPurple = Color(0.6f, 0.35f, 0.9f, 1);
inline constexpr Color kGold = Color(1.0f, 0.83f, 0.2f, 1);
inline constexpr Color kDark = Color(0.08f, 0.1f, 0.2f, 0.85f);
inline constexpr Color kGrey = Color(0.55f, 0.58f, 0.66f, 1);
}  // namespace palette

/// A plain interface node added under `parent`.
Node::Ptr group(const Node::Ptr& parent, const std::string& name, Vec2 size, Vec2 pos = {});
/// A filled rounded rectangle.
Node::Ptr panel(const Node::Ptr& parent, const std::string& name, Vec2 size, Vec2 pos, Color color,
                float radius = 36);
/// A text label (no raycast).
Node::Ptr label(const Node::Ptr& parent, const std::string& name, const std::string& text,
                Vec2 size, Vec2 pos, float fontSize, Color color = Color::white());
/// A rounded button with a caption child named "Text".
Node::Ptr button(const Node::Ptr& parent, const std::string& name, const std::string& caption,
                 Vec2 size, Vec2 pos, Color color, std::function<void()> onClick,
                 float fontSize = 56);
/// A sprite picture.
Node::Ptr sprite(const Node::Ptr& parent, const std::string& name, const std::string& spriteName,
                 Vec2 size, Vec2 pos);
/// A full-canvas dim backdrop that takes every touch under a popup.
Node::Ptr backdrop(const Node::Ptr& parent, const std::string& name, float alpha = 0.7f);

void applyPicture(Node& node, const Picture& picture);

}  // namespace ui
}  // namespace ma
