// The PVP pictures: every country of the generated players has a flag of its own, a country
// without a drawing still gets one, and the seven rank badges can be told apart.
#include "make_assets/pvp_art.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "core/data_files.h"
#include "support/picture_difference.h"

namespace ma::render {
namespace {

using testing_support::pictureDifference;

TEST(PvpArt, EveryCountryOfTheGeneratedPlayersHasADrawingOfItsOwn) {
    std::ifstream in(data_files::path("pvp.json"));
    ASSERT_TRUE(in) << "data/pvp.json";
    // Exceptions are off, so a malformed file gives a value that is not an object and fails the
    // next check with a message instead of throwing.
    const auto data = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(data.is_object());
    const auto drawn = drawnFlagCodes();
    const std::set<std::string> codes(drawn.begin(), drawn.end());
    // A set, so each country is checked once however many players share it. A player without a
    // country enters as the empty code and is looked up like the others.
    std::set<std::string> used;
    for (const auto& p : data.value("players", nlohmann::json::array()))
        used.insert(p.value("country", ""));
    // Guards the loop below: with an empty or misnamed player list it would check nothing and
    // pass.
    ASSERT_GE(used.size(), 10u);
    for (const std::string& c : used) EXPECT_TRUE(codes.count(c)) << c << " has no drawing";
}

TEST(PvpArt, FlagsDifferFromEachOther) {
    const auto codes = drawnFlagCodes();
    std::vector<Picture> flags;
    for (const auto& c : codes) {
        auto pic = paintPvpSprite("flag:" + c);
        ASSERT_TRUE(pic) << c;
        // A flag must cover more than 80 % of its picture. Multiplying by 8 before dividing by 10
        // keeps the integer result exact enough: 100 x 100 pixels give 8000.
        EXPECT_GT(pic->coveredPixels(), pic->width() * pic->height() * 8 / 10) << c;
        flags.push_back(std::move(*pic));
    }
    // Each pair is compared once, as j starts after i, so a new flag is measured against the whole
    // set.
    for (size_t i = 0; i < flags.size(); ++i)
        for (size_t j = i + 1; j < flags.size(); ++j)
            EXPECT_GT(pictureDifference(flags[i], flags[j]), 0.05f)
                << codes[i] << " and " << codes[j];
}

TEST(PvpArt, ACountryWithoutADrawingAndNoCountryStillPaintAFlag) {
    auto unknown = paintPvpSprite("flag:QZ");
    auto other = paintPvpSprite("flag:ZQ");
    auto none = paintPvpSprite("flag:");
    auto unset = paintPvpSprite("flag:XX");
    ASSERT_TRUE(unknown && other && none && unset);
    EXPECT_GT(pictureDifference(*unknown, *none), 0.05f);
    EXPECT_GT(pictureDifference(*unknown, *other), 0.05f) << "each code its own colours";
    EXPECT_LT(pictureDifference(*none, *unset), 0.01f)
        << "no country and the unknown code look alike";
}

TEST(PvpArt, TheSevenRankBadgesCanBeToldApart) {
    std::vector<Picture> badges;
    for (int t = 0; t < 7; ++t) {
        auto pic = paintPvpSprite("rank:" + std::to_string(t));
        ASSERT_TRUE(pic) << t;
        badges.push_back(std::move(*pic));
    }
    // Only neighbouring ranks are compared, six pairs for seven badges; ranks further apart are
    // not measured against each other.
    for (size_t i = 0; i + 1 < badges.size(); ++i)
        EXPECT_GT(pictureDifference(badges[i], badges[i + 1]), 0.05f)
            << "rank " << i << " and " << i + 1;
    // The valid ranks are 0 to 6. A number past them, a missing number or an unknown name gives no
    // picture, unlike a flag, which is painted for an unknown code too.
    EXPECT_FALSE(paintPvpSprite("rank:7"));
    EXPECT_FALSE(paintPvpSprite("rank:"));
    EXPECT_FALSE(paintPvpSprite("icon:nothing"));
}

TEST(PvpArt, TheUnlitCupIsNotTheLitOne) {
    auto lit = paintSprite("icon:cup");
    auto unlit = paintSprite("icon:cup_off");
    ASSERT_TRUE(lit && unlit);
    // The bar is four times the 0.05 asked between two flags: the two cups share a subject, so
    // their difference has to be plain.
    EXPECT_GT(pictureDifference(*lit, *unlit), 0.2f);
}

}  // namespace
}  // namespace ma::render
