#pragma once
// Mouse and touch as one pointer: window events are mapped through the letterbox to the
// reference canvas and handed to a sink as down / move / up; in the game the sink is the
// engine's pointer router, the same path the driver's taps and drags take.
#include <SDL.h>

#include "app/render/viewport.h"
#include "engine/pointer_input.h"

namespace ma::desktop {

/// Receives the pointer in reference-canvas pixels (1080 x 1920, origin top left).
class PointerSink {
public:
    virtual ~PointerSink() = default;
    virtual void pointerDown(Vec2 canvas) = 0;
    virtual void pointerMove(Vec2 canvas) = 0;
    virtual void pointerUp(Vec2 canvas) = 0;
};

/// Hands the pointer to the engine's router: the interface first, then the world handlers.
class RouterPointerSink : public PointerSink {
public:
    explicit RouterPointerSink(PointerRouter& router) : router_(router) {}
    void pointerDown(Vec2 p) override { router_.down(p); }
    void pointerMove(Vec2 p) override { router_.move(p); }
    void pointerUp(Vec2 p) override { router_.up(p); }
    /// Focus lost mid-drag: the gesture ends without a click.
    void cancel() { router_.cancel(); }

private:
    PointerRouter& router_;
};

/// Turns SDL mouse and touch events into one pointer stream: the left button or the first
/// finger; mouse events SDL makes up from touches are ignored so a tap counts once.
class DesktopPointer {
public:
    /// `windowWidth`/`windowHeight` are the window size in the units of its mouse events;
    /// `strip` the canvas pixels kept below the canvas (the banner's, see Viewport).
    /// Returns true when the event was a pointer event.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight, PointerSink& sink,
                float strip = 0);
    bool isDown() const { return down_; }
    /// Canvas position of a window point, clamped onto the canvas and the strip below it.
    static Vec2 toCanvas(Vec2 window, int windowWidth, int windowHeight, float strip = 0);

private:
    bool down_ = false;
    bool byFinger_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace ma::desktop
