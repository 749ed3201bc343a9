/*
 * Feeds hand-made SDL events to DesktopPointer together with a window size, and checks what comes
 * out at the PointerSink: presses, moves and releases in canvas pixels. The canvas is 1080 x 1920,
 * fitted into the window with bars where the shapes differ. A press starts a gesture only on the
 * canvas or its strip, and the moves and the release that follow belong to it. Mostly a Recorder
 * is the sink; one test passes the gesture on to a PointerRouter to see a button clicked.
 */
#include "app/desktop/pointer_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace ma::desktop {
namespace {

// Keeps the calls in order of arrival, 'd' for down, 'm' for move and 'u' for up, so a test can
// check both their number and their order.
struct Recorder : PointerSink {
    struct Ev {
        char kind;
        Vec2 p;
    };
    std::vector<Ev> events;
    void pointerDown(Vec2 p) override { events.push_back({'d', p}); }
    void pointerMove(Vec2 p) override { events.push_back({'m', p}); }
    void pointerUp(Vec2 p) override { events.push_back({'u', p}); }
};

// `which` names the mouse. SDL puts SDL_TOUCH_MOUSEID there in mouse events it makes from a touch;
// the default 0 stands for a real mouse.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
SDL_Event mouseMove(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}
// Unlike mouse positions, which are window pixels, SDL gives touch positions as fractions of the
// window from 0 to 1.
SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return e;
}

TEST(DesktopPointer, MouseReachesTheCanvasThroughTheLetterbox) {
    // In the 1000 x 1000 window one window pixel is 1920 / 1000 = 1.92 canvas pixels, so x 219
    // gives (219 - 218.75) * 1.92 = 0.48. In the 400 x 1200 window it is 1080 / 400 = 2.7.
    struct Case {
        int w, h, x, y;
        Vec2 canvas;
    };
    // 1000 x 1000: the canvas is 562.5 wide starting at x 218.75; 400 x 1200: 711.1 tall from y
    // 244.4.
    for (Case c :
         {Case{540, 960, 270, 480, {540, 960}}, Case{540, 960, 0, 0, {0, 0}},
          Case{1000, 1000, 500, 500, {540, 960}}, Case{1000, 1000, 219, 0, {0.48f, 0}},
          Case{400, 1200, 200, 600, {540, 960}}, Case{400, 1200, 400, 955, {1080, 1919.5f}}}) {
        // A new pointer for each case, because the press is never released and would still be held
        // in the next one.
        Recorder r;
        DesktopPointer p;
        EXPECT_TRUE(p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, c.x, c.y), c.w, c.h, r));
        ASSERT_EQ(r.events.size(), 1u) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        EXPECT_NEAR(r.events[0].p.x, c.canvas.x, 1.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.events[0].p.y, c.canvas.y, 1.5f) << c.w << "x" << c.h;
    }
}

TEST(DesktopPointer, PressOnTheBarsIsIgnoredButADragMayEndThere) {
    Recorder r;
    DesktopPointer p;
    // The canvas starts at x 218.75, so 100 lies outside it. The press is dropped and leaves no
    // held state behind.
    p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 500), 1000, 1000, r);  // left bar
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(p.isDown());
    p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 500, 500), 1000, 1000, r);
    p.handle(mouseMove(600, 520), 1000, 1000, r);
    p.handle(mouseButton(SDL_MOUSEBUTTONUP, 990, 500), 1000, 1000,
             r);  // released over the right bar
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[1].kind, 'm');
    EXPECT_EQ(r.events[2].kind, 'u');
    // x 990 would be (990 - 218.75) * 1.92 = 1480.8 on the canvas. The release is clamped to 1080
    // but still delivered, since otherwise the drag would never end.
    EXPECT_FLOAT_EQ(r.events[2].p.x, 1080) << "clamped onto the canvas edge";
    EXPECT_FALSE(p.isDown());
}

