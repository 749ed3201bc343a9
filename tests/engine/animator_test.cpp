#include "engine/animator.h"

#include <gtest/gtest.h>

namespace ma {
namespace {

TEST(Animator, SpeedSetsTheRateOfHitEvents) {
    struct Case { float speed; int seconds; int hits; };
    for (Case c : {Case{1, 3, 3}, Case{2, 3, 6}, Case{0.5f, 4, 2}}) {
        Animator a;
        a.clips["attack"] = AnimationClip{1.0f, true, {{0.5f, "hit"}}};
        int hits = 0;
        a.onEvent = [&](const std::string& e) { hits += e == "hit"; };
        a.SetBool("IsAttack", true);
        a.speed = c.speed;
        for (int f = 0; f < 60 * c.seconds; ++f) a.advance(1 / 60.f);
        EXPECT_EQ(hits, c.hits) << "speed " << c.speed;
    }
}

TEST(Animator, ChangingStateRestartsTheClip) {
    Animator a;
    a.clips["attack"] = AnimationClip{1.0f, true, {{0.9f, "hit"}}};
    int hits = 0;
    a.onEvent = [&](const std::string&) { ++hits; };
    a.SetBool("IsAttack", true);
    for (int f = 0; f < 50; ++f) a.advance(1 / 60.f);
    a.SetBool("IsAttack", false);
    a.advance(1 / 60.f);
    EXPECT_EQ(a.playingState(), "idle");
    a.SetBool("IsAttack", true);
    for (int f = 0; f < 50; ++f) a.advance(1 / 60.f);
    EXPECT_EQ(hits, 0) << "an interrupted swing never lands";
}

}  // namespace
}  // namespace ma
