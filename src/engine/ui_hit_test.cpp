#include "engine/ui_hit_test.h"

#include <algorithm>

namespace ma {

namespace {

void collectCanvases(Node& n, std::vector<Node*>& out) {
    if (!n.activeSelf() || n.destroyed()) return;
    if (n.kind == NodeKind::Ui) {
        out.push_back(&n);
        return;
    }
    for (auto& c : n.children()) collectCanvases(*c, out);
}

void collectDraw(Node& n, std::vector<Node*>& out) {
    if (!n.activeSelf() || n.destroyed()) return;
    out.push_back(&n);
    for (auto& c : n.children())
        if (c->kind == NodeKind::Ui) collectDraw(*c, out);
}

/// The canvases in drawing order (by sort order, stable). The answer stays valid until the
/// next call.
const std::vector<Node*>& sortedCanvases(const World& world) {
    // Finding the canvases walks every world node above them (cells, units, scenery), on
    // every press, pointer move and drawn frame; what it found holds until a node is shown,
    // hidden, moved or destroyed. A canvas may change its order at any time, so the orders
    // the sort saw are kept and compared: the sort runs again only when one differs.
    struct Found {
        uint64_t world = 0;
        uint64_t version = 0;
        std::vector<Node*> canvases;  // tree order
        std::vector<Node*> sorted;
        std::vector<int> orders;  // of `canvases`, when sorted
    };
    thread_local Found found;
    bool sortAgain = false;
    if (found.world != world.serial() || found.version != Node::treeVersion()) {
        found.canvases.clear();
        collectCanvases(*world.sceneRoot(), found.canvases);
        collectCanvases(*world.persistentRoot(), found.canvases);
        found.world = world.serial();
        found.version = Node::treeVersion();
        sortAgain = true;
    } else {
        for (size_t i = 0; i < found.canvases.size() && !sortAgain; ++i)
            sortAgain = found.canvases[i]->sortOrder != found.orders[i];
    }
    if (sortAgain) {
        found.orders.clear();
        for (const Node* c : found.canvases) found.orders.push_back(c->sortOrder);
        found.sorted = found.canvases;
        std::stable_sort(found.sorted.begin(), found.sorted.end(),
                         [](const Node* a, const Node* b) { return a->sortOrder < b->sortOrder; });
    }
    return found.sorted;
}

}  // namespace

std::vector<Node*> uiDrawOrder(const World& world) {
    std::vector<Node*> out;
    for (Node* c : sortedCanvases(world)) collectDraw(*c, out);
    return out;
}

float uiBelowCanvasStrip(const World& world) {
    float strip = 0;
    for (const Node* c : sortedCanvases(world))
        if (c->tag == kBelowCanvasTag) strip = std::max(strip, c->canvasSize().y);
    return strip;
}

namespace {
/// True when the point lies inside the rect of that centre and scaled size.
bool rectHolds(Vec2 c, Vec2 s, Vec2 p) {
    // A node shrunk to nothing (a button at scale 0 before it grows in) covers no point, not
    // even its own centre.
    if (s.x == 0 || s.y == 0) return false;
    return p.x >= c.x - s.x / 2 && p.x <= c.x + s.x / 2 && p.y >= c.y - s.y / 2 &&
           p.y <= c.y + s.y / 2;
}
}  // namespace

bool uiContains(const Node& node, Vec2 p) {
    return rectHolds(node.canvasCenter(), node.canvasSize(), p);
}

namespace {
/// A node's canvasCenter() and worldScale(), handed down the walk: each of them climbs to
/// the root, and a press tested every button of a deep popup that way.
struct Place {
    Vec2 center;
    Vec3 scale;
};

/// The place of an interface child of a node at `at`, to the bit what the child's own climb
/// gives: its centre is worked out from the parent's as canvasCenter() does, and a child of
/// scale one has its parent's world scale exactly (its climb multiplies by one first), so
/// only a scaled child climbs again.
Place childPlace(const Place& at, const Node& child) {
    return {
        {at.center.x + child.position.x * at.scale.x, at.center.y + child.position.y * at.scale.y},
        child.scale == Vec3::one() ? at.scale : child.worldScale()};
}

/// The last node of collectDraw's order below `n` that takes the press: collectDraw's walk
/// backwards (children last to first, each before its parent), without building the list.
Node* lastHit(Node& n, const Place& at, Vec2 p) {
    if (!n.activeSelf() || n.destroyed()) return nullptr;
    const auto& children = n.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Node& child = **it;
        if (child.kind != NodeKind::Ui || !child.activeSelf() || child.destroyed()) continue;
        // A label or an icon that takes no press and holds nothing can be passed over
        // without working out where it is.
        if (!child.raycastTarget && child.children().empty()) continue;
        if (Node* hit = lastHit(child, childPlace(at, child), p)) return hit;
    }
    if (!n.raycastTarget) return nullptr;
    return rectHolds(at.center, {n.size.x * at.scale.x, n.size.y * at.scale.y}, p) ? &n : nullptr;
}
}  // namespace

Node* uiHitTest(const World& world, Vec2 p) {
    // The topmost node in uiDrawOrder's order; run on every press and pointer move.
    const std::vector<Node*>& canvases = sortedCanvases(world);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
        if (Node* hit = lastHit(**it, {(*it)->canvasCenter(), (*it)->worldScale()}, p)) return hit;
    return nullptr;
}

namespace {
/// The button a touch on `hit` belongs to: the node itself or its nearest ancestor with a
/// click handler, so labels and icons inside a button press the button.
Node* clickTarget(Node* hit) {
    for (Node* n = hit; n && n->kind == NodeKind::Ui; n = n->parent())
        if (n->onClick) return n;
    return hit;
}
}  // namespace

Node* UiPointer::pressOn(Node* topmost) {
    Node* hit = clickTarget(topmost);
    pressed_ = hit ? hit->weak_from_this() : std::weak_ptr<Node>();
    return hit;
}

Node* UiPointer::releaseOn(Node* topmost) {
    auto pressed = pressed_.lock();
    pressed_.reset();
    if (!pressed || pressed->destroyed()) return nullptr;
    Node* hit = clickTarget(topmost);
    if (hit != pressed.get() || !hit->onClick || !hit->interactable || !hit->activeInHierarchy())
        return nullptr;
    auto fn = hit->onClick;  // the handler may destroy the button
    fn();
    return hit;
}

}  // namespace ma