TEST(DesktopPointer, TouchIsOneFingerAndNotCountedTwice) {
    Recorder r;
    DesktopPointer p;
    // Finger 7 owns the gesture from here on. Of the six events, the mouse press copied from the
    // touch and the two from finger 8 are dropped, which leaves three.
    p.handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f, 7), 540, 960, r);
    p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID), 540, 960,
             r);                                                   // made up by SDL
    p.handle(finger(SDL_FINGERDOWN, 0.1f, 0.1f, 8), 540, 960, r);  // second finger
    p.handle(finger(SDL_FINGERMOTION, 0.1f, 0.1f, 8), 540, 960, r);
    p.handle(finger(SDL_FINGERMOTION, 0.25f, 0.5f, 7), 540, 960, r);
    p.handle(finger(SDL_FINGERUP, 0.25f, 0.5f, 7), 540, 960, r);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].kind, 'd');
    EXPECT_NEAR(r.events[0].p.x, 540, 0.5f);
    EXPECT_EQ(r.events[1].kind, 'm');
    // 0.25 of the window's 540 pixels is 135, and a canvas pixel is half a window pixel here, so x
    // is 270.
    EXPECT_NEAR(r.events[1].p.x, 270, 0.5f);
    EXPECT_EQ(r.events[2].kind, 'u');
}

TEST(RouterPointerSink, ClicksTheButtonUnderPressAndRelease) {
    World world;
    PointerRouter router(world);
    auto canvas = world.spawn(Node::createUi("Canvas", {1080, 1920}));
    auto button = canvas->addChild(Node::createUi("Button", {200, 100}, {0, 0}));
    button->raycastTarget = true;
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    RouterPointerSink sink(router);
    DesktopPointer p;
    // The window's middle is the canvas's middle, (540, 960), where the button sits. A click needs
    // both press and release on it.
    p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 500, 500), 1000, 1000, sink);
    p.handle(mouseButton(SDL_MOUSEBUTTONUP, 500, 500), 1000, 1000, sink);
    EXPECT_EQ(clicks, 1);
    p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 500, 500), 1000, 1000, sink);
    // Window y 900 is 1728 on the canvas, while the button reaches only 50 pixels up and down from
    // 960, so no click is added.
    p.handle(mouseButton(SDL_MOUSEBUTTONUP, 500, 900), 1000, 1000, sink);  // slid off the button
    EXPECT_EQ(clicks, 1);
}

TEST(DesktopPointer, APressOnTheBannerStripReachesTheStripNotTheCanvasEdge) {
    // 540 x 960 with 150 canvas pixels kept below the canvas: the canvas ends at window y
    // 1920 * 960 / 2070 = 890.4, the strip fills the rest.
    const float strip = 150;
    Recorder r;
    DesktopPointer p;
    EXPECT_TRUE(p.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 270, 925), 540, 960, r, strip));
    EXPECT_TRUE(p.handle(mouseButton(SDL_MOUSEBUTTONUP, 270, 959), 540, 960, r, strip));
    ASSERT_EQ(r.events.size(), 2u);
    // With the strip, 2070 canvas pixels share the window's 960, so y 925 becomes 1994.5: past the
    // canvas's 1920 and not clamped back to it.
    EXPECT_NEAR(r.events[0].p.y, 925 * 2070.f / 960.f, 0.5f);
    EXPECT_GT(r.events[0].p.y, 1920) << "below the canvas, on the strip";
    // Window y 959 gives 2067.8, just inside the strip's lower edge at 2070.
    EXPECT_LE(r.events[1].p.y, 1920 + strip);
    // A press just above the strip is on the canvas's last row of pixels.
    Recorder above;
    DesktopPointer q;
    EXPECT_TRUE(q.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 270, 889), 540, 960, above, strip));
    ASSERT_EQ(above.events.size(), 1u);
    // 889 * 2070 / 960 = 1916.9, still on the canvas.
    EXPECT_LT(above.events[0].p.y, 1920);
}

}  // namespace
}  // namespace ma::desktop
