/*
 * Drives a battle controller through the shared fixture and checks what it leaves in the key-value
 * store, in its unit lists and in the recorded HUD calls. Stages are zero-based, and the set-up is
 * where the stored board and catalogue are taken in, so a test that needs certain contents writes
 * the keys before Start or ResetLevel. StaticData::level and maxLevel are shared statics: moving
 * to another stage means setting level and then calling ResetLevel. The BoardSaveText tests use no
 * controller and hold the board text writer and reader against the JSON library, input by input.
 */
#include <climits>
#include <cmath>
#include <functional>

#include "battle_fixture.h"
#include "core/amounts.h"

namespace ma::test {
namespace {

using Controller = BattleTest;

// Goes through GenerateJSON::BuildText itself, so a comparison with save(...) shows which units
// were stored and in what order, but cannot notice a change of format. The tests with literal
// texts guard the format. An empty list gives an empty string, not an object without units.
std::string save(std::initializer_list<std::pair<int, const char*>> units) {
    std::vector<CharacterData> d;
    for (auto [pos, id] : units) d.push_back({pos, id});
    return GenerateJSON::BuildText(d);
}

TEST_F(Controller, SaveTextIsExactAndFollowsTheListOrder) {
    EXPECT_EQ(save({{2, "m1"}}), "{\"enemys\":[{\"pos\":2,\"id\":\"m1\"}],\"coin_reward\":40}");
    EXPECT_EQ(save({}), "");
    Start(3);
    // Template 0 is stored as m1 and template 11 as s1. The unit placed later stands on the lower
    // cell, which is what tells placement order from cell order in the expected text.
    gc->GenChar(0, 7);
    gc->GenChar(11, 2);
    EXPECT_EQ(
        ma::store().getString("DataYourChar"),
        "{\"enemys\":[{\"pos\":7,\"id\":\"m1\"},{\"pos\":2,\"id\":\"s1\"}],\"coin_reward\":40}");
    EXPECT_FALSE(GenerateJSON::SafeFileName("../evil"));
    // Holds a separator but no dots, so a check that looked for ".." alone would fail here.
    EXPECT_FALSE(GenerateJSON::SafeFileName("a/b"));
    EXPECT_TRUE(GenerateJSON::SafeFileName("DataLevel"));
}

// The board save as the JSON library writes it: the text every save so far was written in.
std::string libraryText(const std::vector<CharacterData>& units) {
    // An ordered object keeps its keys as inserted. With sorted keys coin_reward would come before
    // enemys, and the comparison with BuildText would fail for every board.
    OrderedJson j = OrderedJson::object();
    j["enemys"] = units;
    // Taken from the table rather than written as 40, so this reference follows a change of the
    // reward. The literal texts in the other tests would then fail and show that the stored format
    // moved.
    j["coin_reward"] = StaticData::Reward[0];
    return j.dump();
}

TEST(BoardSaveText, IsTheJsonLibrarysTextForEveryBoard) {
    const std::string longId(40, 'x');
    // The rows aim at the places where a hand-written writer can differ from the library: the
    // limits of int, the first and last printable ASCII characters, the characters that need
    // escaping, bytes from 0x7f upwards, and plain ids on both sides of odd ones. The two-byte
    // control string is given its length explicitly.
    const std::vector<std::pair<const char*, std::vector<CharacterData>>> boards = {
        {"one unit", {{2, "m1"}}},
        {"full board in cell order",
         {{0, "m1"},
          {1, "m2"},
          {2, "m3"},
          {3, "m4"},
          {4, "m5"},
          {5, "m6"},
          {6, "m7"},
          {7, "m8"},
          {8, "m9"},
          {9, "m10"},
          {10, "m11"},
          {11, "s1"},
          {12, "s2"},
          {13, "s3"},
          {14, "s15"}}},
        {"list order, not cell order", {{14, "s2"}, {0, "m1"}, {7, "m1"}}},
        {"extreme cells", {{-1, "m1"}, {INT_MAX, "m2"}, {INT_MIN, "s1"}, {-2147483647, "s2"}}},
        {"empty id", {{3, ""}}},
        {"long id", {{3, longId}}},
        {"printable edges", {{1, " "}, {2, "~"}, {3, "!#$%&'()*+,-./:;<=>?@[]^_`{|}"}}},
        {"quote and backslash", {{1, "a\"b"}, {2, "back\\slash"}, {3, "\"\\"}}},
        {"control characters",
         {{1, "tab\there"}, {2, "line\nbreak"}, {3, std::string("\x01\x1f", 2)}}},
        {"delete and non-ASCII", {{1, "\x7f"}, {2, "\xc3\xa9t\xc3\xa9"}, {3, "\xe2\x9c\x93"}}},
        {"plain between odd", {{1, "m1"}, {2, "x\ty"}, {3, "s1"}, {4, "\"q\""}, {5, "m2"}}},
    };
    for (const auto& [name, units] : boards) {
        const std::string text = GenerateJSON::BuildText(units);
        EXPECT_EQ(text, libraryText(units)) << name;
        // And it reads back as the same board.
        auto back = parseRecord<Enemy>(text);
        // Must stop the test on failure, since the lines below dereference the result. The size
        // check that follows guards the indexing in the same way.
        ASSERT_TRUE(back) << name;
        ASSERT_EQ(back->enemys.size(), units.size()) << name;
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(back->enemys[i].pos, units[i].pos) << name << " " << i;
            EXPECT_EQ(back->enemys[i].id, units[i].id) << name << " " << i;
        }
    }
    EXPECT_EQ(GenerateJSON::BuildText({}), "") << "an empty board saves as an empty text";
    // A text that is not UTF-8 is refused, as the library refuses it.
    const std::vector<CharacterData> broken = {{1, "m1"}, {2, "\xff"}};
    // The byte 0xff occurs in no valid UTF-8 text. It sits in the second unit, so the writer must
    // still refuse the board after a first unit that was fine.
    EXPECT_THROW(libraryText(broken), std::exception);
    EXPECT_THROW(GenerateJSON::BuildText(broken), std::exception);
}

// Runs each text through the general record parser and through ParseBoardSave, and requires the
// same verdict, the same units and, on refusal, the same error text. The texts cover positions of
// nine and ten digits, 2147483648 as the first value above INT_MAX, other spellings of a number,
// escapes, changed key order, extra, missing and repeated keys, added spaces and texts cut off in
// the middle. No expected result is written down: the library's answer is the expectation,
// whatever it is.
TEST(BoardSaveText, ReadsAsTheJsonLibraryReadsIt) {
    // Texts in the form the game writes, and texts an older or edited save may hold.
    const std::vector<std::string> texts = {
        save({{2, "m1"}}),
        save({{0, "m1"}, {14, "s15"}, {7, "m11"}}),
        save({{999999999, "m1"}, {3, ""}, {4, "!#$%&'()*+,-./:;<=>?@[]^_`{|}~ "}}),
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":0})",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":999999999})",
        // Read by the library.
        R"({"enemys":[{"pos":1000000000,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2147483648,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":-3,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":-0,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":02,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2.0,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2e0,"id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":"2","id":"m1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m\"1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m\u0031"}],"coin_reward":40})",
        "{\"enemys\":[{\"pos\":2,\"id\":\"\xc3\xa9\"}],\"coin_reward\":40}",
        "{\"enemys\":[{\"pos\":2,\"id\":\"a\tb\"}],\"coin_reward\":40}",
        R"({"enemys":[{"id":"m1","pos":2}],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m1","hp":7}],"coin_reward":40})",
        R"({"enemys":[{"pos":2}],"coin_reward":40})",
        R"({"enemys":[],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m1"}]})",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":40.5})",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":-40})",
        R"({"coin_reward":40,"enemys":[{"pos":2,"id":"m1"}]})",
        R"({ "enemys" : [ { "pos" : 2, "id" : "m1" } ], "coin_reward" : 40 })",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":40} )",
        R"({"enemys":[{"pos":2,"id":"m1"}],"enemys":[{"pos":3,"id":"s1"}],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m1"},],"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":null}],"coin_reward":40})",
        R"({"enemys":null,"coin_reward":40})",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":40}x)",
        R"({"enemys":[{"pos":2,"id":"m1"}],"coin_reward":40)",
        R"({"enemys":[{"pos":2,"id":"m1)",
        R"({"enemys":[{"pos":)",
        "[1,2]",
        "{}",
        "",
    };
    for (const auto& text : texts) {
        std::string libraryError, error;
        const auto expected = parseRecord<Enemy>(text, &libraryError);
        const auto got = JSONReader::ParseBoardSave(text, &error);
        // Compared before either result is dereferenced. Once both agree, testing expected alone
        // is enough to know that got holds a value too.
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (!expected) {
            // A refused text has no units to compare, so the two messages are compared instead and
            // the loop goes on with the next text.
            EXPECT_EQ(error, libraryError) << text;
            continue;
        }
        ASSERT_EQ(got->size(), expected->enemys.size()) << text;
        for (size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ((*got)[i].pos, expected->enemys[i].pos) << text << " " << i;
            EXPECT_EQ((*got)[i].id, expected->enemys[i].id) << text << " " << i;
        }
    }
}

