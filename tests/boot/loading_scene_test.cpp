/*
 * Checks how the loading scene settles the game's configuration at start. For a text, a valid
 * remote value wins when the network is up, then the stored text, then the built-in one; numbers
 * and flags come from the remote service. The results land in UnitStatsTable, the saved keys and
 * StaticData, where the tests read them. BootMerge calls UpdateMonster on a scene outside any
 * world, while BootInWorld runs the whole start frame by frame up to the game scene.
 */
#include "boot/loading_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "boot/banner_ads.h"
#include "boot/fake_remote_config_service.h"
#include "boot/log_capture.h"
#include "boot/remote_config_loader.h"
#include "composition/game_setup.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "core/unit_stats.h"
#include "engine/engine.h"
#include "engine/tween.h"

namespace ma {
namespace {

using testing_support::FakeRemoteConfigService;
using testing_support::logged;

// The built-in and remote texts carry different numbers, such as 100 against 111 hit points for
// m1, so a result shows which source it came from.
const char* kBuiltInMonster =
    R"({"monster":[{"id":"m1","hp":100,"dame":10,"fire_rate":1.0},)"
    R"({"id":"m2","hp":200,"dame":20,"fire_rate":1.1},{"id":"m3","hp":400,"dame":40,"fire_rate":1.2}]})";
// The same stage names occur under win and lose: win.stage1 is saved as stage1 and lose.stage1 as
// stage1l.
const char* kBuiltInLogic =
    R"({"win":{"stage1":2,"stage6win":0.8,"stage6normal":1.1},"lose":{"stage1":70,"stage11":50,"stage21":33,"stage31":20},"price":1.75})";
const char* kBuiltInHeroes =
    R"({"hero":[{"priceBuy":0,"skill":0,"skillString":"Starter"},{"priceBuy":100,"skill":15,"skillString":"Damage"}],)"
    R"("priceUpgrade":20,"attack":1.5,"upgradeLimit":100,"initPriceUpgrade":[10,20,40]})";
const char* kBuiltInPower =
    R"({"powerRange":[{"minPower":1,"maxPower":1000},{"minPower":900,"maxPower":2000}]})";

// One entry against the three built-in ones, so a test can tell a replaced list from a merged one.
const char* kRemoteMonster = R"({"monster":[{"id":"m1","hp":111,"dame":11,"fire_rate":2.0}]})";
const char* kRemoteLogic =
    R"({"win":{"stage1":3,"stage6win":0.5,"stage6normal":1.5},"lose":{"stage1":60,"stage11":40,"stage21":30,"stage31":10},"price":2.0})";

// UnitStatsTable and StaticData are global and outlast the engine, so they are reset before and
// after each test. The recent log is emptied too, otherwise logged() could find a line of an
// earlier test.
struct BootMerge : ::testing::Test {
    Engine eng;
    void SetUp() override {
        StaticData::Reset();
        UnitStatsTable::instance().clear();
        log::clearRecent();
    }
    void TearDown() override {
        StaticData::Reset();
        UnitStatsTable::instance().clear();
    }
    /// A loading scene with the fixture texts, not in any world.
    std::shared_ptr<LoadingScene> scene(std::shared_ptr<IRemoteConfigService> remote = nullptr,
                                        bool online = false) {
        // Built without a node, so awake does not run and the texts set here are not replaced by
        // the built-in files.
        auto s = std::make_shared<LoadingScene>();
        s->DataMonster = kBuiltInMonster;
        s->LogicJson = kBuiltInLogic;
        s->heroConfigJson = kBuiltInHeroes;
        s->powerRangeJson = kBuiltInPower;
        s->remoteConfig = std::move(remote);
        // Decides whether UpdateMonster consults the remote service at all, even when one is
        // given.
        s->canConnect = online;
        return s;
    }
    // Offers texts for units and logic but none for heroes, ranks or levels, so tests also see how
    // an absent text is treated.
    static std::shared_ptr<FakeRemoteConfigService> freshRemote() {
        auto r = std::make_shared<FakeRemoteConfigService>();
        r->texts["Data_Monster"] = kRemoteMonster;
        r->texts["Logic"] = kRemoteLogic;
        r->ints["LevelShowFullAds"] = 5;
        r->ints["TimeDelayShowFullAds"] = 45;
        r->flags["CheckInternet"] = true;
        r->flags["isPvPTurnedOn"] = true;
        return r;
    }
};

// Covers the whole path from the four built-in texts to the saved keys. List entries are numbered
// from 0 in the keys: HeroPrice1 is the second hero's 100 and MaxRank1 the second range's 2000.
TEST_F(BootMerge, FirstLaunchWithoutNetworkUsesTheBuiltInTexts) {
    scene()->UpdateMonster();
    const auto& stats = UnitStatsTable::instance();
    EXPECT_EQ(stats.at(0).IdStr, "m1");
    EXPECT_EQ(stats.at(0).MaxHP, 100);
    EXPECT_EQ(stats.at(2).Dame, 40);
    EXPECT_FLOAT_EQ(stats.at(1).FireRate, 1.1f);
    EXPECT_FLOAT_EQ(keys::stage6win.get(), 0.8f);
    EXPECT_EQ(keys::stage21l.get(), 33);
    EXPECT_FLOAT_EQ(keys::pricex.get(), 1.75f);
    EXPECT_EQ(eng.store().getInt("HeroPrice1", -1), 100);
    EXPECT_EQ(eng.store().getInt("HeroSkillData1", -1), 15);
    EXPECT_EQ(eng.store().getString("HeroSkillStringData0"), "Starter");
    EXPECT_EQ(eng.store().getInt("HeroUpgradePrice", -1), 20);
    EXPECT_FLOAT_EQ(eng.store().getFloat("HeroUpgradeAttack", -1), 1.5f);
    EXPECT_EQ(eng.store().getInt("UpgradePriceLimit", -1), 100);
    EXPECT_EQ(eng.store().getInt("MaxRank1", -1), 2000);
    // Built-in texts are applied but not saved, so a stored text later means that a remote one was
    // once accepted. The remote numbers and flags are not written either, which leaves
    // levelShowFullAds at its default of 3.
    for (const char* key : {"Monster", "Logic", "HeroConfig", "PowerRangeRank", "Data_Level",
                            "LevelShowAds", "CheckInternet", "isPvPTurnedOn"})
        EXPECT_FALSE(eng.store().hasKey(key)) << key;
    EXPECT_EQ(StaticData::levelShowFullAds, 3);
}

// The first part merges online, the second repeats the start without a service. The unit text
// arrives as Data_Monster and is stored as Monster.
TEST_F(BootMerge, RemoteValuesReplaceStoredTextsAndServeTheNextOfflineLaunch) {
    auto remote = freshRemote();
    scene(remote, true)->UpdateMonster();
    EXPECT_EQ(eng.store().getString("Monster"), kRemoteMonster);
    EXPECT_EQ(eng.store().getString("Logic"), kRemoteLogic);
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 111);
    EXPECT_EQ(UnitStatsTable::instance().at(1).MaxHP, 0) << "the remote list has one entry";
    EXPECT_FLOAT_EQ(keys::stage1.get(), 3.f);
    EXPECT_EQ(keys::LevelShowAds.get(), 5);
    EXPECT_EQ(StaticData::levelShowFullAds, 5);
    EXPECT_EQ(keys::DelayTimeFullAds.get(), 45);
    EXPECT_TRUE(logged(kRemoteMonster)) << "the unit text goes to the debug log";
    EXPECT_FALSE(eng.store().hasKey("HeroConfig")) << "an empty remote text is absent";

