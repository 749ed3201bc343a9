#include "engine/node.h"

#include <algorithm>
#include <new>

#include "engine/log.h"
#include "engine/world.h"

namespace ma {

Node* CloneMap::map(Node* original) const {
    Node* copy = nodes_.find(original);
    return copy ? copy : original;
}

std::shared_ptr<Node> CloneMap::map(const std::shared_ptr<Node>& original) const {
    Node* copy = nodes_.find(original.get());
    return copy ? copy->shared_from_this() : original;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define MA_NODE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MA_NODE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(MA_NODE_ADDRESS_SANITIZER)
constexpr bool kKeepNodeBlocks = false;  // the sanitizer sees every node freed and reused
#else
constexpr bool kKeepNodeBlocks = true;
#endif

/// Node blocks (a node and its shared count, one allocation) freed on this thread, kept for
/// its next nodes: a stage set-up copies some two hundred nodes at once and a battle frees
/// them together, far past what the allocator keeps at hand per size, so each would otherwise
/// take its slow path both ways. A free block holds the link to the next one. Plain data with
/// nothing to destroy, so nodes freed while the program ends still find it in place; the few
/// blocks left in it then go with the process.
struct FreeNodeBlocks {
    struct Link {
        Link* next;
    };
    Link* head = nullptr;
    size_t count = 0;
    static constexpr size_t kMax = 4096;
};
thread_local FreeNodeBlocks tFreeNodeBlocks;

template <class T>
struct NodeBlockAllocator {
    using value_type = T;
    static_assert(sizeof(T) >= sizeof(FreeNodeBlocks::Link));
    NodeBlockAllocator() = default;
    template <class U>
    NodeBlockAllocator(const NodeBlockAllocator<U>&) {}

    T* allocate(size_t n) {
        FreeNodeBlocks& f = tFreeNodeBlocks;
        if (kKeepNodeBlocks && n == 1 && f.head) {
            FreeNodeBlocks::Link* block = f.head;
            f.head = block->next;
            --f.count;
            return reinterpret_cast<T*>(block);
        }
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
    }
    void deallocate(T* p, size_t n) {
        FreeNodeBlocks& f = tFreeNodeBlocks;
        if (kKeepNodeBlocks && n == 1 && f.count < FreeNodeBlocks::kMax) {
            auto* block = new (static_cast<void*>(p)) FreeNodeBlocks::Link{f.head};
            f.head = block;
            ++f.count;
            return;
        }
        ::operator delete (p, std::align_val_t{alignof(T)});
    }
    template <class U>
    bool operator==(const NodeBlockAllocator<U>&) const {
        return true;
    }
};

Node::Ptr newNode() {
    return std::allocate_shared<Node>(NodeBlockAllocator<Node>{});
}

}  // namespace

Node::Ptr Node::create(std::string name, NodeKind kind) {
    auto n = newNode();
    n->name = std::move(name);
    n->kind = kind;
    return n;
}

Node::Ptr Node::createUi(std::string name, Vec2 size, Vec2 position) {
    auto n = create(std::move(name), NodeKind::Ui);
    n->size = size;
    n->position = {position.x, position.y, 0};
    return n;
}

Node::~Node() {
    // Behaviours can outlive their node when held elsewhere (lists, cells, targets); they
    // must see it gone instead of pointing into freed memory.
    for (auto& b : behaviours_)
        if (b->node_ == this) b->node_ = nullptr;
}

int Node::siblingIndex() const {
    if (!parent_) return -1;
    const auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return -1;
}

World* Node::world() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return n->rootWorld_;
}

void Node::refreshActiveInHierarchy() {
    bool v = active_ && (!parent_ || parent_->activeInHierarchy_);
    // Below an unchanged node every value is still right.
    if (v == activeInHierarchy_) return;
    activeInHierarchy_ = v;
    for (auto& c : children_) c->refreshActiveInHierarchy();
}