TEST_F(Controller, ASetUpSavesTheBoardItPlaced) {
    // Saved with a unit on a taken cell and one of an unknown kind: the set-up moves the one
    // and skips the other, and what it saves is the board as placed.
    ma::store().setString("DataYourChar", save({{2, "m1"}, {2, "s1"}, {5, "q7"}, {9, "m3"}}));
    Start(3);
    // Four units were saved: q7 names no known kind and is dropped, which leaves m1, s1 and m3.
    ASSERT_EQ(gc->listChar.size(), 3u);
    // Cell 3 is free as well, yet the displaced unit lands on cell 1, so the search for a free
    // cell does not simply count upwards from the taken one.
    EXPECT_EQ(UnitOn(1)->IdStr, "s1");
    EXPECT_EQ(ma::store().getString("DataYourChar"), save({{2, "m1"}, {1, "s1"}, {9, "m3"}}));
    // Saves made directly afterwards are made at once again.
    gc->GenChar(0, 4);
    // The new unit is appended after the restored ones although cell 4 is lower than cell 9,
    // because the text follows the order of the list.
    EXPECT_EQ(ma::store().getString("DataYourChar"),
              save({{2, "m1"}, {1, "s1"}, {9, "m3"}, {4, "m1"}}));
}

// Uses literal texts instead of save(), since a format change would alter both sides of a
// comparison made with save() and go unnoticed. Players' existing saves depend on this form still
// being read.
TEST_F(Controller, ABoardSavedBeforeLoadsTheSameUnits) {
    // Texts as earlier versions of the game wrote them.
    ma::store().setString(
        "DataYourChar",
        "{\"enemys\":[{\"pos\":12,\"id\":\"m5\"},{\"pos\":2,\"id\":\"s4\"},{\"pos\":0,"
        "\"id\":\"m1\"}],\"coin_reward\":40}");
    Start(3);
    ASSERT_EQ(gc->listChar.size(), 3u);
    EXPECT_EQ(UnitOn(12)->IdStr, "m5");
    EXPECT_EQ(UnitOn(2)->IdStr, "s4");
    EXPECT_EQ(UnitOn(0)->IdStr, "m1");
    // Loading and saving again must give back the same text, with the units still in the order 12,
    // 2, 0.
    EXPECT_EQ(ma::store().getString("DataYourChar"),
              "{\"enemys\":[{\"pos\":12,\"id\":\"m5\"},{\"pos\":2,\"id\":\"s4\"},{\"pos\":0,"
              "\"id\":\"m1\"}],\"coin_reward\":40}");
}

