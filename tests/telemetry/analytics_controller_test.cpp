/*
 * Calls the analytics controller and checks what comes out at the far end: entries in the
 * in-memory event journal, JSON lines in a data folder, or calls on an installed service. A test
 * makes an Engine before it reports, sets the static level where the stage matters, and then reads
 * the result. Levels count from zero while reported stages count from one. The controller, the
 * journal and the static data outlive a single test, so the fixture resets the latter two around
 * each one.
 */
#include "telemetry/analytics_controller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/event_journal.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "services/analytics_sink.h"

namespace ma {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class AnalyticsTest : public ::testing::Test {
protected:
    // Clears what earlier tests in the same process may have left. The tests count journal entries
    // exactly and rely on the level being 0 after the reset, which is why an unset level is
    // reported as stage 1.
    void SetUp() override {
        StaticData::Reset();
        EventJournal::instance().clear();
    }
    // Repeats the reset so that a level or journal entry set here does not reach tests of other
    // fixtures.
    void TearDown() override {
        StaticData::Reset();
        EventJournal::instance().clear();
    }
    AnalyticsController& analytics = AnalyticsController::Instance();
};

TEST_F(AnalyticsTest, EveryCatalogueEventCarriesItsNameAndParametersInOrder) {
    Engine eng;
    struct Case {
        const char* what;
        int level;
        // Held as a function so the report is sent inside the loop, after the case's level is in
        // place, and not while the table is being built.
        std::function<void()> send;
        std::string name;
        Params params;
    };
    // Where an event carries a stage, the expected text is the level plus one, so level 4 gives
    // "5". The hero and gem events carry no stage, and their level of 0 plays no part.
    const std::vector<Case> cases = {
        {"level start", 0, [&] { analytics.LogLevelStart(); }, "Start", {{"stage", "1"}}},
        {"level won", 4, [&] { analytics.LogLevelVictory(); }, "Victory", {{"stage", "5"}}},
        {"level lost", 2, [&] { analytics.LogLevelDefeated(); }, "Defeated", {{"stage", "3"}}},
        {"PVP entered", 9, [&] { analytics.LogEnterPvP(); }, "PvP", {{"stage", "10"}}},
        {"melee unit for an ad",
         6,
         [&] { analytics.EarnCoin("BuyMonster"); },
         "Video_Ad",
         {{"stage", "7"}, {"source", "BuyMonster"}}},
        {"range unit for an ad",
         6,
         [&] { analytics.EarnCoin("BuyWarrior"); },
         "Video_Ad",
         {{"stage", "7"}, {"source", "BuyWarrior"}}},
        {"bonus creature",
         1,
         [&] { analytics.EarnCoin("ExtraCash"); },
         "Video_Ad",
         {{"stage", "2"}, {"source", "ExtraCash"}}},
        {"multiplied reward",
         1,
         [&] { analytics.EarnCoin("MultipleCoin"); },
         "Video_Ad",
         {{"stage", "2"}, {"source", "MultipleCoin"}}},
        {"hero bought", 0, [&] { analytics.LogHeroBought(2); }, "Hero", {{"Hero", "2"}}},
        {"tickets for gems",
         0,
         [&] { analytics.SpendGem(Spent_gem::Buy_Ticket, 20, TypeOfMethod::spend_gem); },
         "spend_gem",
         {{"source", "Buy_Ticket"}, {"amount", "20"}}},
        {"hero upgrade",
         0,
         [&] { analytics.SpendGem(Spent_gem::Up_Hero, 40, TypeOfMethod::spend_gem); },
         "spend_gem",
         {{"source", "Up_Hero"}, {"amount", "40"}}},
        {"PVP win",
         0,
         [&] { analytics.EarnGem(Earn_Gem::Win_PvP, 3, TypeOfMethod::earn_gem); },
         "earn_gem",
         {{"source", "Win_PvP"}, {"amount", "3"}}},
        {"rank up",
         0,
         [&] { analytics.EarnGem(Earn_Gem::Up_Rank, 153, TypeOfMethod::earn_gem); },
         "earn_gem",
         {{"source", "Up_Rank"}, {"amount", "153"}}},
        {"season end",
         0,
         [&] { analytics.EarnGem(Earn_Gem::End_Session, 500, TypeOfMethod::earn_gem); },
         "earn_gem",
         {{"source", "End_Session"}, {"amount", "500"}}},
    };
    for (const Case& c : cases) {
        // Without this, entries would pile up from case to case, and the check for exactly one
        // event would fail at the second.
        EventJournal::instance().clear();
        StaticData::level = c.level;
        c.send();
        auto& sent = EventJournal::instance().analytics;
        // Stops the test before `sent[0]` is read from an empty list, and also catches a call that
        // reports twice.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].name, c.name) << c.what;
        // The parameters are compared as a list of pairs, so their order counts. The journal holds
        // text, so an amount passed as 20 is expected as "20".
        EXPECT_EQ(sent[0].params, c.params) << c.what;
    }
}

TEST_F(AnalyticsTest, LevelStartSetsTheStageUserPropertyAtTheFirstLevel) {
    Engine eng;
    analytics.LogLevelStart();
    EXPECT_EQ(EventJournal::instance().properties.at("stage_user"), "1");
    StaticData::level = 11;
    analytics.LogLevelStart();
    // A user property keeps only its latest value, so "12" replaces "1", whereas the events
    // accumulate and the second start is found at index 1.
    EXPECT_EQ(EventJournal::instance().properties.at("stage_user"), "12");
    ASSERT_EQ(EventJournal::instance().analytics.size(), 2u);
    EXPECT_EQ(EventJournal::instance().analytics[1].params, (Params{{"stage", "12"}}));
}

TEST_F(AnalyticsTest, TheTypeOfMethodNamesTheEvent) {
    Engine eng;
    // Passes a method that contradicts the function called, which shows that the event name comes
    // from the third argument and not from SpendGem itself.
    analytics.SpendGem(Spent_gem::Buy_Ticket, 20, TypeOfMethod::earn_gem);
    ASSERT_EQ(EventJournal::instance().analytics.size(), 1u);
    EXPECT_EQ(EventJournal::instance().analytics[0].name, "earn_gem");
    EXPECT_EQ(NameOf(TypeOfMethod::spend_gem), "spend_gem");
    EXPECT_EQ(NameOf(Earn_Gem::End_Session), "End_Session");
}

TEST_F(AnalyticsTest, TheSinkWritesOneJsonLinePerReportInTheDataFolder) {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/ma-analytics-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path dir = pattern;
    {
        // The engine lives only inside this block, so it is already gone when the file is read and
        // nothing can still be waiting to be written.
        EngineOptions options;
        options.dataDir = dir.string();
        Engine eng(options);
        StaticData::level = 2;
        analytics.SpendGem(Spent_gem::Up_Hero, 30, TypeOfMethod::spend_gem);
        analytics.SetUserProperty("ad_user", "tier2");
        analytics.LogEvent("Hero", Parameter("Hero", "1"));
    }
    std::ifstream in(dir / "analytics.jsonl");
    std::vector<nlohmann::json> lines;
    // Parsing line by line throws if a report is split over several lines or two share one, so
    // this also checks the one-object-per-line layout.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    // Integer parameters keep their type in the file.
    EXPECT_EQ(lines[0],
              nlohmann::json::parse(
                  R"({"event":"spend_gem","params":[["source","Up_Hero"],["amount",30]]})"));
    // User properties go to the same file as events, in the order of the calls, but with their own
    // two keys.
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"property":"ad_user","value":"tier2"})"));
    // This parameter was given as the text "1" and stays quoted, unlike the amount of 30 above,
    // which was given as an integer.
    EXPECT_EQ(lines[2], nlohmann::json::parse(R"({"event":"Hero","params":[["Hero","1"]]})"));
    std::filesystem::remove_all(dir);
}

