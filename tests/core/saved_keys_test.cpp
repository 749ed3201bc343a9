/*
 * Checks the typed keys against a live engine's store, then the shared helpers for week changes,
 * chance rolls, clock times and spinning nodes. The keys are used without naming an engine, so
 * each key test first builds its own, whose store starts empty. Values go in through a key or as
 * raw text and ints through the store, and are read back from the other side to compare the two.
 * The last test does the same for the truncated prices, which are kept between reads and must
 * follow each change of the store.
 */
#include "core/saved_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/shared_helpers.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {
namespace {

TEST(SavedKeys, FreshInstallReadsEveryDefault) {
    Engine eng;
    EXPECT_EQ(keys::Level.get(), 0);
    EXPECT_EQ(keys::Coin.get(), 0.0);
    EXPECT_EQ(keys::Price(0).get(), 160.0);
    EXPECT_EQ(keys::Price(1).get(), 160.0);
    EXPECT_EQ(keys::Sound.get(), 0) << "sound on";
    EXPECT_EQ(keys::Vibration.get(), 0) << "vibration on";
    for (const auto* flag : {&keys::DoneTutLv1, &keys::DoneTutLv2, &keys::DoneLevel1,
                             &keys::DoneLevel2, &keys::DoneLevel9, &keys::MulCoin})
        EXPECT_FALSE(flag->get()) << flag->name;
    EXPECT_EQ(keys::CreateFull.get(), -1);
    EXPECT_EQ(keys::RatioBuy(1).get(), "1.15");
    EXPECT_EQ(keys::LevelShowAds.get(), 3);
    EXPECT_EQ(keys::DelayTimeFullAds.get(), 60);
    EXPECT_EQ(keys::CheckInternet.get(), 0) << "the gate is on until configuration says otherwise";
    EXPECT_EQ(keys::BossDame.get(), 120);
    EXPECT_FLOAT_EQ(keys::pricex.get(), 1.75f);
    EXPECT_EQ(keys::HeroSkillData(1).get(), 15);
    EXPECT_EQ(keys::HeroSkillData(2).get(), 10);
    EXPECT_EQ(keys::InitPrice(1).get(), 10);
    EXPECT_EQ(keys::InitPrice(3).get(), 40);
    EXPECT_EQ(keys::LevelHero.get(), 1);
    EXPECT_EQ(keys::DayTake.get(), -1);
    EXPECT_TRUE(keys::IsFirstLogin.get());
    EXPECT_EQ(keys::CountWatchAds.get(), 5);
    EXPECT_EQ(keys::MinRank(0).get(), 1);
    EXPECT_EQ(keys::MaxRank(6).get(), 200000);
    // This has to come after the reads above, since it checks that none of them left its default
    // in the store.
    EXPECT_TRUE(eng.store().keys().empty()) << "reading a default writes nothing";
}

TEST(SavedKeys, BuiltKeysAndOwnDefaults) {
    Engine eng;
    EXPECT_EQ(keys::Price(1).name, "Price1");
    EXPECT_EQ(keys::HeroPrice(2, 200).name, "HeroPrice2");
    EXPECT_EQ(keys::HeroPrice(2, 200).get(), 200);
    EXPECT_EQ(keys::InitPrice(2).name, "InitPrice2");
    // InitPrice1 and GemRequired both default to 10, so 25 is stored here to tell the two
    // fallbacks apart: the upgrade then gives 25 while the plain key still gives 10.
    keys::InitPrice(1).set(25);
    EXPECT_EQ(keys::GemRequiredForUpgrade(), 25) << "the upgrade falls back on InitPrice1";
    EXPECT_EQ(keys::GemRequired.get(), 10) << "labels fall back on 10";
    EXPECT_FLOAT_EQ(keys::HeroUpgradeAttack.get(), 1.5f);
    // The argument replaces the key's own default for this one read; nothing is stored under the
    // key in either case.
    EXPECT_FLOAT_EQ(keys::HeroUpgradeAttack.get(keys::kHeroUpgradeAttackShopDefault), 2.3f);
}

TEST(SavedKeys, ValuesReadBackAndBadTextsReadAsDefault) {
    Engine eng({.now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0)});
    keys::Coin.set(1234.5);
    EXPECT_EQ(keys::Coin.get(), 1234.5);
    keys::isPvPTurnedOn.set(true);
    EXPECT_EQ(eng.store().getInt("isPvPTurnedOn"), 1);
    eng.store().setInt("isPvPTurnedOn", 2);
    EXPECT_FALSE(keys::isPvPTurnedOn.get()) << "a flag is set only when it reads 1";
    // The whole text has to be a number: the leading 12 is not salvaged, and the read gives the
    // default 0.
    eng.store().setString("Coin", "12abc");
    EXPECT_EQ(keys::Coin.get(), 0.0);
    EXPECT_EQ(keys::TimeLoadTicket.get(), eng.calendar().now()) << "absent reads as now";
    keys::TimeLoadTicket.set(DateTime::fromCivil(2026, 12, 20, 8, 30, 0));
    EXPECT_EQ(keys::TimeLoadTicket.get(), DateTime::fromCivil(2026, 12, 20, 8, 30, 0));
    // Text that is no date reads like an absent one, as now, and not as the date saved just
    // before.
    eng.store().setString("TimeLoadTicket", "yesterday");
    EXPECT_EQ(keys::TimeLoadTicket.get(), eng.calendar().now());
}