// One board and the boss it should produce. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct BossCase {
    const char* name;
    std::string board;
    int expectedTemplate;
};
class BossTemplate : public BattleTest, public ::testing::WithParamInterface<BossCase> {};

TEST_P(BossTemplate, UsesTheMeleeLevelAboveTheStrongestOwned) {
    ma::store().setString("DataYourChar", GetParam().board);
    Start(9);  // stage 10 has the boss
    // Stays null if the stage has no boss, and the ASSERT below then ends the test before the
    // pointer is used.
    std::shared_ptr<Character> boss;
    for (auto& e : gc->listEnemy)
        if (e->IdStr == "boss") boss = e;
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->ID, GetParam().expectedTemplate);
    EXPECT_FLOAT_EQ(boss->node()->scale.x, 1.5f);
    // The z scale has the same size with the opposite sign, so checking x alone would not notice a
    // lost flip.
    EXPECT_FLOAT_EQ(boss->node()->scale.z, -1.5f);
}

// Templates count from 0, so m5 is index 4 and the boss above it is 5; the s6 on the same board
// does not raise it. Without a melee unit the result is 1, the same as for an empty board. A board
// of m11 and m8 expects 8, not 11, because index 11 is already s1.
INSTANTIATE_TEST_SUITE_P(Cases, BossTemplate,
                         ::testing::Values(BossCase{"MeleeAndRange",
                                                    save({{2, "m3"}, {1, "m5"}, {3, "s6"}}), 5},
                                           BossCase{"OnlyRange", save({{2, "s4"}, {1, "s9"}}), 1},
                                           BossCase{"Empty", "", 1},
                                           BossCase{"TopMelee", save({{2, "m11"}, {1, "m8"}}), 8}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Controller, BossStrengthIsAPercentOfThePreviousStage) {
    Start(2);
    ma::store().setInt("BossDame", 150);
    // Replaces the built-in text. The first stage holds two m1 units, whose strength is the base
    // of the calculation, and the second holds the boss alone.
    gc->jsonReader.textJSON =
        R"({"level":[{"stage":1,"enemys":[{"pos":12,"id":"m1"},{"pos":11,"id":"m1"}]},{"stage":2,"enemys":[{"pos":7,"id":"boss"}]}]})";
    StaticData::level = 1;
    // Called before ResetLevel, so it has to work from the text and the level just set and not
    // from what the last set-up left.
    auto [d, hp, dame] = gc->jsonReader.CheckTypeBoss();
    EXPECT_EQ(d, 0);
    // Two units at 150 percent give 150 * 2 / 100, three times the health of one m1. Multiplying
    // before dividing keeps the integer division from cutting the percentage to 1.
    EXPECT_EQ(hp, 150 * 2 * UnitStatsTable::instance().at(0).MaxHP / 100);
    EXPECT_EQ(dame, 150 * 2 * UnitStatsTable::instance().at(0).Dame / 100);
    gc->ResetLevel();
    ASSERT_EQ(gc->listEnemy.size(), 1u);
    auto boss = gc->listEnemy[0];
    EXPECT_EQ(boss->MaxHP, hp);
    EXPECT_EQ(boss->HP, hp);
    EXPECT_EQ(boss->Dame, dame);
    // The boss is the sole enemy, so the total health of the enemy side equals its own.
    EXPECT_FLOAT_EQ(gc->enemyHP, static_cast<float>(hp));
}

TEST_F(Controller, BrokenCatalogueAndSaveFallBackWithoutLosingTheSave) {
    ma::store().setString("Data_Level", "{not json");
    ma::store().setString("DataYourChar", "{\"enemys\":[{\"pos\":2,");
    Start(3);
    EXPECT_GE(StaticData::maxLevel, 60) << "the built-in catalogue";
    EXPECT_FALSE(gc->listEnemy.empty());
    EXPECT_TRUE(gc->listChar.empty());
    // The set-up must not write its empty board over a save it could not read, or the damaged text
    // would be lost merely by opening the game.
    EXPECT_EQ(ma::store().getString("DataYourChar"), "{\"enemys\":[{\"pos\":2,")
        << "kept until the board changes";
    // More than enough for one unit, so the click changes the board. That is the moment when the
    // unreadable text is replaced by the new board.
    gc->coin = 1000;
    gc->ClickBuyMelee(false);
    EXPECT_EQ(ma::store().getString("DataYourChar"), save({{2, "m1"}}));
}

TEST_F(Controller, ReadersOfOneProcessEachReadTheirOwnCatalogue) {
    // Games run one after another in a simulator process share the parse of a text they have
    // in common, and never one of another text.
    const std::string one = R"({"level":[{"stage":1,"enemys":[{"pos":2,"id":"m1"}]}]})";
    const std::string two =
        R"({"level":[{"stage":1,"enemys":[{"pos":1,"id":"s2"},{"pos":3,"id":"m2"}]},)"
        R"({"stage":2,"enemys":[{"pos":4,"id":"m3"}]}]})";
    // Three readers with different texts, one of them unparseable, take turns so that a shared
    // parse would show up as another reader's catalogue.
    JSONReader a, b, c;
    a.textJSON = one;
    b.textJSON = two;
    c.textJSON = "{broken";
    struct Read {
        JSONReader* reader;
        size_t stages, firstEnemies;
    };
    // The order mixes a change of text, a return to an earlier text and the same text twice in a
    // row. The broken text follows good ones, so its zero stages also show that no previous parse
    // is handed out for it.
    const Read reads[] = {{&a, 1, 1}, {&b, 2, 2}, {&a, 1, 1}, {&c, 0, 0},
                          {&b, 2, 2}, {&b, 2, 2}, {&c, 0, 0}, {&a, 1, 1}};
    for (size_t i = 0; i < std::size(reads); ++i) {
        const ObjectList& list = reads[i].reader->ReadCatalogue();
        ASSERT_EQ(list.level.size(), reads[i].stages) << "read " << i;
        // The broken text gives an empty list, which has no first stage to look at.
        if (reads[i].stages) {
            EXPECT_EQ(list.level[0].enemys.size(), reads[i].firstEnemies) << i;
        }
    }
    // A text changed in place is read anew.
    a.textJSON = two;
    // The reader is the same object as before and now holds another text. A parse remembered per
    // reader instead of per text would still give one stage.
    EXPECT_EQ(a.ReadCatalogue().level.size(), 2u);
}

TEST_F(Controller, EverySetUpPlaysTheCatalogueStoredAtThatTime) {
    // The parse is kept between set-ups; each change of the stored text must still be seen.
    const std::string one = R"({"level":[{"stage":1,"enemys":[{"pos":2,"id":"m1"}]}]})";
    const std::string two =
        R"({"level":[{"stage":1,"enemys":[{"pos":1,"id":"s2"},{"pos":3,"id":"m2"}]},)"
        R"({"stage":2,"enemys":[{"pos":4,"id":"m3"}]}]})";
    // One step of the sequence: change alters the stored or built-in text, or nothing, and the two
    // counts describe the catalogue the next set-up must use.
    struct SetUp {
        const char* what;
        std::function<void()> change;
        size_t stages;        ///< StaticData::maxLevel after the set-up
        size_t firstEnemies;  ///< enemies of the first stage in objectList
    };
    Start(0);
    // Measured from the first set-up instead of being written as numbers, so the built-in
    // catalogue can grow without breaking the rows that return to it.
    const size_t builtin = gc->jsonReader.objectList.level.size();
    const size_t builtinFirst = gc->jsonReader.objectList.level[0].enemys.size();
    ASSERT_GE(builtin, 60u);
    // The rows depend on their order, as each starts from the state the one before left. The
    // built-in text is changed after Data_Level has been removed, since a usable stored catalogue
    // would hide it. The text "[]" is valid JSON but no catalogue, and gives zero stages.
    const SetUp setUps[] = {
        {"the built-in catalogue again", [] {}, builtin, builtinFirst},
        {"a received catalogue", [&] { ma::store().setString("Data_Level", one); }, 1, 1},
        {"the same once more", [] {}, 1, 1},
        {"another received catalogue", [&] { ma::store().setString("Data_Level", two); }, 2, 2},
        {"a broken one", [] { ma::store().setString("Data_Level", "{not json"); }, builtin,
         builtinFirst},
        {"the second again", [&] { ma::store().setString("Data_Level", two); }, 2, 2},
        {"removed", [] { ma::store().deleteKey("Data_Level"); }, builtin, builtinFirst},
        {"a new built-in text", [&] { gc->jsonReader.textJSON = one; }, 1, 1},
        {"no usable text at all", [&] { gc->jsonReader.textJSON = "[]"; }, 0, 0},
        {"a text again", [&] { gc->jsonReader.textJSON = two; }, 2, 2},
    };
    for (const auto& u : setUps) {
        SCOPED_TRACE(u.what);
        u.change();
        // The catalogues differ in length, so the stage goes back to the first before each set-up.
        // The enemies laid out can then be compared with firstEnemies.
        StaticData::level = 0;
        gc->ResetLevel();
        const auto& list = gc->jsonReader.objectList.level;
        EXPECT_EQ(static_cast<size_t>(StaticData::maxLevel), u.stages);
        ASSERT_EQ(list.size(), u.stages);
        // With zero stages there is no list[0] to read.
        if (u.stages > 0) {
            EXPECT_EQ(list[0].enemys.size(), u.firstEnemies);
            EXPECT_EQ(gc->listEnemy.size(), u.firstEnemies) << "the stage laid out from it";
        }
    }
}

TEST_F(Controller, DamagedCoinAndPriceTextsReadAsTheirDefaults) {
    // A balance or price that is not a number would make every purchase free or impossible
    // for good; it reads as the default and the next write mends it. A balance too large to
    // hold reads as the ceiling of amounts: the player's coins are never wiped for it.
    ma::store().setString("Coin", "inf");
    ma::store().setString("Price0", "nan");
    ma::store().setString("Price1", "12abc");
    Start(3);
    // An infinite balance is cut to the ceiling, whereas the prices "nan" and "12abc" fall back to
    // 160.
    EXPECT_EQ(gc->coin, amounts::kCeiling);
    EXPECT_EQ(gc->GetPrice(0), 160);
    EXPECT_EQ(gc->GetPrice(1), 160);
    gc->coin = 500;
    // Price 0 belongs to the ranged unit and price 1 to the melee unit, the reverse of the
    // template order, where m1 is 0. The purchase takes 160 from 500 and leaves 340.
    gc->ClickBuyRange(false);
    EXPECT_EQ(gc->coin, 340);
    // The default of -1 cannot be mistaken for a balance, so 340 shows that the damaged text was
    // really overwritten.
    EXPECT_EQ(ma::store().getDoubleText("Coin", -1), 340);
    EXPECT_TRUE(std::isfinite(ma::store().getDoubleText("Price0", -1)));
}

TEST_F(Controller, BadEntriesAreSkippedOrMoved) {
    // The kind zz is unknown and cell 40 is off the board, so of the three entries m2 alone is
    // laid out.
    ma::store().setString(
        "Data_Level",
        R"({"level":[{"stage":1,"enemys":[{"pos":12,"id":"zz"},{"pos":40,"id":"m1"},{"pos":11,"id":"m2"}]}]})");
    ma::store().setString("DataYourChar", save({{2, "m1"}, {2, "s1"}, {-1, "m2"}, {3, "q7"}}));
    Start(0);
    EXPECT_EQ(StaticData::maxLevel, 1);
    ASSERT_EQ(gc->listEnemy.size(), 1u);
    EXPECT_EQ(gc->listEnemy[0]->IdStr, "m2");
    // A taken cell and a bad cell are treated differently: s1 is moved from the occupied cell 2,
    // while m2 on cell -1 is dropped, as is the unknown q7.
    ASSERT_EQ(gc->listChar.size(), 2u);
    EXPECT_EQ(UnitOn(2)->IdStr, "m1");
    EXPECT_EQ(UnitOn(1)->IdStr, "s1") << "a second unit on a taken cell moves to the next free one";
}

TEST_F(Controller, ACatalogueReceivedLaterTakesEffectAtTheNextSetUp) {
    // The catalogue is read at every set-up: a new text, a text that no longer parses and the
    // built-in text again each give their own enemies, however often one was read before.
    const std::string one = R"({"level":[{"stage":1,"enemys":[{"pos":12,"id":"m3"}]}]})";
    const std::string two =
        R"({"level":[{"stage":1,"enemys":[{"pos":12,"id":"s2"},{"pos":11,"id":"m1"}]}]})";
    ma::store().setString("Data_Level", one);
    Start(0);
    ASSERT_EQ(gc->listEnemy.size(), 1u);
    EXPECT_EQ(gc->listEnemy[0]->IdStr, "m3");
    // Repeats the set-up with nothing changed. One enemy afterwards shows that the old ones were
    // cleared and not added to.
    gc->ResetLevel();
    ASSERT_EQ(gc->listEnemy.size(), 1u);
    ma::store().setString("Data_Level", two);
    gc->ResetLevel();
    ASSERT_EQ(gc->listEnemy.size(), 2u);
    EXPECT_EQ(gc->listEnemy[0]->IdStr, "s2");
    ma::store().setString("Data_Level", "{not json");
    gc->ResetLevel();
    EXPECT_GE(StaticData::maxLevel, 60) << "the built-in catalogue";
    // Goes back to the first text after two others, so an outdated parse of any of them would give
    // the wrong stage or count.
    ma::store().setString("Data_Level", one);
    gc->ResetLevel();
    EXPECT_EQ(StaticData::maxLevel, 1);
    ASSERT_EQ(gc->listEnemy.size(), 1u);
    EXPECT_EQ(gc->listEnemy[0]->IdStr, "m3");
}

TEST_F(Controller, StageBeyondTheCatalogueIsClamped) {
    Start(500);
    // The level counts from 0, so the last valid value is one below the number of stages.
    EXPECT_EQ(StaticData::level, StaticData::maxLevel - 1);
    EXPECT_FALSE(gc->listEnemy.empty());
}

TEST_F(Controller, EmptyBoardLosesAtOnce) {
    Start(3);
    // No frame is stepped afterwards: the defeat must be decided inside the call, because with no
    // units there is no fight to wait for.
    gc->StartGame();
    EXPECT_TRUE(gc->gameDone);
    EXPECT_TRUE(gc->isLose);
    EXPECT_EQ(hud.calls.back(), "GameLoseEvent");
    EXPECT_EQ(hud.loseCoins, 0);
}

TEST_F(Controller, NewUnitKindShowsThePopupOnceButNeverForTheBasicKinds) {
    Start(3);
    // Places m1 and s1, the two basic kinds, then m5 twice. The popup is named after the template
    // index, so ShowNewChar4 belongs to m5.
    gc->GenChar(0, 2);
    gc->GenChar(11, 1);
    gc->GenChar(4, 3);
    gc->GenChar(4, 0);
    EXPECT_EQ(std::count(hud.calls.begin(), hud.calls.end(), "ShowNewChar4"), 1);
    // Counts every popup by its prefix. Together with the count above, a total of 1 means that
    // neither m1 nor s1 raised one.
    EXPECT_EQ(std::count_if(hud.calls.begin(), hud.calls.end(),
                            [](auto& c) { return c.rfind("ShowNewChar", 0) == 0; }),
              1);
    // The basic kinds are recorded as unlocked too, even though they show no popup, and the second
    // m5 adds nothing.
    EXPECT_EQ(ma::store().getString("CharUnlock"), "m1s1m5");
}

TEST_F(Controller, MergingNeverEndsABattle) {
    Start(3);
    gc->GenChar(0, 2);
    gc->GenChar(0, 1);
    ClearEnemies();
    gc->GenEnemy(0, 12);
    // Drags one m1 onto the other. StartGame is never called, so units leaving the board by a
    // merge must not be counted as a lost battle, even after the 90 frames that follow.
    DragCell(2, 1);
    Step(90);
    EXPECT_FALSE(gc->gameDone);
}

TEST_F(Controller, DrawIsAVictory) {
    Start(3);
    ClearEnemies();
    gc->GenChar(0, 2);
    gc->GenEnemy(0, 12);
    gc->StartGame();
    // Both sides fall before another frame runs, so the controller finds the two of them empty at
    // the same time. That tie has to count for the player.
    gc->listEnemy[0]->GetDame(10000, 0, 1);
    gc->listChar[0]->GetDame(10000, 0, 1);
    Step(61);
    EXPECT_TRUE(gc->gameDone);
    EXPECT_FALSE(gc->isLose);
    // The outcome is settled first and announced later. The extra frames let the announcement
    // happen, and the exact counts show that it comes once and for one side.
    Step(121);
    EXPECT_EQ(std::count(hud.calls.begin(), hud.calls.end(), "GameWinEvent"), 1);
    EXPECT_EQ(std::count(hud.calls.begin(), hud.calls.end(), "GameLoseEvent"), 0);
}

TEST_F(Controller, PvpBattleHandsTheOutcomeToThePvpScreens) {
    Start(3);
    ClearEnemies();
    gc->GenChar(0, 2);
    // Opponents placed this way add to enemyHPPVP, the health total kept for a PVP match.
    gc->GenEnemyOpponent(0, 12);
    EXPECT_FLOAT_EQ(gc->enemyHPPVP, 100);
    // Has to be set before StartGame, which otherwise begins an ordinary stage battle.
    pvp().setPlayPVP(1);
    gc->StartGame();
    gc->listChar[0]->GetDame(10000, 0, 1);
    Step(61);
    EXPECT_EQ(pvp().playPVP(), 3);
    EXPECT_EQ(screens().SubState(), "PVP");
    // A lost match pays no stage reward, because the PVP screens deal with the outcome.
    EXPECT_EQ(gc->coinLevel, 0);
}

TEST_F(Controller, PvpMatchStartedWithAnEmptyBoardIsAPvpLossNotAStageDefeat) {
    Start(3);
    ClearEnemies();
    // The nodes are destroyed before the list is cleared, while they can still be reached through
    // it.
    for (auto& c : gc->listChar) c->node()->destroy();
    gc->listChar.clear();
    gc->GenEnemyOpponent(0, 12);
    pvp().setPlayPVP(1);
    // An empty board in an ordinary stage raises GameLoseEvent within this call. With playPVP at 1
    // it must lead to state 3 and the PVP screen instead.
    gc->StartGame();
    Step(61);
    EXPECT_EQ(pvp().playPVP(), 3);
    EXPECT_EQ(screens().SubState(), "PVP");
    EXPECT_TRUE(gc->gameDone);
    EXPECT_EQ(std::count(hud.calls.begin(), hud.calls.end(), "GameLoseEvent"), 0);
}

TEST_F(Controller, WholeBattleFromTheCatalogueIsDecidedAndTheBoardComesBack) {
    ma::store().setString("DataYourChar", save({{2, "m3"}, {1, "s3"}, {3, "m2"}, {7, "s2"}}));
    Start(4);
    ASSERT_EQ(gc->listChar.size(), 4u);
    double coinBefore = gc->coin;
    gc->StartGame();
    ASSERT_TRUE(RunBattle());
    Step(150);
    // Either outcome is accepted, so changes of unit strength do not break the test. What matters
    // is that the announced event agrees with isLose.
    bool won = !gc->isLose;
    EXPECT_EQ(hud.calls.back(), won ? "GameWinEvent" : "GameLoseEvent");
    EXPECT_EQ(ma::store().getInt("Start", 1), 0);
    EXPECT_GT(gc->coinLevel, 0);
    // Kept before ResetLevel, since that set-up moves the reward into the balance checked at the
    // end.
    double earned = gc->coinLevel;
    // Next stage: the save made before the battle restores every unit, dead or alive.
    StaticData::level = 5;
    gc->ResetLevel();
    Step();
    EXPECT_EQ(gc->listChar.size(), 4u);
    for (auto& c : gc->listChar) {
        EXPECT_FALSE(c->IsDead);
        EXPECT_EQ(c->HP, c->MaxHP);
    }
    EXPECT_DOUBLE_EQ(gc->coin, coinBefore + earned);
    EXPECT_EQ(ma::store().getDoubleText("Coin", 0), gc->coin);
}

TEST_F(Controller, IdleHintPulsesTheCheaperButtonAfterAWait) {
    // Counts the button pulses and otherwise behaves like the recording HUD.
    struct Hud : RecordingHud {
        int scales = 0;
        void ButtonScale() override { ++scales; }
    } h;
    battleHooks().hud = &h;
    Start(3);
    gc->coin = 0;
    gc->CheckAction();
    // Stops short of the pulse after 540 frames. The next 61 frames bring the total to 601, so the
    // wait must end between the two checks, and the count of 1 excludes a second pulse.
    Step(9 * 60);
    EXPECT_EQ(h.scales, 0);
    Step(61);
    EXPECT_EQ(h.scales, 1);
}

TEST_F(Controller, GateRunsTheActionAtOnceWhenSwitchedOff) {
    Start(3);
    int runs = 0, probes = 0;
    // Stands in for the network check: it counts the call and then runs the action, as a working
    // connection would.
    battleHooks().checkInternet = [&](std::function<void()> a) {
        ++probes;
        if (a) a();
    };
    // The value 1 switches the check off, so the action runs directly. With 0 it goes through the
    // hook, and a total of 2 runs shows that the action was not run twice.
    ma::store().setInt("CheckInternet", 1);
    gc->CheckInternet([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(probes, 0);
    ma::store().setInt("CheckInternet", 0);
    gc->CheckInternet([&] { ++runs; });
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(runs, 2);
}

// The guided first match on its stage: Fight and the purchases go at once; the dim and the
// hand come on the next frame, and not while a popup the player answers first is open.
TEST_F(Controller, ThePvpIntroductionOpensOnlyOnItsStageWhilePvpIsOnAndNotYetDone) {
    // A stage and the conditions for the introduction. The field shown means its state once a
    // popup, if there was one, has been closed.
    struct Case {
        const char* what;
        int level;
        int pvpOn, done, countPVP;
        bool popupOpen;
        bool shown;
    };
    // The first row meets every condition. The others each change one thing, so a failure points
    // at the condition that was ignored.
    const Case cases[] = {
        {"stage 10, first time", 9, 1, 0, 0, false, true},
        {"stage 10 behind a popup", 9, 1, 0, 0, true, true},
        {"PVP switched off", 9, 0, 0, 0, false, false},
        {"already done", 9, 1, 1, 0, false, false},
        {"already entered", 9, 1, 0, 1, false, false},
        {"another stage", 10, 1, 0, 0, false, false},
    };
    Start(9);
    for (const auto& k : cases) {
        ma::store().setInt("isPvPTurnedOn", k.pvpOn);
        ma::store().setInt("DoneLevel9", k.done);
        StaticData::level = k.level;
        // New nodes are made for each case, so nothing switched on or off by an earlier case can
        // pass for a result of the next.
        auto make = [](const char* name, bool active) {
            auto n = Node::create(name);
            n->setActive(active);
            return n;
        };
        gc->startBtn = make("start", true);
        gc->buyBtn1 = make("buy1", true);
        gc->buyBtn2 = make("buy2", true);
        gc->blackScreenPVP = make("black", false);
        gc->listMask = {make("mask0", false), make("mask1", false)};
        gc->listBtnMaks = {make("btn0", false)};
        gc->pvpBtn = make("pvp", true);
        gc->pvpBtn->position = {3, 4, 0};
        gc->hand = make("hand", false);
        gc->countPVP = k.countPVP;
        hud.popupOpen = k.popupOpen;
        gc->ResetLevel();
        // Checked before a frame has run: the buttons must vanish in the set-up itself, or the
        // player could press Fight before the dim appears.
        EXPECT_EQ(gc->startBtn->activeSelf(), !k.shown) << k.what;
        EXPECT_EQ(gc->buyBtn2->activeSelf(), !k.shown) << k.what;
        Step();
        if (k.popupOpen) {
            EXPECT_FALSE(gc->blackScreenPVP->activeSelf()) << k.what << ": held by the popup";
            EXPECT_FALSE(gc->hand->activeSelf()) << k.what;
            // Waits longer than one frame, so an opening that is merely delayed and not held by
            // the popup would be caught.
            Step(30);
            EXPECT_FALSE(gc->blackScreenPVP->activeSelf()) << k.what << ": still held";
            hud.popupOpen = false;
            Step();
        }
        EXPECT_EQ(gc->startBtn->activeSelf(), !k.shown) << k.what;
        EXPECT_EQ(gc->blackScreenPVP->activeSelf(), k.shown) << k.what;
        EXPECT_EQ(gc->listMask[0]->activeSelf(), k.shown) << k.what;
        // The second mask stays off in every case, including those where the introduction is
        // shown.
        EXPECT_FALSE(gc->listMask[1]->activeSelf()) << k.what;
        EXPECT_EQ(gc->listBtnMaks[0]->activeSelf(), k.shown) << k.what;
        EXPECT_EQ(gc->hand->activeSelf(), k.shown) << k.what;
        if (k.shown) {
            EXPECT_EQ(gc->hand->position.x, 3) << "the hand points at the PVP button";
        }
    }
}

TEST_F(Controller, QuitDuringThePvpIntroductionMarksItDone) {
    ma::store().setInt("isPvPTurnedOn", 1);
    Start(9);
    auto start = Node::create("start");
    gc->startBtn = start;
    // Puts the start button in the state the introduction leaves it in, without playing through
    // the introduction.
    start->setActive(false);
    ma::appEvents().quit();
    EXPECT_EQ(ma::store().getInt("DoneLevel9", 0), 1);
    // Read with a default of 1, so the 0 proves that quitting wrote the key.
    EXPECT_EQ(ma::store().getInt("IsFirstLogin", 1), 0);
    EXPECT_TRUE(start->activeSelf());
}

TEST_F(Controller, ClearDataDeletesEveryKey) {
    Start(3);
    ma::store().setString("Coin", "999");
    gc->ClearData();
    // Looks at the whole store and not just at Coin, so a key that survived or was written again
    // during the clearing would fail here.
    EXPECT_TRUE(ma::store().keys().empty());
}

}  // namespace
}  // namespace ma::test
