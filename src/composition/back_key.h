#pragma once
// The back key (Esc on the desktop, a phone's back button): the topmost open popup that has a
// close or back button is closed by pressing that button, so the same callbacks, sounds and
// saves run. Popups that decide something (a result, a rank reward, the connectivity gate, a
// test video whose early close earns nothing) have no such button for Esc and are never
// bypassed: Esc leaves them, and what is beneath them, as they are.
#include <memory>
#include <vector>

#include "engine/node.h"
#include "engine/world.h"

namespace ma {

/// The popups of the game scene that are built once (the PVP popups and pages are recognised
/// by their components instead). Filled by the game scene as it is built.
class BackKeyPopups {
public:
    /// `root` is the popup (shown while active); Esc presses `closeButton`.
    void add(const Node::Ptr& root, const Node::Ptr& closeButton);
    /// A popup Esc never closes: while it is the topmost, Esc does nothing.
    void addBlocking(const Node::Ptr& root);
    void clear() { entries_.clear(); }
    /// Whether one of them is open: the lessons wait for it to be closed.
    bool anyOpen() const;

    struct Entry {
        std::weak_ptr<Node> root, closeButton;
        bool blocking = false;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

/// The registry of the running engine's context.
BackKeyPopups& backKeyPopups();

/// What the back key does: presses the close button of the topmost open popup and returns
/// true; returns false and does nothing when no popup is open, when the topmost one is a
/// blocking one, or when its close button cannot be pressed now (it is being closed).
bool closeTopPopup(const World& world);

}  // namespace ma
