#pragma once
// The node tree: named objects with an active flag, a parent, children and a local
// transform. World nodes are drawn through the camera; interface nodes (kind Ui) add a rect
// on the 1080 x 1920 reference canvas, colour, text, sprite, a button and a raycast flag.
//
// Transforms: a node's world position is its parent's world position plus its local
// position scaled by the parent's world scale. Rotation is the node's own and does not turn
// its children (health bars and labels stay upright). Interface positions are the offset of
// the rect's centre from the parent's centre in canvas pixels, y pointing down; an interface
// node under a non-interface parent is placed relative to the canvas centre.
//
// Nodes are shared; destroy() is deferred to the end of the frame, after which the node is
// detached and destroyed() is true for everyone still holding it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace ma {

class Behaviour;
class World;
class Node;

enum class NodeKind { World, Ui };

/// What the renderer draws for a node (children are drawn after, on top).
enum class Visual { None, Rect, RoundRect, Circle, Sprite };

enum class TextAlign { Center, Left, Right };

/// Old-to-new map of a template copy: each copied node and behaviour beside its original, in
/// the order they were copied (parents first). Templates are small (a shot is one node, a
/// unit eight), so a look-up runs down the list, with no hashing and no allocation per node.
class CloneMap {
public:
    Node* map(Node* original) const;
    std::shared_ptr<Node> map(const std::shared_ptr<Node>& original) const;
    /// The copy of a behaviour of the copied tree; one outside the tree is kept, and one of
    /// the tree that could not be copied (the copy went without it) has none.
    template <class T>
    std::shared_ptr<T> mapBehaviour(const std::shared_ptr<T>& original) const;

private:
    friend class Node;
    /// Pairs kept in place up to a unit's size, on the heap past it.
    template <class T>
    class Pairs {
    public:
        void add(const T* original, T* copy) {
            if (count_ < kInline)
                inline_[count_] = {original, copy};
            else
                more_.push_back({original, copy});
            ++count_;
        }
        T* find(const T* original) const {
            for (size_t i = 0; i < count_; ++i) {
                const auto& p = i < kInline ? inline_[i] : more_[i - kInline];
                if (p.first == original) return p.second;
            }
            return nullptr;
        }
        template <class Fn>
        void forEachCopy(Fn&& fn) const {
            for (size_t i = 0; i < count_; ++i)
                fn(*(i < kInline ? inline_[i] : more_[i - kInline]).second);
        }

    private:
        // No initialiser: only the first count_ are ever read, and a copy of a shot should
        // not pay for clearing sixteen of them.
        struct Pair {
            const T* first;
            T* second;
        };
        static constexpr size_t kInline = 16;
        Pair inline_[kInline];
        std::vector<Pair> more_;
        size_t count_ = 0;
    };
    Pairs<Node> nodes_;
    Pairs<Behaviour> behaviours_;
};

class Node : public std::enable_shared_from_this<Node> {
    // The parent, the state flags and the transform come first, in the same cache line: a
    // frame reads them for every node it walks or moves, and little else.
    Node* parent_ = nullptr;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool destroyed_ = false;
    static inline std::atomic<uint64_t> treeVersion_{0};
    static void treeChanged() { treeVersion_.fetch_add(1, std::memory_order_relaxed); }

public:
    using Ptr = std::shared_ptr<Node>;

    static Ptr create(std::string name, NodeKind kind = NodeKind::World);
    /// Changes whenever a node of any tree is shown or hidden, gains or loses a child, or is
    /// destroyed: what a walk over the trees found stays valid while this stays the same.
    static uint64_t treeVersion() { return treeVersion_.load(std::memory_order_relaxed); }
    /// Interface node with a size and a local position.
    static Ptr createUi(std::string name, Vec2 size, Vec2 position = {});
    ~Node();

    // Transform -----------------------------------------------------------------------------
    Vec3 position;        ///< local
    Vec3 rotation;        ///< Euler degrees, own only
    Vec3 scale{1, 1, 1};  ///< local
    Vec2 size;            ///< interface rect (or a world sprite's extent)

    // Identity and appearance -------------------------------------------------------------
    std::string name;
    NodeKind kind = NodeKind::World;
    std::string tag;

    Visual visual = Visual::None;
    Color color = Color::white();
    std::string sprite;  ///< sprite name the renderer knows (unit art, icons, scenery)
    float cornerRadius = 0;
    float fill = 1;     ///< horizontal fill fraction of the visual (progress bars)
    int sortOrder = 0;  ///< canvases with a higher order draw on top

    bool hasText = false;
    std::string text;
    float fontSize = 48;
    Color textColor = Color::white();
    TextAlign textAlign = TextAlign::Center;
    bool textWrap = false;  ///< breaks long texts into lines as wide as the node

    bool raycastTarget = false;     ///< takes part in the interface hit test
    std::function<void()> onClick;  ///< a button when set
    bool interactable = true;