namespace {

/// A copy of a list of children or behaviours for a loop whose calls may change the list (a
/// callback adding a child or a behaviour, or destroying one): it holds the same members as
/// a copied vector, in place when there are few, as there nearly always are, so walking a
/// unit or a shot into or out of the world allocates nothing.
template <class T>
class Snapshot {
public:
    explicit Snapshot(const std::vector<std::shared_ptr<T>>& list) : size_(list.size()) {
        if (size_ > kInPlace) {
            more_ = list;
            return;
        }
        for (size_t i = 0; i < size_; ++i) new (&inPlace()[i]) std::shared_ptr<T>(list[i]);
    }
    ~Snapshot() {
        if (size_ <= kInPlace)
            for (size_t i = 0; i < size_; ++i) inPlace()[i].~shared_ptr();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const std::shared_ptr<T>* begin() const { return size_ > kInPlace ? more_.data() : inPlace(); }
    const std::shared_ptr<T>* end() const { return begin() + size_; }

private:
    static constexpr size_t kInPlace = 8;
    std::shared_ptr<T>* inPlace() const {
        return std::launder(reinterpret_cast<std::shared_ptr<T>*>(storage_));
    }
    size_t size_;
    alignas(
        std::shared_ptr<T>) mutable unsigned char storage_[kInPlace * sizeof(std::shared_ptr<T>)];
    std::vector<std::shared_ptr<T>> more_;
};

template <class Fn>
void forEachInTree(Node& n, const Fn& fn) {
    fn(n);
    if (n.childCount() == 0) return;
    const Snapshot<Node> kids(n.children());
    for (auto& c : kids) forEachInTree(*c, fn);
}

}  // namespace

Node::Ptr Node::addChild(Ptr c) {
    if (!c || c.get() == this) return c;
    treeChanged();
    World* oldW = c->world();
    bool wasLive = oldW && c->activeInHierarchy();
    if (c->parent_) {
        auto& s = c->parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), c), s.end());
        c->parent_ = nullptr;
        c->refreshActiveInHierarchy();
    }
    children_.push_back(c);
    c->parent_ = this;
    c->refreshActiveInHierarchy();
    World* newW = world();
    bool isLive = newW && c->activeInHierarchy();
    if (wasLive && (!isLive || oldW != newW)) c->propagateActive(false);
    if (oldW != newW) {
        if (oldW)
            forEachInTree(*c, [oldW](Node& n) {
                for (auto& b : n.behaviours_) oldW->unregisterBehaviour(b.get());
            });
        if (newW)
            forEachInTree(*c, [newW](Node& n) {
                for (auto& b : n.behaviours_) newW->registerBehaviour(b.get());
            });
    }
    if (isLive && (!wasLive || oldW != newW)) c->propagateActive(true);
    return c;
}

Node::Ptr Node::addChild(std::string childName, NodeKind childKind) {
    return addChild(create(std::move(childName), childKind));
}

void Node::removeFromParent() {
    if (!parent_) return;
    treeChanged();
    World* w = world();
    bool wasLive = w && activeInHierarchy();
    if (wasLive) propagateActive(false);
    if (w)
        forEachInTree(*this, [w](Node& n) {
            for (auto& b : n.behaviours_) w->unregisterBehaviour(b.get());
        });
    auto self = shared_from_this();
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    parent_ = nullptr;
    refreshActiveInHierarchy();
}

Node::Ptr Node::find(std::string_view path) const {
    const Node* cur = this;
    Ptr found;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        found = nullptr;
        for (auto& c : cur->children_)
            if (c->name == part) {
                found = c;
                break;
            }
        if (!found) return nullptr;
        cur = found.get();
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return found;
}

Node::Ptr Node::findDeep(std::string_view childName) const {
    for (auto& c : children_) {
        if (c->name == childName) return c;
        if (auto f = c->findDeep(childName)) return f;
    }
    return nullptr;
}

void Node::setActive(bool a) {
    if (active_ == a) return;
    treeChanged();
    World* w = world();
    bool was = w && activeInHierarchy();
    active_ = a;
    refreshActiveInHierarchy();
    bool is = w && activeInHierarchy();
    if (was != is) propagateActive(is);
}