    // Next launch, no network: the stored texts, not the built-in ones.
    UnitStatsTable::instance().clear();
    // Everything the first launch left in memory is wiped, and stage1 is overwritten, so the
    // values checked below must have been worked out again from the store.
    StaticData::Reset();
    keys::stage1.set(0);
    scene()->UpdateMonster();
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 111);
    EXPECT_FLOAT_EQ(keys::stage1.get(), 3.f);
    EXPECT_EQ(StaticData::levelShowFullAds, 5);
}

// The service knows no keys and answers 0 and false, which are stored as real values:
// levelShowFullAds becomes 0, not the default 3. Texts differ, as an empty one counts as absent.
TEST_F(BootMerge, MissingRemoteNumbersAndFlagsAreStoredAsZero) {
    auto remote = std::make_shared<FakeRemoteConfigService>();
    scene(remote, true)->UpdateMonster();
    EXPECT_EQ(eng.store().getInt("LevelShowAds", -1), 0);
    EXPECT_EQ(eng.store().getInt("DelayTimeFullAds", -1), 0);
    EXPECT_EQ(eng.store().getInt("CheckInternet", -1), 1) << "a missing flag switches the gate off";
    EXPECT_EQ(eng.store().getInt("isPvPTurnedOn", -1), 0);
    EXPECT_EQ(StaticData::levelShowFullAds, 0);
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 100) << "texts fall back on the built-in";
}