    void setText(std::string t) {
        hasText = true;
        text = std::move(t);
    }

    // Tree ---------------------------------------------------------------------------------
    Node* parent() const { return parent_; }
    const std::vector<Ptr>& children() const { return children_; }
    Ptr child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    size_t childCount() const { return children_.size(); }
    /// Index among the parent's children, -1 without parent.
    int siblingIndex() const;
    /// Adds `child` (detaching it from any previous parent) and returns it.
    Ptr addChild(Ptr child);
    Ptr addChild(std::string childName, NodeKind childKind);
    void removeFromParent();
    /// First direct child with that name, or a path "a/b/c" of names.
    Ptr find(std::string_view path) const;
    /// Depth-first search of the whole subtree.
    Ptr findDeep(std::string_view childName) const;

    // Activity -----------------------------------------------------------------------------
    bool activeSelf() const { return active_; }
    /// Active itself and every ancestor active. Kept up to date on every change of a flag or
    /// a parent (the world asks it for every behaviour every frame).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // World transform ----------------------------------------------------------------------
    /// Inline for the common case of a short chain whose scales are all exactly one: the sum
    /// of the local positions from the root down, in that order (what the general rule gives
    /// to the bit, since a product by one is exact). Anything else goes the long way.
    [[gnu::always_inline]] Vec3 worldPosition() const {
        Vec3 w;
        if (unitChainSum(this, w)) return w;
        return worldPositionScaled();
    }
    Vec3 worldScale() const;
    void setWorldPosition(Vec3 p);
    /// Where a node's local position is measured from: its parent's world position and
    /// world scale, found in one climb of the chain. Something that reads and then moves a
    /// node in the same step (a shot homing in) climbs once instead of three times.
    struct ParentFrame {
        bool hasParent = false;
        Vec3 origin;
        Vec3 scale{1, 1, 1};
    };
    [[gnu::always_inline]] ParentFrame parentFrame() const {
        ParentFrame f;
        if (!parent_) return f;
        f.hasParent = true;
        // With every scale from the parent up exactly one, the parent's world scale is one
        // and its world position the plain sum of the positions from the root down (what
        // worldPosition adds, in its order); otherwise ask the two walks.
        if (!unitScale(parent_->scale) || !unitChainSum(parent_, f.origin))
            return parentFrameScaled();
        return f;
    }
    /// worldPosition and setWorldPosition through a frame from parentFrame, with the same
    /// results to the bit, while no node of the chain has moved since.
    Vec3 worldPositionIn(const ParentFrame& f) const {
        if (!f.hasParent) return position;
        return {f.origin.x + position.x * f.scale.x, f.origin.y + position.y * f.scale.y,
                f.origin.z + position.z * f.scale.z};
    }
    void setWorldPositionIn(const ParentFrame& f, Vec3 p) {
        if (!f.hasParent) {
            position = p;
            return;
        }
        const Vec3& pp = f.origin;
        // A quotient by one is the dividend: the same bits without the divisions. (One told
        // by its bits, as the climbs do: the same answer as the float compare, cheaper.)
        if (unitScale(f.scale)) {
            position = {p.x - pp.x, p.y - pp.y, p.z - pp.z};
            return;
        }
        setWorldPositionScaled(f, p);
    }
    /// Interface rect centre on the reference canvas (pixels, y down) and its scaled size.
    Vec2 canvasCenter() const;
    /// The part of a child's canvasCenter() that comes from this node, worked out once for a
    /// walk over many children: `of(child)` is `child.canvasCenter()`.
    struct ChildCanvasFrame {
        Vec2 center;
        Vec3 scale;
        bool isWorldScale = false;  ///< `scale` is this node's worldScale() (an interface node)
        Vec2 of(const Node& child) const {
            return {center.x + child.position.x * scale.x, center.y + child.position.y * scale.y};
        }
        /// `child.canvasSize()`. A child of scale one has this node's world scale to the bit
        /// (its climb multiplies by one first), so only a scaled child climbs again.
        Vec2 sizeOf(const Node& child) const {
            if (!isWorldScale || child.scale != Vec3::one()) return child.canvasSize();
            return {child.size.x * scale.x, child.size.y * scale.y};
        }
    };
    ChildCanvasFrame childCanvasFrame() const;
    Vec2 canvasSize() const;

    // Behaviours ---------------------------------------------------------------------------
    template <class T, class... Args>
    std::shared_ptr<T> addBehaviour(Args&&... args);
    template <class T>
    std::shared_ptr<T> getBehaviour() const;
    const std::vector<std::shared_ptr<Behaviour>>& behaviours() const { return behaviours_; }

    // Life ---------------------------------------------------------------------------------
    /// Deferred: the node leaves the tree at the end of the frame.
    void destroy();
    bool destroyed() const { return destroyed_; }
    bool destroyPending() const { return destroyPending_; }

