/*
 * Checks the camera's geometry: its axes, the way from world to screen and back, and the rays it
 * casts, then the ray tests against planes and boxes. Most camera cases place a camera from
 * kPlacements, project a point and compare the result with a value worked out by hand or with the
 * point they began from. The CameraProjection cases check when a kept projection still matches a
 * camera and which field of view it uses. The Intersect cases are tables of rays with the distance
 * to the hit, or nothing for a miss.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace ma {
namespace {

struct Placement {
    Vec3 position;
    // In degrees: x is pitch and positive looks down, y is yaw and positive turns right, z is
    // roll.
    Vec3 rotation;
};

// The game's battle, home and lobby views, plus unusual turns and a roll.
const std::vector<Placement> kPlacements = {
    {{0, 10, -10}, {45, 0, 0}}, {{0, 14.5f, -9}, {52, 0, 0}}, {{0, 13, -10}, {47.646f, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}},     {{3, 5, -2}, {30, 60, 0}},    {{-4, 2, 7}, {-20, 200, 15}},
};

// The other fields keep their defaults, so the expected numbers in these tests rest on a 1080 by
// 1920 screen and a field of view of 60 degrees.
Camera at(const Placement& p) {
    Camera c;
    c.position = p.position;
    c.rotation = p.rotation;
    return c;
}

void expectNear(Vec3 a, Vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Camera, AxesFollowTheLeftHandedYUpConvention) {
    struct Case {
        Vec3 rotation;
        Vec3 forward, right, up;
    };
    // Each row holds a rotation and the forward, right and up axes it must give. The turns are
    // quarter turns about one axis, so the expected axes are whole numbers.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  // pitched down: looking at the ground
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // turned right
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  // rolled
    };
    for (const auto& c : cases) {
        Camera cam;
        cam.rotation = c.rotation;
        SCOPED_TRACE(testing::Message()
                     << c.rotation.x << "," << c.rotation.y << "," << c.rotation.z);
        expectNear(cam.forward(), c.forward, 1e-6f);
        expectNear(cam.right(), c.right, 1e-6f);
        expectNear(cam.up(), c.up, 1e-6f);
    }
}

TEST(Camera, APointStraightAheadProjectsToTheCentre) {
    for (const auto& p : kPlacements) {
        Camera cam = at(p);
        for (float depth : {0.5f, 7.f, 300.f}) {
            auto s = cam.worldToScreen(cam.position + cam.forward() * depth);
            ASSERT_TRUE(s.has_value());
            EXPECT_NEAR(s->x, 540, 1e-2f);
            EXPECT_NEAR(s->y, 960, 1e-2f);
            // The z of a screen point is its depth along forward. The tolerance grows with it
            // because a float keeps a fixed number of significant digits: 0.003 is allowed at
            // depth 300.
            EXPECT_NEAR(s->z, depth, depth * 1e-5f);
        }
    }
}

TEST(Camera, TheFieldOfViewReachesTheScreenEdges) {
    Camera cam = at(kPlacements[1]);
    const float depth = 12;
    // The field of view is the vertical one, and half of 60 degrees is 30. At depth 12 the half
    // height is 12 * 0.577 = 6.93 units, and the half width is 6.93 * 1080 / 1920 = 3.90.
    const float halfHeight = depth * std::tan(30.f * 3.14159265f / 180);
    const float halfWidth = halfHeight * 1080.f / 1920.f;
    const Vec3 ahead = cam.position + cam.forward() * depth;
    auto top = cam.worldToScreen(ahead + cam.up() * halfHeight);
    auto right = cam.worldToScreen(ahead + cam.right() * halfWidth);
    auto bottomLeft = cam.worldToScreen(ahead - cam.up() * halfHeight - cam.right() * halfWidth);
    ASSERT_TRUE(top && right && bottomLeft);
    // Screen y runs downwards: the top edge is 0 and the bottom edge is 1920.
    EXPECT_NEAR(top->y, 0, 0.05f);
    EXPECT_NEAR(right->x, 1080, 0.05f);
    EXPECT_NEAR(bottomLeft->x, 0, 0.05f);
    EXPECT_NEAR(bottomLeft->y, 1920, 0.05f);
    // Half the screen, 960 pixels, covers the half height of 6.93 units, which gives about 138.6
    // pixels per unit.
    EXPECT_NEAR(cam.pixelsPerUnitAt(depth), 960 / halfHeight, 1e-3f);
}

TEST(Camera, WorldToScreenAndBackPassThroughThePoint) {
    const std::vector<Vec3> points = {
        {0, 0, 0}, {2, 0, 3}, {-1.5f, 0.5f, -2}, {4, 1, 6}, {0.3f, -0.2f, 1}};
    for (const auto& p : kPlacements) {
        Camera cam = at(p);
        for (const auto& w : points) {
            auto s = cam.worldToScreen(w);
            // The unturned camera at the origin refuses {0, 0, 0}, where it stands, and {-1.5,
            // 0.5, -2}, which is behind it. Such points have no way back to check, so the loop
            // goes on once the refusal is shown to be right.
            if (!s) {
                EXPECT_LE(dot(w - cam.position, cam.forward()), 0)
                    << "only points behind are refused";
                continue;
            }
            // A screen position alone stands for a whole line of world points; the depth in s->z
            // picks the one that was projected.
            expectNear(cam.screenToWorld({s->x, s->y}, s->z), w, 1e-3f);
            Ray ray = cam.screenPointToRay({s->x, s->y});
            EXPECT_NEAR(ray.direction.length(), 1, 1e-5f);
            // The direction has length 1, so this dot product is the distance along the ray to the
            // spot nearest w. If the ray passes through w, that spot is w itself.
            const float along = dot(w - ray.origin, ray.direction);
            EXPECT_GT(along, 0);
            EXPECT_NEAR(distance(ray.at(along), w), 0, 1e-3f);
            EXPECT_NEAR(dot(ray.origin - cam.position, cam.forward()), cam.nearClip, 1e-4f)
                << "rays start on the near plane";
        }
    }
}

TEST(Camera, PointsBehindOrAtTheCameraHaveNoScreenPosition) {
    Camera cam = at(kPlacements[0]);
    EXPECT_FALSE(cam.worldToScreen(cam.position - cam.forward() * 3));
    EXPECT_FALSE(cam.worldToScreen(cam.position));
    // A sideways offset adds nothing along forward, so the depth is zero up to rounding, and
    // projecting would divide by it.
    EXPECT_FALSE(cam.worldToScreen(cam.position + cam.right() * 5))
        << "beside the camera is not in front";
    EXPECT_EQ(cam.pixelsPerUnitAt(0), 0);
    EXPECT_EQ(cam.pixelsPerUnitAt(-2), 0);
}

TEST(Camera, OneWorldUnitCoversPixelsPerUnitAtItsDepth) {
    Camera cam = at(kPlacements[4]);
    const Vec3 a = cam.position + cam.forward() * 9;
    auto s0 = cam.worldToScreen(a);
    auto s1 = cam.worldToScreen(a + cam.up());
    ASSERT_TRUE(s0 && s1);
    // Moving along up() keeps the depth at 9. Screen y falls as a point rises, so the lower
    // point's y minus the higher one's is positive.
    EXPECT_NEAR(s0->y - s1->y, cam.pixelsPerUnitAt(9), 1e-2f);
}

TEST(Camera, ACentreRayHitsTheGroundWhereTheCentreIs) {
    Camera cam = at(kPlacements[1]);
    Ray ray = cam.screenPointToRay({540, 960});
    // From height 14.5 and pitched down 52 degrees, the ray meets y = 0 near z = -9 + 14.5 /
    // tan(52) = 2.33.
    auto t = intersect(ray, Plane::through({0, 0, 0}, {0, 1, 0}));
    ASSERT_TRUE(t);
    Vec3 hit = ray.at(*t);
    EXPECT_NEAR(hit.y, 0, 1e-4f);
    auto back = cam.worldToScreen(hit);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 540, 1e-2f);
    EXPECT_NEAR(back->y, 960, 1e-2f);
}

// The kept projection is for a camera while every field it projects with is the same to the
// bit; the clip planes take no part in projecting, so changing them leaves it for the camera.
TEST(CameraProjection, IsForACameraUntilAProjectingFieldChanges) {
    const Camera base = at(kPlacements[4]);
    const CameraProjection kept(base);
    struct Case {
        const char* change;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(Camera&);
        bool stillFor;
    };
    const Case cases[] = {
        {"nothing", [](Camera&) {}, true},
        {"the same values again",
         [](Camera& c) {
             c.position = Vec3{3, 5, -2};
         },
         true},
        {"near clip", [](Camera& c) { c.nearClip = 4; }, true},
        {"far clip", [](Camera& c) { c.farClip = 50; }, true},
        {"position x", [](Camera& c) { c.position.x += 0.001f; }, false},
        {"position y", [](Camera& c) { c.position.y = -5; }, false},
        {"position z", [](Camera& c) { c.position.z = 0; }, false},
        {"pitch", [](Camera& c) { c.rotation.x = 31; }, false},
        {"yaw", [](Camera& c) { c.rotation.y = 61; }, false},
        {"roll", [](Camera& c) { c.rotation.z = 1; }, false},
        {"field of view", [](Camera& c) { c.fieldOfView = 70; }, false},
        {"field of view to one taken as 60", [](Camera& c) { c.fieldOfView = 0; }, false},
        {"screen width", [](Camera& c) { c.screenWidth = 540; }, false},
        {"screen height", [](Camera& c) { c.screenHeight = 960; }, false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so the changes never add up.
        Camera changed = base;
        c.apply(changed);
        // A field of view of 0 projects as 60 does, yet it counts as a change: the camera's fields
        // are compared, not the picture they lead to.
        EXPECT_EQ(kept.isFor(changed), c.stillFor) << c.change;
        // A projection made from the changed camera must fit it, so a false above comes from the
        // change and not from a camera that nothing fits.
        EXPECT_TRUE(CameraProjection(changed).isFor(changed)) << c.change;
    }
    EXPECT_FALSE(CameraProjection().isFor(base)) << "a default made one is for no camera";
}

// A field of view with no projection is taken as 60 degrees by every use of the tangent: the
// kept projection's points, its way back, and the camera's pixels per unit. (Near, not to the
// bit: the compiler may work the stand-in's tangent out ahead, a last bit off the run time's.)
TEST(CameraProjection, AFieldOfViewOutsideTheOpenHalfTurnIsTakenAsSixty) {
    Camera sixty = at(kPlacements[1]);
    sixty.fieldOfView = 60;
    const CameraProjection want(sixty);
    const Vec3 point{0.7f, 1.2f, 3};
    const std::optional<Vec3> wantScreen = want.worldToScreen(point);
    ASSERT_TRUE(wantScreen);
    const float wantPixels = sixty.pixelsPerUnitAt(7);
    // Zero, a negative angle, exactly 180, more than 180 and not a number. The last needs care
    // because ordered comparisons with NaN are false: a test such as fov <= 0 || fov >= 180 would
    // let it through.
    for (float fov : {0.f, -20.f, 180.f, 400.f, std::nanf("")}) {
        Camera cam = sixty;
        cam.fieldOfView = fov;
        const CameraProjection kept(cam);
        const std::optional<Vec3> s = kept.worldToScreen(point);
        ASSERT_TRUE(s) << fov;
        expectNear(*s, *wantScreen, 1e-3f);
        expectNear(kept.screenToWorld({s->x, s->y}, s->z), point, 1e-4f);
        expectNear(kept.screenToWorld({540, 100}, 5), want.screenToWorld({540, 100}, 5), 1e-4f);
        EXPECT_NEAR(cam.pixelsPerUnitAt(7), wantPixels, 1e-3f) << fov;
        // Both sides start from the same camera, so they are held to a few last bits, tighter than
        // the comparison with sixty.
        EXPECT_FLOAT_EQ(kept.pixelsPerUnitAt(7), cam.pixelsPerUnitAt(7)) << fov;
    }
    // And a field of view inside it is used as given.
    Camera narrow = sixty;
    narrow.fieldOfView = 30;
    // Half the angle gives tan(30) / tan(15), about 2.15 times the pixels. The factor 1.5 leaves
    // room and still fails if 30 were replaced by 60.
    EXPECT_GT(narrow.pixelsPerUnitAt(7), wantPixels * 1.5f);
    EXPECT_FLOAT_EQ(CameraProjection(narrow).pixelsPerUnitAt(7), narrow.pixelsPerUnitAt(7));
}

TEST(Intersect, RayAndPlane) {
    const float root2 = std::sqrt(2.f);
    struct Case {
        Ray ray;
        Plane plane;
        // A hit farther along the ray than this counts as a miss: the row with 9 has its plane 10
        // away.
        float maxDistance;
        std::optional<float> expected;
    };
    // A plane is a normal and its offset from the origin along that normal: {0, 1, 0} with 2 is
    // the level y = 2, so a ray rising from y = -3 needs 5. The 45 degree ray from height 10
    // travels 10 * sqrt(2). The last row hands through() a normal of length 3 and still expects a
    // true distance, 10 - 4 = 6.
    const Case cases[] = {
        {{{0, 10, 0}, {0, -1, 0}}, {{0, 1, 0}, 0}, 1e9f, 10.f},
        {{{0, 10, 0}, Vec3{0, -1, 1}.normalized()}, {{0, 1, 0}, 0}, 1e9f, 10 * root2},
        {{{0, -3, 0}, {0, 1, 0}}, {{0, 1, 0}, 2}, 1e9f, 5.f},  // from below
        {{{0, 10, 0}, {0, 1, 0}}, {{0, 1, 0}, 0}, 1e9f, {}},   // plane behind
        {{{0, 10, 0}, {1, 0, 0}}, {{0, 1, 0}, 0}, 1e9f, {}},   // parallel
        {{{0, 10, 0}, {0, -1, 0}}, {{0, 1, 0}, 0}, 9.f, {}},   // beyond the reach
        {{{0, 10, 0}, {0, -1, 0}}, Plane::through({5, 4, 5}, {0, 3, 0}), 1e9f, 6.f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto got = intersect(cases[i].ray, cases[i].plane, cases[i].maxDistance);
        // An ASSERT leaves the whole test, so the rows after a mismatch are not run; the trace
        // tells which row it was.
        ASSERT_EQ(got.has_value(), cases[i].expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *cases[i].expected, 1e-4f);
        }
    }
}

TEST(Intersect, RayAndBox) {
    // A box is its centre and half sizes, so this one spans -1 to 1 on each axis, and a ray from z
    // = -10 meets it after 9.
    const Box3 unit{{0, 0, 0}, {1, 1, 1}};
    struct Case {
        Ray ray;
        Box3 box;
        float maxDistance;
        std::optional<float> expected;
    };
    // A ray that starts inside answers 0, not the distance to the way out. The diagonal from (-5,
    // 5) reaches x = -1 at y = 1, exactly on the edge, after 4 * sqrt(2). The one from (-5, 7.5)
    // is still at y = 1.5 when it leaves the box's x range at 1, so it passes over. The last box
    // has its top at 0.5 + 0.5 = 1, which is 7 below the start at 8.
    const Case cases[] = {
        {{{0, 0, -10}, {0, 0, 1}}, unit, 1e9f, 9.f},
        {{{0.5f, -0.9f, -10}, {0, 0, 1}}, unit, 1e9f, 9.f},  // off centre, parallel to faces
        {{{1, 0, -10}, {0, 0, 1}}, unit, 1e9f, 9.f},         // grazing a face
        {{{2, 0, -10}, {0, 0, 1}}, unit, 1e9f, {}},          // passes beside
        {{{0, 0, 10}, {0, 0, 1}}, unit, 1e9f, {}},           // box behind
        {{{0, 0, 0.5f}, {0, 0, 1}}, unit, 1e9f, 0.f},        // starts inside
        {{{0, 0, -10}, {0, 0, 1}}, unit, 5.f, {}},           // beyond the reach
        {{{-5, 5, 0}, Vec3{1, -1, 0}.normalized()},
         unit,
         1e9f,
         4 * std::sqrt(2.f)},  // diagonal to an edge
        {{{-5, 7.5f, 0}, Vec3{1, -1, 0}.normalized()},
         unit,
         1e9f,
         {}},  // diagonal missing the corner
        {{{3, 8, 2}, {0, -1, 0}},
         {{3, 0.5f, 2}, {0.4f, 0.5f, 0.4f}},
         1e9f,
         7.f},  // a board cell from above
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        auto got = intersect(cases[i].ray, cases[i].box, cases[i].maxDistance);
        ASSERT_EQ(got.has_value(), cases[i].expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *cases[i].expected, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace ma
