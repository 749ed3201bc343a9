/*
 * Builds interface nodes in layers: group makes and attaches a bare node, panel, label and sprite
 * give it a look, and button and backdrop add touch handling on top of a panel. The builders
 * return the new node, and a null parent is accepted, so a caller can attach the result later.
 */
#include "screens/screen_widgets.h"

namespace ma::ui {

Node::Ptr group(const Node::Ptr& parent, const std::string& name, Vec2 size, Vec2 pos) {
    auto n = Node::createUi(name, size, pos);
    if (parent) parent->addChild(n);
    return n;
}

Node::Ptr panel(const Node::Ptr& parent, const std::string& name, Vec2 size, Vec2 pos, Color color,
                float radius) {
    auto n = group(parent, name, size, pos);
    // A radius of 0 picks the plain rectangle, which backdrop relies on.
    n->visual = radius > 0 ? Visual::RoundRect : Visual::Rect;
    n->cornerRadius = radius;
    n->color = color;
    return n;
}

Node::Ptr label(const Node::Ptr& parent, const std::string& name, const std::string& text,
                Vec2 size, Vec2 pos, float fontSize, Color color) {
    auto n = group(parent, name, size, pos);
    n->setText(text);
    n->fontSize = fontSize;
    n->textColor = color;
    return n;
}

Node::Ptr button(const Node::Ptr& parent, const std::string& name, const std::string& caption,
                 Vec2 size, Vec2 pos, Color color, std::function<void()> onClick, float fontSize) {
    // Corners follow the height: a button 100 high gets a radius of 30.
    auto b = panel(parent, name, size, pos, color, size.y * 0.3f);
    b->raycastTarget = true;
    b->onClick = std::move(onClick);
    label(b, "Text", caption, size, {0, 0}, fontSize);
    return b;
}

Node::Ptr sprite(const Node::Ptr& parent, const std::string& name, const std::string& spriteName,
                 Vec2 size, Vec2 pos) {
    auto n = group(parent, name, size, pos);
    n->visual = Visual::Sprite;
    n->sprite = spriteName;
    return n;
}

Node::Ptr backdrop(const Node::Ptr& parent, const std::string& name, float alpha) {
    auto n = panel(parent, name, {1080, 1920}, {0, 0}, palette::kBackdrop, 0);
    // Replaces the palette's own alpha, so the argument alone sets the dimming.
    n->color.a = alpha;
    n->raycastTarget = true;
    return n;
}

// Overwrites sprite, look and tint together, so none of the previous picture's three remain; size
// and corner radius stay.
void applyPicture(Node& node, const Picture& picture) {
    node.sprite = picture.sprite;
    node.visual = picture.visual;
    node.color = picture.color;
}

}  // namespace ma::ui