    /// Deep copy of a template: fields, children and behaviours (behaviours remap the node
    /// references they hold through remapReferences). The copy starts unparented.
    Ptr clone() const;

    /// The world this node lives in, when attached under one of its roots.
    World* world() const;

    /// A scale of exactly one on every axis, told by its bits: 1.0f has a single encoding, so
    /// this answers what `s == Vec3::one()` does without the float compares and their
    /// unordered checks, on every level of every climb.
    static bool unitScale(const Vec3& s) {
        static_assert(sizeof(Vec3) == 12 && sizeof(float) == 4);
        uint64_t xy;
        uint32_t z;
        std::memcpy(&xy, &s, 8);
        std::memcpy(&z, reinterpret_cast<const char*>(&s) + 8, 4);
        return xy == 0x3f8000003f800000ull && z == 0x3f800000u;
    }

private:
    friend class World;
    friend class Behaviour;
    void attachBehaviour(std::shared_ptr<Behaviour> b);
    void propagateActive(bool becameActive);
    /// Recomputes activeInHierarchy_ after this node's flag or parent changed, and below it
    /// as far as the value changes.
    void refreshActiveInHierarchy();
    /// The world position of `n` as the plain sum of the local positions from the root down,
    /// when `n` has at most four ancestors and each has a scale of exactly one; false (and
    /// `out` untouched) otherwise. Written out level by level rather than as a loop over a
    /// gathered chain: the units, shots and cells of a battle sit three levels deep and a
    /// frame climbs from each of them, so the climb is a few loads and adds, with no
    /// buffer, counter or second pass (and no call: a call would also have the caller keep
    /// its floats on the stack around it).
    [[gnu::always_inline]] static bool unitChainSum(const Node* n, Vec3& out) {
        const Node* p1 = n->parent_;
        if (!p1) {
            out = n->position;
            return true;
        }
        if (!unitScale(p1->scale)) return false;
        const Node* p2 = p1->parent_;
        if (!p2) {
            out = add(p1->position, n->position);
            return true;
        }
        if (!unitScale(p2->scale)) return false;
        const Node* p3 = p2->parent_;
        if (!p3) {
            out = add(add(p2->position, p1->position), n->position);
            return true;
        }
        if (!unitScale(p3->scale)) return false;
        const Node* p4 = p3->parent_;
        if (!p4) {
            out = add(add(add(p3->position, p2->position), p1->position), n->position);
            return true;
        }
        if (!unitScale(p4->scale) || p4->parent_) return false;
        out =
            add(add(add(add(p4->position, p3->position), p2->position), p1->position), n->position);
        return true;
    }
    /// The sum of an upper level's world position and a lower level's local one, in that
    /// order (the order the general rule adds them in).
    static Vec3 add(const Vec3& upper, const Vec3& lower) {
        return {upper.x + lower.x, upper.y + lower.y, upper.z + lower.z};
    }
    Vec3 worldPositionScaled() const;
    ParentFrame parentFrameScaled() const;
    void setWorldPositionScaled(const ParentFrame& f, Vec3 p);
    /// worldPosition by recursion, for chains deeper than its fixed buffer.
    Vec3 worldPositionSlow() const;
    void finishDestroy();
    Ptr cloneInto(CloneMap& map) const;

    World* rootWorld_ = nullptr;  ///< set on root nodes owned by a world
    std::vector<Ptr> children_;
    std::vector<std::shared_ptr<Behaviour>> behaviours_;
};

/// True when the pointer is set and its node has not been destroyed (a behaviour whose node
/// has been freed has no node any more).
template <class T>
bool alive(const std::shared_ptr<T>& p);
template <class T>
bool alive(const T* p);

}  // namespace ma

#include "engine/behaviour.h"

namespace ma {

template <class T, class... Args>
std::shared_ptr<T> Node::addBehaviour(Args&&... args) {
    auto b = std::make_shared<T>(std::forward<Args>(args)...);
    attachBehaviour(b);
    return b;
}

template <class T>
std::shared_ptr<T> Node::getBehaviour() const {
    for (auto& b : behaviours_)
        if (auto t = std::dynamic_pointer_cast<T>(b)) return t;
    return nullptr;
}

template <class T>
std::shared_ptr<T> CloneMap::mapBehaviour(const std::shared_ptr<T>& original) const {
    if (!original) return nullptr;
    if (Behaviour* copy = behaviours_.find(original.get()))
        return std::dynamic_pointer_cast<T>(copy->shared_from_this());
    return nodes_.find(original->node()) ? nullptr : original;
}

template <class T>
bool alive(const std::shared_ptr<T>& p) {
    return alive(p.get());
}

template <class T>
bool alive(const T* p) {
    if (!p) return false;
    if constexpr (std::is_base_of_v<Node, T>) {
        return !p->destroyed();
    } else {
        return p->node() && !p->node()->destroyed();
    }
}

}  // namespace ma