void Node::propagateActive(bool becameActive) {
    World* w = world();
    const Snapshot<Behaviour> bs(behaviours_);
    for (auto& b : bs) {
        if (becameActive) {
            if (w && activeInHierarchy()) w->resumeUpdater(b.get());
            if (!b->awakened_) {
                b->awakened_ = true;
                b->awake();
            }
            if (b->enabled_ && !b->enabledCalled_ && active_ && activeInHierarchy()) {
                b->enabledCalled_ = true;
                b->onEnable();
                if (!b->started_ && w) w->toStart_.push_back(b.get());
            }
        } else {
            if (w) w->suspendUpdater(b.get());
            if (b->enabledCalled_) {
                b->enabledCalled_ = false;
                b->onDisable();
            }
            if (w) w->stopRoutinesOf(b.get());
        }
    }
    if (children_.empty()) return;
    const Snapshot<Node> kids(children_);
    for (auto& c : kids)
        if (c->active_ && c->parent_ == this) c->propagateActive(becameActive);
}

void Node::attachBehaviour(std::shared_ptr<Behaviour> b) {
    b->node_ = this;
    behaviours_.push_back(b);
    if (World* w = world()) {
        w->registerBehaviour(b.get());
        if (activeInHierarchy()) {
            b->awakened_ = true;
            b->awake();
            if (b->enabled_ && !b->enabledCalled_ && activeInHierarchy() && !destroyed_) {
                b->enabledCalled_ = true;
                b->onEnable();
                w->toStart_.push_back(b.get());
            }
        }
    }
}

Vec3 Node::worldPositionScaled() const {
    if (!parent_) return position;
    // The same sums and products as "parent's world position plus the local position times
    // the parent's world scale" applied from the root down, in the same order so the result
    // is the same to the bit, without the nested climbs of the parent chain that recursion
    // makes. Products of scales that are all exactly one are one, so they are skipped.
    constexpr int kMaxDepth = 32;
    const Node* chain[kMaxDepth];
    int depth = 0;
    bool unitScales = true;
    for (const Node* n = this; n; n = n->parent_) {
        if (depth == kMaxDepth) return worldPositionSlow();
        chain[depth++] = n;
        if (n != this && !unitScale(n->scale)) unitScales = false;
    }
    Vec3 w = chain[depth - 1]->position;
    for (int i = depth - 2; i >= 0; --i) {
        const Vec3& p = chain[i]->position;
        if (unitScales) {
            w = {w.x + p.x, w.y + p.y, w.z + p.z};
        } else {
            Vec3 ps = chain[i + 1]->worldScale();
            w = {w.x + p.x * ps.x, w.y + p.y * ps.y, w.z + p.z * ps.z};
        }
    }
    return w;
}

Vec3 Node::worldPositionSlow() const {
    if (!parent_) return position;
    Vec3 ps = parent_->worldScale();
    Vec3 pp = parent_->worldPositionSlow();
    return {pp.x + position.x * ps.x, pp.y + position.y * ps.y, pp.z + position.z * ps.z};
}

Vec3 Node::worldScale() const {
    Vec3 s = scale;
    for (const Node* n = parent_; n; n = n->parent_)
        s = {s.x * n->scale.x, s.y * n->scale.y, s.z * n->scale.z};
    return s;
}

void Node::setWorldPosition(Vec3 p) {
    setWorldPositionIn(parentFrame(), p);
}

Node::ParentFrame Node::parentFrameScaled() const {
    // A scaled (or very deep) chain: the two walks, which give what worldPosition and
    // setWorldPosition would on their own.
    ParentFrame f;
    if (!parent_) return f;
    f.hasParent = true;
    f.origin = parent_->worldPosition();
    f.scale = parent_->worldScale();
    return f;
}