TEST_F(BootMerge, FlagsAreStoredAsTheGateAndPvpReadThem) {
    struct Case {
        bool checkInternet;
        bool pvp;
        // Stored the other way round from the remote flag: 1 when the internet check is off, 0
        // when it is on. The PvP flag is stored as it comes.
        int storedGate;
        int storedPvp;
    };
    for (const Case& c : {Case{false, false, 1, 0}, Case{true, true, 0, 1}}) {
        auto remote = std::make_shared<FakeRemoteConfigService>();
        remote->flags["CheckInternet"] = c.checkInternet;
        remote->flags["isPvPTurnedOn"] = c.pvp;
        scene(remote, true)->UpdateMonster();
        EXPECT_EQ(eng.store().getInt("CheckInternet", -1), c.storedGate) << c.checkInternet;
        EXPECT_EQ(eng.store().getInt("isPvPTurnedOn", -1), c.storedPvp) << c.pvp;
    }
}

// The boss sits between m1 and m3 in the list. Its damage of 150 goes to BossDame, row 1 is left
// alone, and m3 still lands in row 2 instead of moving up.
TEST_F(BootMerge, ABossEntryOnlySetsTheBossStrength) {
    // Fills row 1 beforehand, so that a boss entry written over it would show.
    UnitStatsTable::instance().GetData(1, 7, 7, 7.f, "kept");
    auto s = scene();
    s->DataMonster =
        R"({"monster":[{"id":"m1","hp":100,"dame":10,"fire_rate":1},{"id":"boss","hp":0,"dame":150,"fire_rate":1},{"id":"m3","hp":300,"dame":30,"fire_rate":1}]})";
    s->UpdateMonster();
    const auto& stats = UnitStatsTable::instance();
    EXPECT_EQ(stats.at(1).IdStr, "kept");
    EXPECT_EQ(stats.at(1).MaxHP, 7);
    EXPECT_EQ(stats.at(2).IdStr, "m3") << "entry k goes to template k, the boss keeps its place";
    EXPECT_EQ(keys::BossDame.get(), 150);
}

// Entry i has i + 1 hit points, so row 23 must hold 24. The list goes on to 30 entries, and those
// without a row must be dropped without harm.
TEST_F(BootMerge, EntriesBeyondTheTemplatesAreIgnored) {
    std::string text = R"({"monster":[)";
    for (int i = 0; i < 30; ++i)
        text += std::string(i ? "," : "") + R"({"id":"m1","hp":)" + std::to_string(i + 1) + "}";
    text += "]}";
    auto s = scene();
    s->DataMonster = text;
    s->UpdateMonster();
    EXPECT_EQ(UnitStatsTable::instance().at(23).MaxHP, 24);
}

