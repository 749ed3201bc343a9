#include "engine/game_context.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace ma {
namespace {

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual std::string greet() = 0;
};
class QuietGreeter : public Greeter {
public:
    std::string greet() override { return ""; }
};
class LoudGreeter : public Greeter {
public:
    std::string greet() override { return "hello"; }
};

struct Counter {
    int value = 0;
};

}  // namespace

template <>
struct NullService<Greeter> {
    using type = QuietGreeter;
};

namespace {

TEST(GameContext, AnEmptySlotAnswersWithItsStandInAndARegisteredObjectWins) {
    GameContext context;
    EXPECT_EQ(context.find<Greeter>(), nullptr);
    EXPECT_EQ(context.get<Greeter>().greet(), "") << "the stand-in of an abstract interface";
    LoudGreeter loud;
    context.set<Greeter>(&loud);
    EXPECT_EQ(context.find<Greeter>(), &loud);
    EXPECT_EQ(context.get<Greeter>().greet(), "hello");
    context.set<Greeter>(nullptr);
    EXPECT_EQ(context.find<Greeter>(), nullptr);
    EXPECT_EQ(context.get<Greeter>().greet(), "");
}

TEST(GameContext, AStandInKeepsItsStateUntilResetAndIsNeverShared) {
    GameContext first;
    first.get<Counter>().value = 3;
    EXPECT_EQ(first.get<Counter>().value, 3);
    GameContext second;
    EXPECT_EQ(second.get<Counter>().value, 0) << "each context has its own stand-ins";
    first.reset<Counter>();
    EXPECT_EQ(first.get<Counter>().value, 0);
}

TEST(GameContext, ReleaseOnlyEmptiesTheSlotForTheObjectStillInIt) {
    GameContext context;
    Counter old, newer;
    context.set(&old);
    context.set(&newer);  // a scene built again: the new controller takes the slot
    context.release(&old);
    EXPECT_EQ(context.find<Counter>(), &newer) << "the old one going away keeps the new one";
    context.release(&newer);
    EXPECT_EQ(context.find<Counter>(), nullptr);
}

TEST(GameContext, OwnedObjectsAreRegisteredUnderTheirInterface) {
    GameContext context;
    auto& loud = context.own<Greeter, LoudGreeter>();
    EXPECT_EQ(context.find<Greeter>(), &loud);
    EXPECT_EQ(context.find<LoudGreeter>(), nullptr) << "registered under the interface only";
}

TEST(GameContext, EveryEngineStartsWithAFreshContext) {
    // Lives through both engines, so the pointer set in the first would still be valid if it were
    // wrongly carried over.
    Counter counter;
    {
        Engine first;
        gameContext().set(&counter);
        EXPECT_EQ(gameContext().find<Counter>(), &counter);
    }
    Engine second;
    EXPECT_EQ(gameContext().find<Counter>(), nullptr) << "nothing is left from the last game";
}

TEST(GameContext, ANewEngineRunsThePresetOnItsContext) {
    Counter counter;
    auto previous = GameContext::preset();
    // The preset is shared by the whole process and this lambda refers to a local counter, so the
    // earlier preset has to be back in place before the test returns.
    GameContext::setPreset([&](GameContext& context) { context.set(&counter); });
    {
        Engine eng;
        EXPECT_EQ(eng.context().find<Counter>(), &counter);
    }
    GameContext::setPreset(nullptr);
    {
        Engine eng;
        EXPECT_EQ(eng.context().find<Counter>(), nullptr);
    }
    GameContext::setPreset(previous);
}

}  // namespace
}  // namespace ma
