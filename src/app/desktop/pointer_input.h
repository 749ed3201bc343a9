#pragma once
// Mouse and touch as one pointer: window events are mapped through the letterbox to the
// reference canvas and handed to a sink as down / move / up. The sink is where the game's
// pointer router plugs in; until then the interface hit test takes the pointer.
#include <SDL.h>

#include "app/render/viewport.h"
#include "engine/ui_hit_test.h"
#include "engine/world.h"

namespace ma::desktop {

/// Receives the pointer in reference-canvas pixels (1080 x 1920, origin top left).
class PointerSink {
public:
    virtual ~PointerSink() = default;
    virtual void pointerDown(Vec2 canvas) = 0;
    virtual void pointerMove(Vec2 canvas) = 0;
    virtual void pointerUp(Vec2 canvas) = 0;
};

/// Presses and releases interface buttons through the shared hit test.
class UiPointerSink : public PointerSink {
public:
    explicit UiPointerSink(World& world) : world_(world) {}
    void pointerDown(Vec2 p) override { ui_.press(world_, p); }
    void pointerMove(Vec2) override {}
    void pointerUp(Vec2 p) override { ui_.release(world_, p); }

private:
    World& world_;
    UiPointer ui_;
};

/// Turns SDL mouse and touch events into one pointer stream: the left button or the first
/// finger; mouse events SDL makes up from touches are ignored so a tap counts once.
class DesktopPointer {
public:
    /// `windowWidth`/`windowHeight` are the window size in the units of its mouse events.
    /// Returns true when the event was a pointer event.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight, PointerSink& sink);
    bool isDown() const { return down_; }
    /// Canvas position of a window point, clamped onto the canvas.
    static Vec2 toCanvas(Vec2 window, int windowWidth, int windowHeight);

private:
    bool down_ = false;
    bool byFinger_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace ma::desktop