TEST(SharedHelpers, CheckOutNewWeek) {
    // 2026-12-20 is a Sunday, 2026-12-21 a Monday.
    DateTime sunday = DateTime::fromCivil(2026, 12, 20, 12, 0, 0);
    DateTime monday = DateTime::fromCivil(2026, 12, 21, 12, 0, 0);
    ASSERT_EQ(sunday.dayOfWeek(), 0);
    ASSERT_EQ(monday.dayOfWeek(), 1);
    struct Case {
        DateTime old;
        double daysLater;
        bool newWeek;
    };
    // Whole elapsed days decide, not midnights. Sunday noon plus 0.9 days is already Monday 09:36,
    // yet no new week; plus 1.5 days is one. From Monday it takes 7 full days, and from Saturday
    // (Monday plus 5 days) it takes 2. A time before the old one never counts, as the last row
    // shows.
    const Case cases[] = {{sunday, 1.5, true},
                          {sunday, 0.9, false},
                          {monday, 6.9, false},
                          {monday, 7.0, true},
                          {monday, 0, false},
                          {monday.addSeconds(86400 * 5), 1.9, false},
                          {monday.addSeconds(86400 * 5), 2.0, true},
                          {sunday, -3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckOutNewWeek(c.old, c.old.addSeconds(c.daysLater * 86400)), c.newWeek)
            << c.old.toText() << " + " << c.daysLater << " days";
}

TEST(SharedHelpers, PercentRollAtTheEdges) {
    Engine eng({.seed = 3});
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(CheckPecentRandom(100, 100));
        ASSERT_TRUE(CheckPecentRandom(100.f, 100.f));
        ASSERT_TRUE(CheckPecentRandom(150, 100));
    }
    // 0 against a whole draw from 0..99 passes once in 100 on average.
    int passes = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) passes += CheckPecentRandom(0, 100) ? 1 : 0;
    // About 1000 of the 100000 draws should pass; the bounds of 500 and 2000 leave room for
    // chance.
    EXPECT_GT(passes, draws / 100 / 2);
    EXPECT_LT(passes, draws / 100 * 2);
    // 49 passes half the time.
    int half = 0;
    for (int i = 0; i < draws; ++i) half += CheckPecentRandom(49, 100) ? 1 : 0;
    // Draws 0 to 49 pass, which is 50 of 100, so about 50000 are expected, give or take 2000.
    EXPECT_NEAR(half, draws / 2, draws / 50);
    // The float form never passes 0 against a positive range except on an exact 0 draw.
    int floatZero = 0;
    for (int i = 0; i < 10000; ++i) floatZero += CheckPecentRandom(0.f, 100.f) ? 1 : 0;
    EXPECT_LT(floatZero, 5);
}

TEST(SharedHelpers, ConverDateTimeToInt) {
    Engine eng;
    // The result is the seconds since midnight, with the date ignored: 1 * 3600 + 2 * 60 + 3 =
    // 3723. A date without a time counts as midnight.
    EXPECT_EQ(ConverDateTimeToInt("2026-12-23T01:02:03"), 3723);
    EXPECT_EQ(ConverDateTimeToInt("2026-12-23 23:59:59"), 86399);
    EXPECT_EQ(ConverDateTimeToInt("2026-12-23"), 0);
    log::clearRecent();
    // Unreadable text gives 0, the same as midnight, so only the log line tells the two apart.
    EXPECT_EQ(ConverDateTimeToInt("soon"), 0);
    bool logged = false;
    for (auto& l : log::recentLines()) logged |= l.find("soon") != std::string::npos;
    EXPECT_TRUE(logged);
}