void Node::setWorldPositionScaled(const ParentFrame& f, Vec3 p) {
    const Vec3& ps = f.scale;
    const Vec3& pp = f.origin;
    auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    position = {div(p.x - pp.x, ps.x), div(p.y - pp.y, ps.y), div(p.z - pp.z, ps.z)};
}

Vec2 Node::canvasCenter() const {
    if (!parent_ || parent_->kind != NodeKind::Ui) return {540.f + position.x, 960.f + position.y};
    return parent_->childCanvasFrame().of(*this);
}

Node::ChildCanvasFrame Node::childCanvasFrame() const {
    // Below a node that is not on a canvas, a child's centre is the canvas centre plus its
    // position (times one, which changes nothing).
    if (kind != NodeKind::Ui) return {{540.f, 960.f}, {1, 1, 1}};
    return {canvasCenter(), worldScale(), true};
}

Vec2 Node::canvasSize() const {
    Vec3 s = worldScale();
    return {size.x * s.x, size.y * s.y};
}

void Node::destroy() {
    if (destroyed_ || destroyPending_) return;
    World* w = world();
    if (!w) {
        finishDestroy();
        if (parent_) {
            treeChanged();
            auto self = shared_from_this();
            auto& s = parent_->children_;
            s.erase(std::remove(s.begin(), s.end(), self), s.end());
            parent_ = nullptr;
            refreshActiveInHierarchy();
        }
        return;
    }
    destroyPending_ = true;
    w->destroyQueue_.push_back(shared_from_this());
}

void Node::finishDestroy() {
    treeChanged();
    World* w = world();
    forEachInTree(*this, [w](Node& n) {
        for (auto& b : n.behaviours_) {
            if (b->enabledCalled_) {
                b->enabledCalled_ = false;
                b->onDisable();
            }
            if (b->awakened_ && !b->destroyedCalled_) {
                b->destroyedCalled_ = true;
                b->onDestroy();
            }
            if (w) w->unregisterBehaviour(b.get());
        }
        n.destroyed_ = true;
        n.destroyPending_ = false;
    });
}

Node::Ptr Node::clone() const {
    CloneMap map;
    Ptr copy = cloneInto(map);
    // Parents first, each node's behaviours in their order: the walk of the copied tree.
    map.behaviours_.forEachCopy([&map](Behaviour& b) { b.remapReferences(map); });
    return copy;
}

Node::Ptr Node::cloneInto(CloneMap& map) const {
    auto n = newNode();
    n->name = name;
    n->kind = kind;
    n->tag = tag;
    n->position = position;
    n->rotation = rotation;
    n->scale = scale;
    n->size = size;
    n->visual = visual;
    n->color = color;
    n->sprite = sprite;
    n->cornerRadius = cornerRadius;
    n->fill = fill;
    n->sortOrder = sortOrder;
    n->hasText = hasText;
    n->text = text;
    n->fontSize = fontSize;
    n->textColor = textColor;
    n->textAlign = textAlign;
    n->textWrap = textWrap;
    n->raycastTarget = raycastTarget;
    n->onClick = onClick;
    n->interactable = interactable;
    n->active_ = active_;
    n->activeInHierarchy_ = active_;  // the copy starts unparented
    map.nodes_.add(this, n.get());
    n->behaviours_.reserve(behaviours_.size());
    for (auto& b : behaviours_) {
        auto cb = b->cloneBehaviour();
        if (!cb) {
            log::warning("Node '" + name +
                         "' has a behaviour that cannot be copied; the copy goes without it.");
            continue;
        }
        cb->node_ = n.get();
        cb->awakened_ = cb->started_ = cb->enabledCalled_ = cb->destroyedCalled_ = false;
        map.behaviours_.add(b.get(), cb.get());
        n->behaviours_.push_back(std::move(cb));
    }
    n->children_.reserve(children_.size());
    for (auto& c : children_) {
        auto cc = c->cloneInto(map);
        cc->parent_ = n.get();
        cc->refreshActiveInHierarchy();
        n->children_.push_back(std::move(cc));
    }
    return n;
}

}  // namespace ma
