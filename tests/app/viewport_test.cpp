#include "app/render/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/render/projection.h"
#include "app/render/sample_scene.h"

namespace ma::render {
namespace {

struct WindowCase {
    int w, h;
    float scale, offsetX, offsetY;
};
const WindowCase kWindows[] = {
    {540, 960, 0.5f, 0, 0},
    {1000, 1000, 1000.f / 1920.f, (1000 - 1080 * (1000.f / 1920.f)) / 2, 0},
    {400, 1200, 400.f / 1080.f, 0, (1200 - 1920 * (400.f / 1080.f)) / 2},
    {1080, 1920, 1, 0, 0},
};

TEST(Viewport, LetterboxesTheCanvasAtSeveralWindowSizes) {
    for (auto c : kWindows) {
        Viewport v = Viewport::fit(c.w, c.h);
        EXPECT_NEAR(v.scale, c.scale, 1e-5f) << c.w << "x" << c.h;
        EXPECT_NEAR(v.offsetX, c.offsetX, 1e-3f) << c.w << "x" << c.h;
        EXPECT_NEAR(v.offsetY, c.offsetY, 1e-3f) << c.w << "x" << c.h;
        // Canvas corners land on the picture's corners, and come back.
        Vec2 br = v.toTarget({1080, 1920});
        EXPECT_NEAR(br.x, c.w - c.offsetX, 1e-2f);
        EXPECT_NEAR(br.y, c.h - c.offsetY, 1e-2f);
        Vec2 back = v.toCanvas(v.toTarget({123, 1456}));
        EXPECT_NEAR(back.x, 123, 1e-2f);
        EXPECT_NEAR(back.y, 1456, 1e-2f);
    }
}

TEST(Viewport, PointsOnTheBarsAreOutsideTheCanvas) {
    Viewport wide = Viewport::fit(1000, 1000);
    EXPECT_FALSE(wide.containsTarget({wide.offsetX - 2, 500}));
    EXPECT_TRUE(wide.containsTarget({wide.offsetX + 2, 500}));
    Viewport tall = Viewport::fit(400, 1200);
    EXPECT_FALSE(tall.containsTarget({200, tall.offsetY - 2}));
    EXPECT_TRUE(tall.containsTarget({200, tall.offsetY + 2}));
    Viewport none = Viewport::fit(0, 500);
    EXPECT_EQ(none.scale, 0);
    EXPECT_FALSE(none.containsTarget({0, 0}));
    EXPECT_EQ(none.toCanvas({10, 10}), Vec2(0, 0));
}

TEST(Viewport, AStripBelowTheCanvasShrinksTheCanvasAboveIt) {
    struct Case {
        int w, h;
        float strip;
    };
    for (Case c : {Case{540, 960, 150}, Case{1080, 1920, 150}, Case{1000, 1000, 150},
                   Case{400, 1400, 150}, Case{540, 960, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Viewport v = Viewport::fit(c.w, c.h, c.strip);
        // Canvas and strip together fit the window and fill it one way.
        EXPECT_LE(v.offsetY + v.heightWithStrip(), c.h + 1e-3f);
        EXPECT_LE(v.offsetX + v.width(), c.w + 1e-3f);
        EXPECT_TRUE(std::fabs(v.width() - c.w) < 1e-2f ||
                    std::fabs(v.heightWithStrip() - c.h) < 1e-2f);
        // The strip starts where the canvas ends and its points are on the picture.
        Vec2 canvasBottom = v.toTarget({540, 1920});
        Vec2 stripBottom = v.toTarget({540, 1920 + c.strip});
        EXPECT_NEAR(stripBottom.y - canvasBottom.y, c.strip * v.scale, 1e-3f);
        EXPECT_TRUE(v.containsTarget(v.toTarget({540, 1920 + c.strip / 2})));
        EXPECT_FALSE(v.containsTarget({c.w / 2.f, stripBottom.y + 2}));
    }
    // Exact numbers for the phone window: 960 / 2070 of the reference size, centred across.
    Viewport phone = Viewport::fit(540, 960, 150);
    EXPECT_NEAR(phone.scale, 960.f / 2070.f, 1e-6f);
    EXPECT_NEAR(phone.offsetX, (540 - 1080 * 960.f / 2070.f) / 2, 1e-3f);
    EXPECT_NEAR(phone.offsetY, 0, 1e-3f);
    EXPECT_EQ(Viewport::fit(540, 960, -5).strip, 0.f) << "a negative strip is none";
}

TEST(Projection, ProjectedPointsComeBackAlongTheirRay) {
    Camera cam = sampleCamera();
    for (Vec3 p :
         {Vec3{0, 0, 0}, Vec3{-2.6f, 0, -4.4f}, Vec3{2.6f, 1.5f, 4.4f}, Vec3{1, 0.5f, 8}}) {
        auto s = projectToCanvas(cam, p);
        ASSERT_TRUE(s);
        Ray r = canvasRay(cam, {s->x, s->y});
        Vec3 along = r.at(dot(p - r.origin, r.direction));
        EXPECT_LT(distance(along, p), 1e-3f);
    }
    EXPECT_FALSE(projectToCanvas(cam, cam.position - cameraForward(cam) * 2));
}

// Projecting keeps what it worked out of a camera while the camera stays the same: every
// point must land on the very bits the camera's own projection gives (the frame and the
// gallery are drawn from them), through cameras that change between calls, one field at a
// time (so a change the kept form overlooks shows), turned every way, with fields of view the
// camera replaces, a screen of no size, and points behind it or nearer than its near plane.
TEST(Projection, ProjectedPointsAreTheCamerasOwnToTheBitThroughChangingCameras) {
    const Camera base = sampleCamera();
    std::vector<Camera> variants(10, base);
    variants[0].position.x = 1;
    variants[1].position.y = 4;
    variants[2].position.z = -20;
    variants[3].rotation = {30, 125, -10};
    variants[4].rotation.z = 7;
    variants[5].fieldOfView = 0;  // taken as 60
    variants[6].fieldOfView = 179.5f;
    variants[7].screenWidth = 720;
    variants[8].screenHeight = 0;  // the default aspect
    variants[9].nearClip = 6;
    // The base camera between every two others, so each call after the first changes one
    // field of the camera asked before.
    std::vector<Camera> cameras;
    for (const Camera& v : variants) {
        cameras.push_back(base);
        cameras.push_back(v);
    }
    std::vector<Vec3> points;
    for (float x : {-9.f, -2.6f, 0.f, 3.1f})
        for (float y : {-1.f, 0.f, 1.5f, 13.5f})
            for (float z : {-20.f, -12.5f, -4.4f, 0.f, 8.f, 40.f}) points.push_back({x, y, z});
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    int shown = 0, hidden = 0;
    // Point by point through every camera in turn, so none is asked twice in a row.
    for (const Vec3& p : points)
        for (size_t i = 0; i < cameras.size(); ++i) {
            const Camera& cam = cameras[i];
            SCOPED_TRACE("camera " + std::to_string(i));
            std::optional<Vec3> want = cam.worldToScreen(p);
            if (want && want->z < cam.nearClip) want.reset();
            const std::optional<Vec3> got = projectToCanvas(cam, p);
            ASSERT_EQ(got.has_value(), want.has_value()) << p.x << " " << p.y << " " << p.z;
            if (!got) {
                ++hidden;
                continue;
            }
            ++shown;
            EXPECT_EQ(bits(got->x), bits(want->x));
            EXPECT_EQ(bits(got->y), bits(want->y));
            EXPECT_EQ(bits(got->z), bits(want->z));
        }
    // Both kinds were asked: points in view and points behind or too near.
    EXPECT_GT(shown, 100);
    EXPECT_GT(hidden, 50);
}

// The drag drop target: a touch on a cell, in any window shape, goes window -> canvas ->
// camera ray -> ground plane and lands inside that cell.
TEST(Projection, PointerRayPicksTheCellUnderTheTouchAtEveryWindowSize) {
    Camera cam = sampleCamera();
    for (auto c : kWindows) {
        Viewport v = Viewport::fit(c.w, c.h);
        for (int cell = 0; cell < 15; ++cell) {
            for (Vec3 jitter : {Vec3{0, 0, 0}, Vec3{0.45f, 0, 0.5f}, Vec3{-0.45f, 0, -0.5f}}) {
                Vec3 target = sampleCellPosition(cell, false) + jitter;
                auto s = projectToCanvas(cam, target);
                ASSERT_TRUE(s);
                Vec2 window = v.toTarget({s->x, s->y});
                window = {std::round(window.x), std::round(window.y)};  // whole window pixels
                Ray r = canvasRay(cam, v.toCanvas(window));
                auto t = intersectGround(r);
                ASSERT_TRUE(t);
                Vec3 hit = r.at(*t);
                int picked = -1;
                for (int k = 0; k < 15; ++k) {
                    Vec3 cp = sampleCellPosition(k, false);
                    if (std::fabs(hit.x - cp.x) <= 0.6f && std::fabs(hit.z - cp.z) <= 0.7f)
                        picked = k;
                }
                EXPECT_EQ(picked, cell) << c.w << "x" << c.h << " cell " << cell;
            }
        }
    }
}

}  // namespace
}  // namespace ma::render
