/*
 * Folds mouse and touch events into one gesture, owned by whichever device pressed first until its
 * own release, and maps each point through the letterbox before the sink sees it.
 */
#include "app/desktop/pointer_input.h"

#include <algorithm>

namespace ma::desktop {

Vec2 DesktopPointer::toCanvas(Vec2 window, int w, int h, float strip) {
    render::Viewport v = render::Viewport::fit(w, h, strip);
    Vec2 c = v.toCanvas(window);
    // A drag that leaves the picture keeps reporting the nearest edge point; the lower limit grows
    // by the strip.
    return {std::clamp(c.x, 0.f, render::kCanvasWidth),
            std::clamp(c.y, 0.f, render::kCanvasHeight + v.strip)};
}

bool DesktopPointer::handle(const SDL_Event& e, int w, int h, PointerSink& sink, float strip) {
    render::Viewport v = render::Viewport::fit(w, h, strip);
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN: {
            // SDL_TOUCH_MOUSEID marks mouse events SDL made from a touch. Testing down_ keeps a
            // click from taking over a gesture a finger has begun.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || down_)
                return false;
            Vec2 p{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            if (!v.containsTarget(p)) return true;  // a press on the bars touches nothing
            down_ = true;
            byFinger_ = false;
            sink.pointerDown(toCanvas(p, w, h, strip));
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID || !down_ || byFinger_) return false;
            sink.pointerMove(toCanvas(
                {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, w, h, strip));
            return true;
        }
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                !down_ || byFinger_)
                return false;
            // Cleared before the sink is called, so isDown() already reads false while the release
            // is being handled.
            down_ = false;
            sink.pointerUp(toCanvas(
                {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, w, h, strip));
            return true;
        }
        case SDL_FINGERDOWN: {
            if (down_) return true;  // one finger drives the game; others are ignored
            // SDL gives finger positions as fractions of the window: x 0.5 in a 540 wide window is
            // 270.
            Vec2 p{e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)};
            if (!v.containsTarget(p)) return true;
            down_ = true;
            byFinger_ = true;
            // Kept so that the moves and the release of other fingers can be told apart from this
            // one's.
            finger_ = e.tfinger.fingerId;
            sink.pointerDown(toCanvas(p, w, h, strip));
            return true;
        }
        case SDL_FINGERMOTION: {
            // Another finger's event still returns true: it is a pointer event, merely one that
            // moves nothing.
            if (!down_ || !byFinger_ || e.tfinger.fingerId != finger_) return true;
            sink.pointerMove(
                toCanvas({e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)},
                         w, h, strip));
            return true;
        }
        case SDL_FINGERUP: {
            if (!down_ || !byFinger_ || e.tfinger.fingerId != finger_) return true;
            down_ = false;
            sink.pointerUp(
                toCanvas({e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)},
                         w, h, strip));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ma::desktop