TEST_F(AnalyticsTest, WithoutADataFolderNothingIsWrittenButTheJournalStillFills) {
    Engine eng;
    EXPECT_EQ(AnalyticsSink::filePath(), "");
    // The journal is filled whether or not there is a file to write to.
    analytics.LogLevelVictory();
    EXPECT_EQ(EventJournal::instance().analytics.size(), 1u);
}

TEST_F(AnalyticsTest, AnInstalledServiceReceivesTheReportsInsteadOfTheSink) {
    // Declared before the engine, so it is destroyed after it. For each event it notes the number
    // of parameters rather than their contents.
    struct Recorder : IAnalyticsService {
        std::vector<std::string> seen;
        void logEvent(const std::string& name, const std::vector<Parameter>& p) override {
            seen.push_back(name + ":" + std::to_string(p.size()));
        }
        void setUserProperty(const std::string& name, const std::string& value) override {
            seen.push_back(name + "=" + value);
        }
    } recorder;
    Engine eng;
    setAnalyticsService(&recorder);
    analytics.LogLevelStart();
    // The service was installed by its address and lives on this test's stack, so it is taken out
    // before the test ends; later reports would otherwise go through a dangling pointer.
    setAnalyticsService(nullptr);
    // The event comes first and the property second. The 1 in "Start:1" is the parameter count,
    // while the 1 in "stage_user=1" is the stage.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Start:1", "stage_user=1"}));
    EXPECT_TRUE(EventJournal::instance().analytics.empty());
}

}  // namespace
}  // namespace ma
