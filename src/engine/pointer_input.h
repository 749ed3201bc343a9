#pragma once
// The one pointer path of the game: mouse, touch and the driver's taps, drags and pointer
// events all come here as press/move/release at reference-canvas positions (1080 x 1920,
// origin top left). The interface gets the press first; world handlers (units on the board)
// get the presses the interface did not take.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/ui_hit_test.h"
#include "engine/world.h"

namespace ma {

/// A game module's reaction to presses that reach the world (dragging a unit, for example).
class WorldPointerHandler {
public:
    virtual ~WorldPointerHandler() = default;
    /// Return true to take the gesture: its moves and its release then come to this handler
    /// alone, and handlers after it are not asked.
    virtual bool pointerDown(Vec2 canvas) = 0;
    virtual void pointerMove(Vec2 /*canvas*/) {}
    virtual void pointerUp(Vec2 /*canvas*/) {}
};

/// How a world handler is offered presses.
struct WorldHandlerOptions {
    /// Higher first; equal priorities in the order of registration.
    int priority = 0;
    /// Also offered presses that landed on an interface raycast target. Such a handler
    /// applies its own rules with overUi()/overUiTagged(), like a unit that may be pressed
    /// through some panels and not others.
    bool alsoOverInterface = false;
};

/// Routes pointer events to the interface hit test and then to world handlers.
class PointerRouter {
public:
    using HandlerId = uint64_t;

    explicit PointerRouter(World& world) : world_(world) {}

    /// The handler is held weakly: one whose owner is gone is simply skipped.
    HandlerId addWorldHandler(std::weak_ptr<WorldPointerHandler> handler,
                              WorldHandlerOptions options = {});
    void removeWorldHandler(HandlerId id);
    size_t worldHandlerCount() const;

    struct PressResult {
        Node* ui = nullptr;                    ///< interface node that took the press
        WorldPointerHandler* world = nullptr;  ///< world handler that took the gesture
    };
    PressResult down(Vec2 canvas);
    void move(Vec2 canvas);
    /// Returns the interface node clicked by this release, if any.
    Node* up(Vec2 canvas);
    /// Ends the current gesture without clicking anything (focus lost, scene switched); a
    /// world handler holding it gets its release at the last position.
    void cancel();

    bool isDown() const { return down_; }
    Vec2 position() const { return position_; }
    /// Whether the pointer was over an interface raycast target at its last event.
    bool pointerOverUi() const { return overUi_; }
    /// Interface node holding the current press, if any.
    Node* pressedUi() const { return ui_.pressed(); }

    /// Inside a world handler's pointerDown, pointerMove or pointerUp: the topmost interface
    /// raycast target under the handler's point (nullptr for none) as the router found it
    /// just before, when nothing has run since (no click handler, no handler asked before
    /// this one, no change to the trees), so the handler need not test the point again.
    /// Empty anywhere else: the handler runs its own test.
    std::optional<Node*> freshHit() const {
        if (!fresh_ || Node::treeVersion() != hitVersion_) return std::nullopt;
        return hit_;
    }

    /// True when an interface raycast target lies under the point.
    bool overUi(Vec2 canvas) const;
    /// True when any interface raycast target under the point (not only the topmost) has
    /// this tag.
    bool overUiTagged(Vec2 canvas, std::string_view tag) const;

private:
    struct Entry {
        HandlerId id;
        std::weak_ptr<WorldPointerHandler> handler;
        WorldHandlerOptions options;
    };
    /// Keeps the position and whether it is over the interface; returns the topmost raycast
    /// target there, which the press or release that follows uses as it is.
    Node* record(Vec2 canvas);

    /// Marks the recorded hit as the answer for the handler call that follows (or no more).
    class FreshFor;

    World& world_;
    UiPointer ui_;
    Node* hit_ = nullptr;      ///< the last record()'s answer
    uint64_t hitVersion_ = 0;  ///< Node::treeVersion() when it was found
    bool fresh_ = false;
    std::vector<Entry> handlers_;
    std::weak_ptr<WorldPointerHandler> captured_;
    HandlerId nextId_ = 1;
    bool down_ = false;
    bool overUi_ = false;
    Vec2 position_;
};

}  // namespace ma