// An empty behaviour, needed only because a routine is started on a behaviour of the node.
struct Spinner : CloneableBehaviour<Spinner> {};

TEST(SharedHelpers, RotateSpinsTowardMinusEulerUntilStopped) {
    Engine eng;
    auto n = eng.world().spawn(Node::create("spin"));
    auto owner = n->addBehaviour<Spinner>();
    RoutineId id = owner->startRoutine(Rotate(n, Vec3{0, 0, 90}, 1.f));
    // Sixty ticks of 1/60 s make one second; the tolerance absorbs rounding in the summed steps.
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    EXPECT_NEAR(n->rotation.z, -90.f, 0.5f) << "90 degrees in one second";
    for (int i = 0; i < 60; ++i) eng.tick(1 / 60.f);
    EXPECT_NEAR(n->rotation.z, -180.f, 0.5f) << "it keeps going";
    owner->stopRoutine(id);
    float stopped = n->rotation.z;
    for (int i = 0; i < 30; ++i) eng.tick(1 / 60.f);
    // Exact equality is right here: once the routine is stopped, nothing in the test turns the
    // node.
    EXPECT_EQ(n->rotation.z, stopped);
    EXPECT_EQ(n->rotation.x, 0.f);
}

TEST(SavedKeys, PriceValueFollowsEveryChangeOfTheStoredPrices) {
    log::setStderrEnabled(false);
    struct Change {
        const char* what;
        std::function<void(KeyValueStore&)> apply;
        double range, melee;  ///< PriceValue(0) and PriceValue(1) after it
    };
    {
        Engine eng;
        // The rows build on each other in one store, so their order matters and each expectation
        // includes what earlier rows left. For example, 184.9 reads as 184 and stays so while
        // Price1 becomes 300.7, read as 300. Text that is no number and deleted keys both go back
        // to 160.
        const Change changes[] = {
            {"fresh install", [](KeyValueStore&) {}, 160, 160},
            {"a purchase's rise", [](KeyValueStore&) { keys::Price(0).set(184.9); }, 184, 160},
            {"another key written", [](KeyValueStore& s) { s.setInt("Level", 3); }, 184, 160},
            {"text written directly", [](KeyValueStore& s) { s.setString("Price1", "300.7"); }, 184,
             300},
            {"an int", [](KeyValueStore& s) { s.setInt("Price0", 999); }, 999, 300},
            {"not a number", [](KeyValueStore& s) { s.setString("Price1", "12abc"); }, 999, 160},
            {"deleted", [](KeyValueStore& s) { s.deleteKey("Price0"); }, 160, 160},
            {"written again", [](KeyValueStore&) { keys::Price(1).set(512); }, 160, 512},
            {"everything deleted", [](KeyValueStore& s) { s.deleteAll(); }, 160, 160},
            {"the last value", [](KeyValueStore&) { keys::Price(0).set(7777); }, 7777, 160},
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(c.what);
            c.apply(eng.store());
            for (int again = 0; again < 2; ++again) {  // the second read is the kept value
                EXPECT_EQ(keys::PriceValue(0), c.range);
                EXPECT_EQ(keys::PriceValue(1), c.melee);
                // The key's own read serves as the reference, so a kept value that missed a change
                // shows up as a difference.
                EXPECT_EQ(keys::PriceValue(0), std::trunc(keys::Price(0).get()));
                EXPECT_EQ(keys::PriceValue(1), std::trunc(keys::Price(1).get()));
            }
        }
    }
    // A new game's store (perhaps at the same address) has prices of its own.
    Engine fresh;
    // The previous engine ended with Price0 at 7777, so a value kept across engines would show
    // here instead of the default 160.
    EXPECT_EQ(keys::PriceValue(0), 160);
    fresh.store().setString("Price1", "451");
    EXPECT_EQ(keys::PriceValue(1), 451);
    log::setStderrEnabled(true);
}

}  // namespace
}  // namespace ma