// These keys count from 1, unlike the hero keys: the first list entry, 10, becomes InitPrice1.
// Three entries give three keys and no fourth.
TEST_F(BootMerge, InitPriceUpgradeFillsTheLevelPrices) {
    scene()->UpdateMonster();
    EXPECT_EQ(eng.store().getInt("InitPrice1", -1), 10);
    EXPECT_EQ(eng.store().getInt("InitPrice2", -1), 20);
    EXPECT_EQ(eng.store().getInt("InitPrice3", -1), 40);
    EXPECT_FALSE(eng.store().hasKey("InitPrice4"));
}

// Two ways to be invalid: the Monster text breaks off in the middle, while the Logic text is
// proper JSON with a word where an object belongs. Both fall back on the built-in text and are
// logged.
TEST_F(BootMerge, MalformedStoredTextFallsBackOnTheBuiltIn) {
    eng.store().setString("Monster", "{\"monster\":[{\"id\":");
    eng.store().setString("Logic", R"({"win":"lots"})");
    scene()->UpdateMonster();
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 100);
    EXPECT_FLOAT_EQ(keys::stage1.get(), 2.f);
    EXPECT_TRUE(logged("The stored Monster configuration is not valid"));
    EXPECT_TRUE(logged("The stored Logic configuration is not valid"));
}

// Each remote text is judged by itself. Monster has an older stored text, which stays in force
// with 111 hit points; Logic has none, so the built-in text supplies stage1 = 2. Data_Level is
// refused and leaves no key behind.
TEST_F(BootMerge, MalformedRemoteTextKeepsThePreviousStoredText) {
    eng.store().setString("Monster", kRemoteMonster);
    auto remote = freshRemote();
    remote->texts["Data_Monster"] = R"({"monster": [oops]})";
    remote->texts["Logic"] = "[1,2,3]";
    remote->texts["Data_Level"] = "not json";
    scene(remote, true)->UpdateMonster();
    EXPECT_EQ(eng.store().getString("Monster"), kRemoteMonster) << "the bad text is not stored";
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 111)
        << "the record from the stored text stays";
    EXPECT_FALSE(eng.store().hasKey("Logic"));
    EXPECT_FLOAT_EQ(keys::stage1.get(), 2.f);
    EXPECT_FALSE(eng.store().hasKey("Data_Level"));
    EXPECT_TRUE(logged("The remote value Data_Monster is not valid"));
    EXPECT_TRUE(logged("The remote value Logic is not valid"));
    EXPECT_TRUE(logged("The remote value Data_Level is not a JSON object"));
    EXPECT_EQ(keys::LevelShowAds.get(), 5) << "the good values of the same fetch still apply";
}

// The catalogue is saved as the exact text received, not written out again from a parsed record.
TEST_F(BootMerge, RemoteLevelCatalogueIsStoredWhole) {
    auto remote = freshRemote();
    remote->texts["Data_Level"] = R"({"level":[{"stage":1,"enemys":[{"pos":2,"id":"m1"}]}]})";
    scene(remote, true)->UpdateMonster();
    EXPECT_EQ(eng.store().getString("Data_Level"), remote->texts["Data_Level"]);
}

// The service has good values ready, yet with canConnect off none of them is used or stored.
TEST_F(BootMerge, NetworkDownMeansTheRemoteServiceIsNotConsulted) {
    auto remote = freshRemote();
    scene(remote, false)->UpdateMonster();
    EXPECT_FALSE(eng.store().hasKey("Monster"));
    EXPECT_FALSE(eng.store().hasKey("LevelShowAds"));
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 100);
}

