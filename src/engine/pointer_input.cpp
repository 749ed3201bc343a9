#include "engine/pointer_input.h"

#include <algorithm>

namespace ma {

PointerRouter::HandlerId PointerRouter::addWorldHandler(std::weak_ptr<WorldPointerHandler> handler,
                                                        WorldHandlerOptions options) {
    HandlerId id = nextId_++;
    Entry e{id, std::move(handler), options};
    // Keep the list sorted by priority, stable for equal priorities.
    auto at = std::upper_bound(
        handlers_.begin(), handlers_.end(), e,
        [](const Entry& a, const Entry& b) { return a.options.priority > b.options.priority; });
    handlers_.insert(at, std::move(e));
    return id;
}

void PointerRouter::removeWorldHandler(HandlerId id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
}

size_t PointerRouter::worldHandlerCount() const {
    return static_cast<size_t>(std::count_if(handlers_.begin(), handlers_.end(),
                                             [](const Entry& e) { return !e.handler.expired(); }));
}

class PointerRouter::FreshFor {
public:
    /// While it lives, freshHit() answers with the recorded hit when `fresh` is true.
    FreshFor(PointerRouter& router, bool fresh) : router_(router) { router_.fresh_ = fresh; }
    ~FreshFor() { router_.fresh_ = false; }
    FreshFor(const FreshFor&) = delete;
    FreshFor& operator=(const FreshFor&) = delete;

private:
    PointerRouter& router_;
};

Node* PointerRouter::record(Vec2 canvas) {
    fresh_ = false;
    position_ = canvas;
    Node* hit = uiHitTest(world_, canvas);
    overUi_ = hit != nullptr;
    hit_ = hit;
    hitVersion_ = Node::treeVersion();
    return hit;
}

PointerRouter::PressResult PointerRouter::down(Vec2 canvas) {
    if (down_) cancel();  // a second press without a release: start over cleanly
    Node* topmost = record(canvas);
    down_ = true;
    PressResult result;
    result.ui = ui_.pressOn(topmost);
    std::erase_if(handlers_, [](const Entry& e) { return e.handler.expired(); });
    // Handlers may register or remove others while being asked: walk a copy.
    auto snapshot = handlers_;
    bool askedOne = false;
    for (auto& e : snapshot) {
        if (result.ui && !e.options.alsoOverInterface) continue;
        auto h = e.handler.lock();
        if (!h) continue;
        // Only the first handler asked sees the press as the router found it: one asked
        // before it may have changed what lies under the point.
        const FreshFor fresh(*this, !askedOne);
        askedOne = true;
        if (h->pointerDown(canvas)) {
            captured_ = h;
            result.world = h.get();
            break;
        }
    }
    return result;
}

void PointerRouter::move(Vec2 canvas) {
    record(canvas);
    if (!down_) return;
    if (auto h = captured_.lock()) {
        const FreshFor fresh(*this, true);
        h->pointerMove(canvas);
    }
}

Node* PointerRouter::up(Vec2 canvas) {
    Node* topmost = record(canvas);
    if (!down_) return nullptr;
    down_ = false;
    auto h = captured_.lock();
    captured_.reset();
    Node* clicked = ui_.releaseOn(topmost);
    if (h) {
        // A click ran the button's handler, which may have changed anything.
        const FreshFor fresh(*this, clicked == nullptr);
        h->pointerUp(canvas);
    }
    return clicked;
}

void PointerRouter::cancel() {
    if (!down_) return;
    down_ = false;
    auto h = captured_.lock();
    captured_.reset();
    // Releasing far outside the canvas clears the press without clicking anything; a world
    // gesture ends where the pointer last was, so a dragged unit is put down, not left held.
    ui_.release(world_, Vec2{-1e9f, -1e9f});
    if (h) h->pointerUp(position_);
}

bool PointerRouter::overUi(Vec2 canvas) const {
    return UiPointer::overUi(world_, canvas);
}

bool PointerRouter::overUiTagged(Vec2 canvas, std::string_view tag) const {
    for (Node* n : uiDrawOrder(world_))
        if (n->raycastTarget && n->tag == tag && uiContains(*n, canvas)) return true;
    return false;
}

}  // namespace ma
