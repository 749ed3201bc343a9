#include "engine/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace ma {
namespace {

TEST(Math, Atan2DegreesStaysWithinAFewFloatStepsOfTheExactAngle) {
    // Every quadrant and both sides of each diagonal, near the axes and at very different
    // magnitudes: against the angle in double, the error stays within what the library's
    // float atan2 followed by the same conversion to degrees makes.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> coord(-20.f, 20.f);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        float y = coord(gen), x = coord(gen);
        if (i % 5 == 1) y *= 1e-5f;
        if (i % 7 == 2) x *= 1e-5f;
        if (i % 11 == 3) x = y * (i % 2 ? 1.f : -1.f);  // on a diagonal
        double exact =
            std::atan2(static_cast<double>(y), static_cast<double>(x)) * 57.29577951308232;
        double err = std::fabs(atan2Degrees(y, x) - exact);
        worst = std::max(worst, err);
        ASSERT_LE(err, 4e-5) << "y " << y << " x " << x;
    }
    EXPECT_GT(worst, 0) << "compared against something";
}

TEST(Math, Atan2DegreesGivesTheExactAnglesOfTheAxesAndDiagonals) {
    struct Case {
        float y, x, degrees;
    };
    const Case cases[] = {
        {0.f, 1.f, 0.f},    {1.f, 1.f, 45.f},     {1.f, 0.f, 90.f},     {1.f, -1.f, 135.f},
        {0.f, -1.f, 180.f}, {-0.f, -1.f, -180.f}, {-1.f, -1.f, -135.f}, {-1.f, 0.f, -90.f},
        {-1.f, 1.f, -45.f}, {3.f, 3.f, 45.f},     {-2.5f, 2.5f, -45.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(atan2Degrees(c.y, c.x), c.degrees, 2e-5f) << c.y << ", " << c.x;
}

TEST(Math, Atan2DegreesLeavesZerosInfinitiesAndNaNsToTheLibrary) {
    // Where the signs of zero decide the answer, the result is the library's to the bit.
    const float values[] = {0.f, -0.f, 1.f, -1.f, INFINITY, -INFINITY};
    for (float y : values)
        for (float x : values) {
            if (std::isfinite(y) && std::isfinite(x) && y != 0 && x != 0) continue;
            float got = atan2Degrees(y, x), want = std::atan2(y, x) * 57.29578f;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << y << ", " << x;
        }
    EXPECT_TRUE(std::isnan(atan2Degrees(NAN, 1.f)));
    EXPECT_TRUE(std::isnan(atan2Degrees(1.f, NAN)));
}

}  // namespace
}  // namespace ma