TEST_F(BootMerge, MissingBuiltInFilesGiveEmptyRecords) {
    namespace fs = std::filesystem;
    // An empty directory takes the place of the data files. The variable must point to it before
    // the spawn, because awake does the reading, and can be dropped straight after.
    fs::path empty = fs::temp_directory_path() / ("ma_boot_no_data-" + std::to_string(getpid()));
    fs::create_directories(empty);
    ::setenv("MERGE_ARENA_DATA", empty.c_str(), 1);
    auto n = Node::create("LoadingScene");
    auto s = n->addBehaviour<LoadingScene>();
    eng.world().spawn(n);  // awake reads the built-in files
    ::unsetenv("MERGE_ARENA_DATA");
    fs::remove_all(empty);
    EXPECT_TRUE(logged("Monster.json"));
    // With neither remote, stored nor built-in text the merge must still finish; it logs the
    // invalid text and leaves the rows at zero.
    s->UpdateMonster();
    EXPECT_TRUE(logged("The built-in Monster configuration is not valid"));
    EXPECT_EQ(UnitStatsTable::instance().at(0).MaxHP, 0);
}

struct CountingBanner : IBannerAds {
    int shown = 0;
    void ShowBanner() override { ++shown; }
};

// Has no engine of its own, as the test creates one. TearDown also clears the game settings and
// the banner, which are global; the banner points to a local object of the test and must not reach
// the next one.
struct BootInWorld : ::testing::Test {
    void SetUp() override {
        StaticData::Reset();
        UnitStatsTable::instance().clear();
    }
    void TearDown() override {
        StaticData::Reset();
        UnitStatsTable::instance().clear();
        setGameSettings({});
        setBannerAds(nullptr);
    }
};

