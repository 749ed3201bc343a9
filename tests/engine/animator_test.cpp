#include "engine/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ma {
namespace {

TEST(Animator, SpeedSetsTheRateOfHitEvents) {
    struct Case {
        float speed;
        int seconds;
        int hits;
    };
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

TEST(Animator, ClipLengthsThatAreNotBinaryFractionsKeepTheirHitRate) {
    // Expected hits: every cycle start k * length + hit before length-time speed * seconds.
    struct Case {
        float length;
        float hit;
        float speed;
        int seconds;
        int hits;
    };
    const Case cases[] = {
        {1.2f, 0.6f, 1.f, 6, 5},  {1.2f, 0.6f, 3.f, 4, 10},     {0.7f, 0.35f, 0.5f, 10, 7},
        {0.7f, 0.1f, 2.f, 5, 15}, {1.f / 3, 0.2f, 1.5f, 8, 36}, {1.f / 3, 0.f, 2.5f, 3, 23},
        {1.2f, 0.f, 1.f, 61, 51}, {0.7f, 0.f, 3.f, 30, 129},
    };
    for (const Case& c : cases) {
        Animator a;
        a.clips["attack"] = AnimationClip{c.length, true, {{c.hit, "hit"}}};
        int hits = 0;
        a.onEvent = [&](const std::string&) { ++hits; };
        a.SetBool("IsAttack", true);
        a.speed = c.speed;
        for (int f = 0; f < 60 * c.seconds; ++f) a.advance(1 / 60.f);
        EXPECT_EQ(hits, c.hits) << "length " << c.length << " hit " << c.hit << " speed "
                                << c.speed;
    }
}

TEST(Animator, ParametersByNameKeepTheirValues) {
    Animator a;
    a.SetBool("IsMove", true);
    a.SetBool("Status", true);
    a.SetBool("Other", false);
    a.SetFloat("Timer", 2.5f);
    EXPECT_TRUE(a.GetBool("IsMove"));
    EXPECT_TRUE(a.GetBool("Status"));
    EXPECT_FALSE(a.GetBool("Other"));
    EXPECT_FALSE(a.GetBool("Missing"));
    EXPECT_FLOAT_EQ(a.GetFloat("Timer"), 2.5f);
    EXPECT_FLOAT_EQ(a.GetFloat("Missing"), 0.f);
    EXPECT_EQ(a.currentState(), "move");
    a.SetBool("IsAttack", true);
    EXPECT_EQ(a.currentState(), "attack");
    a.SetBool("IsDeath", true);
    EXPECT_EQ(a.currentState(), "death");
    a.SetBool("Status", false);
    EXPECT_FALSE(a.GetBool("Status"));
}

TEST(Animator, StateFlagsByNameAndBySlotAreTheSame) {
    using F = Animator::StateFlag;
    struct Case {
        const char* name;
        F flag;
        const char* state;
    };
    for (Case c : {Case{"IsIdle", F::Idle, "idle"}, Case{"IsMove", F::Move, "move"},
                   Case{"IsAttack", F::Attack, "attack"}, Case{"IsDeath", F::Death, "death"}}) {
        Animator a;
        a.SetBool(c.flag, true);
        EXPECT_TRUE(a.GetBool(c.name)) << c.name;
        EXPECT_EQ(a.currentState(), c.state);
        a.SetBool(c.name, false);
        EXPECT_FALSE(a.GetBool(c.flag)) << c.name;
        EXPECT_EQ(a.currentState(), "idle");
    }
}

// Events fired over one second of the attack state, after `change` was made mid-clip.
std::vector<std::string> eventsAfter(const std::function<void(Animator&)>& change,
                                     bool startWithClip = true) {
    Animator a;
    if (startWithClip) a.clips["attack"] = AnimationClip{1.0f, true, {{0.1f, "old"}}};
    std::vector<std::string> events;
    a.onEvent = [&](const std::string& e) { events.push_back(e); };
    a.SetBool("IsAttack", true);
    for (int f = 0; f < 30; ++f) a.advance(1 / 60.f);
    change(a);
    events.clear();
    for (int f = 0; f < 60; ++f) a.advance(1 / 60.f);
    return events;
}

TEST(Animator, ThePlayingClipFollowsEveryChangeOfTheClipTable) {
    const AnimationClip fresh{1.0f, true, {{0.1f, "new"}}};
    using Events = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(Animator&)> change;
        Events expected;
        bool startWithClip = true;
    };
    const std::vector<Case> cases = {
        {"untouched", [](Animator&) {}, {"old"}},
        {"replaced by name", [&](Animator& a) { a.clips["attack"] = fresh; }, {"new"}},
        {"edited in place",
         [](Animator& a) { a.clips.find("attack")->second.events[0].second = "new"; },
         {"new"}},
        // Half-way through the first cycle, with the next event a cycle away: a change in
        // place must be seen from the frame after it, not from the next cycle.
        {"event moved in place through find",
         [](Animator& a) { a.clips.find("attack")->second.events[0].first = 0.7f; },
         {"old"}},
        {"event moved in place through at",
         [](Animator& a) { a.clips.at("attack").events[0].first = 0.7f; },
         {"old"}},
        {"event added in place through begin",
         [](Animator& a) {
             a.clips.begin()->second.events.push_back({0.8f, "added"});
         },
         {"added", "old"}},
        {"clip shortened in place",
         [](Animator& a) { a.clips.at("attack").length = 0.55f; },
         {"old", "old"}},
        {"erased", [](Animator& a) { a.clips.erase("attack"); }, {}},
        {"erased by iterator", [](Animator& a) { a.clips.erase(a.clips.find("attack")); }, {}},
        {"cleared", [](Animator& a) { a.clips.clear(); }, {}},
        {"erased then added again",
         [&](Animator& a) {
             a.clips.erase("attack");
             a.clips.emplace("attack", fresh);
         },
         {"new"}},
        {"whole table assigned",
         [&](Animator& a) {
             ClipTable other;
             other["attack"] = fresh;
             a.clips = other;
         },
         {"new"}},
        {"missing at first, added later",
         [&](Animator& a) { a.clips.emplace("attack", fresh); },
         {"new"},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventsAfter(c.change, c.startWithClip), c.expected) << c.name;
}

TEST(Animator, AListenerSetMidClipHearsTheNextEvent) {
    // The clock ran unheard up to just before the hit; the hit must not have been skipped
    // along with the frames nobody listened to.
    Animator a;
    a.clips["attack"] = AnimationClip{1.0f, true, {{0.7f, "hit"}}};
    a.SetBool("IsAttack", true);
    for (int f = 0; f < 30; ++f) a.advance(1 / 60.f);
    std::vector<std::string> events;
    a.onEvent = [&](const std::string& e) { events.push_back(e); };
    for (int f = 0; f < 30; ++f) a.advance(1 / 60.f);
    EXPECT_EQ(events, (std::vector<std::string>{"hit"}));
}

TEST(Animator, ACopyPlaysItsOwnClips) {
    Animator a;
    a.clips["attack"] = AnimationClip{1.0f, true, {{0.1f, "original"}}};
    a.SetBool("IsAttack", true);
    a.advance(1 / 60.f);  // the original has looked its clip up
    auto copy = std::dynamic_pointer_cast<Animator>(a.cloneBehaviour());
    ASSERT_TRUE(copy);
    a.clips.clear();  // frees the original's clips
    std::vector<std::string> events;
    copy->onEvent = [&](const std::string& e) { events.push_back(e); };
    for (int f = 0; f < 60; ++f) copy->advance(1 / 60.f);
    EXPECT_EQ(events, (std::vector<std::string>{"original"}));
}

TEST(Animator, CopiesChangeTheirClipsApart) {
    // Copies share their clips until one changes them; whichever changes, through whichever
    // way in, the other keeps playing what it had, to the event.
    struct Case {
        const char* name;
        std::function<void(ClipTable&)> change;
    };
    const AnimationClip fresh{1.0f, true, {{0.2f, "new"}}};
    const Case cases[] = {
        {"replaced by name", [&](ClipTable& t) { t["attack"] = fresh; }},
        {"changed through at", [](ClipTable& t) { t.at("attack").events[0].second = "new"; }},
        {"changed through find", [](ClipTable& t) { t.find("attack")->second.length = 0.05f; }},
        {"changed through begin", [](ClipTable& t) { t.begin()->second.events.clear(); }},
        {"erased", [](ClipTable& t) { t.erase("attack"); }},
        {"erased through a look-up that changes nothing",
         [](ClipTable& t) { t.erase(std::as_const(t).find("attack")); }},
        {"cleared", [](ClipTable& t) { t.clear(); }},
        {"emplaced after erasing",
         [&](ClipTable& t) {
             t.erase("attack");
             t.emplace("attack", fresh);
         }},
    };
    auto heard = [](Animator& a) {
        std::vector<std::string> events;
        a.onEvent = [&](const std::string& e) { events.push_back(e); };
        for (int f = 0; f < 60; ++f) a.advance(1 / 60.f);
        a.onEvent = nullptr;
        return events;
    };
    const std::vector<std::string> untouched{"old"};
    for (const Case& c : cases) {
        for (bool changeTheCopy : {true, false}) {
            Animator original;
            original.clips["attack"] = AnimationClip{1.0f, true, {{0.5f, "old"}}};
            original.clips["idle"] = AnimationClip{1.0f, true, {}};
            original.SetBool("IsAttack", true);
            original.advance(1 / 60.f);  // the original has looked its clip up
            auto copy = std::dynamic_pointer_cast<Animator>(original.cloneBehaviour());
            ASSERT_TRUE(copy);
            Animator& changed = changeTheCopy ? *copy : original;
            Animator& kept = changeTheCopy ? original : *copy;
            c.change(changed.clips);
            const std::string who = changeTheCopy ? ", the copy changed" : ", the original changed";
            EXPECT_EQ(heard(kept), untouched) << c.name << who;
            EXPECT_EQ(kept.clips.size(), 2u) << c.name << who;
            EXPECT_NE(heard(changed), untouched) << c.name << who;
        }
    }
}

TEST(Animator, AClipWithNothingToFireKeepsTheSameTimeAsOneThatWalksItsCycles) {
    // The walk runs for a listener and an event (one placed before the clip starts, so it never
    // fires); the other two have nothing to fire. Their clocks must agree to the bit, through the
    // wrap after a thousand cycles.
    struct Case {
        float length;
        bool loop;
        float speed;
    };
    for (Case c : {Case{0.01f, true, 3.f}, Case{0.7f, true, 1.3f}, Case{0.75f, false, 1.f}}) {
        Animator walked, noEvents, noListener;
        walked.clips["attack"] = AnimationClip{c.length, c.loop, {{-1.f, "never"}}};
        noEvents.clips["attack"] = AnimationClip{c.length, c.loop, {}};
        noListener.clips["attack"] = walked.clips["attack"];
        int fired = 0;
        walked.onEvent = [&](const std::string&) { ++fired; };
        for (Animator* a : {&walked, &noEvents, &noListener}) {
            a->SetBool("IsAttack", true);
            a->speed = c.speed;
        }
        for (int f = 0; f < 6000; ++f) {
            for (Animator* a : {&walked, &noEvents, &noListener}) a->advance(1 / 60.f);
            float t = walked.stateTime(), u = noEvents.stateTime(), v = noListener.stateTime();
            ASSERT_EQ(std::memcmp(&t, &u, sizeof t), 0) << c.length << " frame " << f;
            ASSERT_EQ(std::memcmp(&t, &v, sizeof t), 0) << c.length << " frame " << f;
        }
        EXPECT_EQ(fired, 0);
        // The first case plays 300 s of a 0.01 s clip, far past the wrap.
        if (c.length == 0.01f) {
            EXPECT_LT(walked.stateTime(), c.length * 1000) << "the clock wrapped";
        }
    }
}

TEST(Animator, AChangeOfTheStateFlagsIsSeenInTheMiddleOfAQuietStretch) {
    // Between two hits the clock moves on without looking at the clip; a flag set in that
    // stretch must still pick the state it selects, at once, and a flag that leaves the state
    // as it was must leave the clock as it was too (to the bit, against an untouched twin).
    struct Case {
        const char* name;
        Animator::StateFlag flag;
        bool value;
        const char* state;  // playing on the next frame
    };
    const Case cases[] = {
        {"dies", Animator::StateFlag::Death, true, "death"},
        {"stops attacking", Animator::StateFlag::Attack, false, "idle"},
        {"walks while attacking", Animator::StateFlag::Move, true, "attack"},
        {"idles while attacking", Animator::StateFlag::Idle, true, "attack"},
    };
    for (const Case& c : cases) {
        Animator a, twin;
        for (Animator* x : {&a, &twin}) {
            x->clips["attack"] = AnimationClip{1.2f, true, {{0.9f, "hit"}}};
            x->clips["death"] = AnimationClip{0.8f, false, {}};
            x->SetBool(Animator::StateFlag::Attack, true);
            x->speed = 1.3f;
        }
        int hits = 0;
        a.onEvent = [&](const std::string&) { ++hits; };
        twin.onEvent = [](const std::string&) {};
        for (int f = 0; f < 20; ++f)
            for (Animator* x : {&a, &twin}) x->advance(1 / 60.f);
        const float before = a.stateTime();
        a.SetBool(c.flag, c.value);
        for (Animator* x : {&a, &twin}) x->advance(1 / 60.f);
        EXPECT_EQ(a.playingState(), c.state) << c.name;
        if (a.playingState() == twin.playingState()) {
            float t = a.stateTime(), u = twin.stateTime();
            EXPECT_EQ(std::memcmp(&t, &u, sizeof t), 0) << c.name;
            EXPECT_GT(t, before) << c.name;
        } else {
            EXPECT_LT(a.stateTime(), before) << c.name << ": the new state's clip starts over";
        }
        // Set back: the attack plays on (or starts over) and still lands its hit.
        a.SetBool(c.flag, !c.value);
        for (int f = 0; f < 90; ++f) a.advance(1 / 60.f);
        EXPECT_EQ(a.playingState(), "attack") << c.name;
        EXPECT_GE(hits, 1) << c.name;
    }
}

TEST(Animator, TheQuietStretchGoesAsTheWalkOfEveryFrame) {
    // One animator takes the quiet stretch where it can; its twin looks its clip up afresh
    // every frame (a look-up a clip can be changed through forgets the stretch), so it walks
    // every frame. Clock, state and the events heard, with the frame and the state each was
    // heard in, must agree to the bit. Each case changes one input on a chosen frame.
    using Events = std::vector<std::pair<float, std::string>>;
    // Two events on one moment, one on the cycle's start and one in between.
    const Events several{{0.45f, "hit"}, {0.f, "start"}, {0.45f, "again"}};
    struct Case {
        const char* name;
        float speed;
        bool loop;
        Events events;  ///< the attack clip's, and its length below
        float length;
        /// Called before every frame.
        std::function<void(Animator&, int)> change = [](Animator&, int) {};
    };
    using F = Animator::StateFlag;
    const Case cases[] = {
        {"one hit in the middle of the cycle", 1.3f, true, {{0.31f, "hit"}}, 0.7f},
        {"one hit, many cycles a frame", 1.f, true, {{0.001f, "hit"}}, 0.003f},
        {"one hit, close to the cycle's end", 1.f, true, {{0.6999f, "hit"}}, 0.7f},
        {"moments before the start and past the end", 0.9f, true,
         Events{{-0.1f, "never"}, {0.9f, "late"}, {0.3f, "hit"}}, 0.7f},
        {"no events, walking in between", 1.f, true, Events{}, 0.7f,
         [](Animator& a, int f) {
             a.SetBool(F::Attack, f < 100 || f >= 160);
             a.SetBool(F::Move, f >= 100);
         }},
        {"through the wrap of a short clip", 1.f, true, {{0.002f, "hit"}}, 0.0035f},
        {"steady", 1.3f, true, several, 0.7f},
        {"a fast clip", 37.f, true, several, 0.7f},
        {"a clip played once", 1.f, false, several, 0.7f},
        {"frames of changing length", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.speed = f % 7 == 0 ? 0.25f : 1.1f; }},
        {"the clock runs backwards", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.speed = f >= 40 && f < 70 ? -1.f : 1.f; }},
        {"the clock stops", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.speed = f >= 20 && f < 50 ? 0.f : 1.f; }},
        {"a broken speed", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.speed = f == 33 ? std::nanf("") : 1.f; }},
        {"dies mid-stretch", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.SetBool(F::Death, f >= 50); }},
        {"stops and starts attacking", 1.f, true, several, 0.7f,
         [](Animator& a, int f) { a.SetBool(F::Attack, f < 30 || f >= 45); }},
        {"walks in between", 1.f, true, several, 0.7f,
         [](Animator& a, int f) {
             a.SetBool(F::Attack, f < 30 || f >= 60);
             a.SetBool(F::Move, f >= 30);
         }},
    };
    struct Heard {
        int frame;
        std::string state;
        std::string event;
        bool operator==(const Heard&) const = default;
    };
    for (const Case& c : cases) {
        Animator quiet, walked;
        std::vector<Heard> heardQuiet, heardWalked;
        for (Animator* a : {&quiet, &walked}) {
            a->clips["attack"] = AnimationClip{c.length, c.loop, c.events};
            a->clips["move"] = AnimationClip{0.5f, true, {{0.2f, "step"}}};
            a->clips["death"] = AnimationClip{0.75f, false, {{0.5f, "fall"}}};
            a->SetBool(Animator::StateFlag::Attack, true);
            a->speed = c.speed;
        }
        int frame = 0;
        quiet.onEvent = [&](const std::string& e) {
            heardQuiet.push_back({frame, quiet.playingState(), e});
        };
        walked.onEvent = [&](const std::string& e) {
            heardWalked.push_back({frame, walked.playingState(), e});
        };
        for (frame = 0; frame < 240; ++frame) {
            c.change(quiet, frame);
            c.change(walked, frame);
            walked.clips.find("attack");
            quiet.advance(1 / 60.f);
            walked.advance(1 / 60.f);
            const float t = quiet.stateTime(), u = walked.stateTime();
            ASSERT_EQ(std::memcmp(&t, &u, sizeof t), 0) << c.name << ", frame " << frame;
            ASSERT_EQ(quiet.playingState(), walked.playingState()) << c.name << ", frame " << frame;
        }
        ASSERT_EQ(heardQuiet.size(), heardWalked.size()) << c.name;
        for (size_t i = 0; i < heardQuiet.size(); ++i)
            EXPECT_EQ(heardQuiet[i], heardWalked[i]) << c.name << ", event " << i;
        EXPECT_FALSE(heardQuiet.empty()) << c.name;
    }
}

}  // namespace
}  // namespace ma