// Follows the boot through 182 frames of a sixtieth of a second: a check in the first, one
// halfway, one just before the three seconds are over and one right after.
TEST_F(BootInWorld, TheBarRunsThreeSecondsThenTheGameSceneLoads) {
    Engine eng;
    // Keeps the start off the network, which is why canConnect is false at the end.
    eng.http().setOffline(true);
    eng.store().setInt("Level", 4);
    CountingBanner banner;
    setBannerAds(&banner);
    // The function that would build the game scene just counts its calls, so no battle is set up
    // and a double switch would show.
    int gameScenesBuilt = 0;
    installGame(eng.world(), GameSettings{.probeUrl = "http://127.0.0.1:9/"},
                [&](World&) { ++gameScenesBuilt; });
    EXPECT_EQ(eng.world().sceneName(), "LoadScene");
    ASSERT_NE(MessageManager::Instance(), nullptr);
    ASSERT_NE(RemoteConfigLoader::Instance(), nullptr);

    auto root = eng.world().sceneRoot()->find("LoadingScene");
    ASSERT_TRUE(root);
    auto loading = root->getBehaviour<LoadingScene>();
    ASSERT_TRUE(loading && loading->progress);
    EXPECT_EQ(root->find("Canvas/Title")->text, "Merge Arena");

    eng.tick(1 / 60.f);
    EXPECT_EQ(loading->maxSize, 700.f);
    EXPECT_EQ(StaticData::level, 4);
    EXPECT_EQ(banner.shown, 1);
    // With the tick above this makes 90 frames, 1.5 of the 3 seconds. An OutQuad ease has covered
    // 0.75 of the way at half time, so the width should be near 693 x 0.75 = 519.75; a linear bar
    // would be near 347 and fail.
    for (int i = 1; i < 90; ++i) eng.tick(1 / 60.f);
    // Halfway through the bar's default-eased tween.
    EXPECT_NEAR(loading->progress->size.x, (700 - 7) * easeValue(Ease::OutQuad, 0.5f), 5);
    EXPECT_EQ(loading->progress->size.y, 65.f);
    // Ends at 179 frames, one short of three seconds, so the loading scene must still be up.
    for (int i = 90; i < 179; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(eng.world().sceneName(), "LoadScene");
    EXPECT_EQ(gameScenesBuilt, 0);
    // The first of these completes the three seconds; the other two leave room for rounding in the
    // summed time and for the switch itself.
    for (int i = 0; i < 3; ++i) eng.tick(1 / 60.f);
    EXPECT_EQ(eng.world().sceneName(), "GameScene");
    EXPECT_EQ(gameScenesBuilt, 1);
    EXPECT_FALSE(loading->canConnect);
    // The shipped texts configured the game.
    EXPECT_EQ(eng.store().getInt("HeroPrice2", -1), 350);
    EXPECT_EQ(eng.store().getInt("MaxRank6", -1), 200000);
    EXPECT_FLOAT_EQ(keys::pricex.get(), 1.75f);
    EXPECT_NE(MessageManager::Instance(), nullptr) << "the bus survives the scene switch";
    EXPECT_NE(RemoteConfigLoader::Instance(), nullptr);
}

// Numbers of the configuration that no sane game would use are logged and replaced by the
// key's default, whichever source brings them.
TEST_F(BootMerge, OutOfRangeNumbersOfTheConfigurationStoreTheirDefaults) {
    auto remote = freshRemote();
    remote->texts["Logic"] =
        R"({"win":{"stage1":-3,"stage6win":0.8,"stage6normal":1.1},)"
        R"("lose":{"stage1":-500,"stage11":50,"stage21":33,"stage31":500},"price":0.2})";
    // m1 has impossible hit points and m2 an impossible fire rate beside good values. Neither row
    // may be taken over in part.
    remote->texts["Data_Monster"] =
        R"({"monster":[{"id":"m1","hp":-100,"dame":10,"fire_rate":1.0},)"
        R"({"id":"m2","hp":200,"dame":20,"fire_rate":1e30}]})";
    remote->ints["LevelShowFullAds"] = -4;
    // Fits into 32 bits, so it is the range check that turns it down and stores 60.
    remote->ints["TimeDelayShowFullAds"] = 2000000000;
    // Gives the table good rows first; without this start there would be no earlier statistics for
    // the two refused units to keep.
    scene()->UpdateMonster();  // an earlier offline start: the built-in statistics
    scene(remote, true)->UpdateMonster();
    auto& kv = eng.store();
    EXPECT_FLOAT_EQ(kv.getFloat("stage1", 0), 2.f);
    EXPECT_EQ(kv.getInt("stage1l", 0), 70);
    EXPECT_EQ(kv.getInt("stage11l", 0), 50) << "values in range are kept";
    EXPECT_EQ(kv.getInt("stage31l", 0), 20);
    EXPECT_FLOAT_EQ(kv.getFloat("pricex", 0), 1.75f);
    EXPECT_EQ(kv.getInt("LevelShowAds", 0), 3);
    EXPECT_EQ(kv.getInt("DelayTimeFullAds", 0), 60);
    EXPECT_TRUE(logged("gives stage1l the value -500, outside 0 to 100; using 70."));
    const auto& stats = UnitStatsTable::instance();
    EXPECT_EQ(stats.at(0).MaxHP, 100) << "a unit with impossible statistics keeps the ones it had";
    EXPECT_FLOAT_EQ(stats.at(1).FireRate, 1.1f);
    EXPECT_TRUE(logged("hit points -100 outside 1 to 100000000"));
}

// Unlike -500, which is readable and replaced by itself, 1e20 does not fit the integer it is meant
// for. Parsing fails, so the stored text is dropped as a whole and lose.stage1 comes from the
// built-in 70.
TEST_F(BootMerge, ANumberTooLargeForItsMemberRefusesTheWholeText) {
    eng.store().setString("Logic", R"({"win":{"stage1":2},"lose":{"stage1":1e20},"price":1.75})");
    scene()->UpdateMonster();
    EXPECT_EQ(eng.store().getInt("stage1l", 0), 70) << "the built-in text is used";
    EXPECT_TRUE(logged("The stored Logic configuration is not valid"));
}

}  // namespace
}  // namespace ma
