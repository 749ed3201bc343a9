/*
 * Checks painted sprites by measuring them instead of comparing them with stored images. A name
 * goes to paintSprite, which gives a picture or nothing, and the tests then look at its covered
 * pixels, its alpha at chosen points, or its difference from another picture. describeSprite shows
 * how a name is read, and boardSpriteName gives the name the board uses for a figure. The limits
 * are loose on purpose in what they accept: art may be redrawn freely as long as pictures stay
 * filled, distinct and clear where they must be.
 */
#include <gtest/gtest.h>

#include "make_assets/unit_paint.h"
#include "support/picture_difference.h"

namespace ma::render {
namespace {

using testing_support::pictureDifference;

TEST(UnitArt, EveryLevelOfBothFamiliesIsItsOwnPicture) {
    for (char family : {'m', 's'}) {
        // Starts empty for each family, so level 1 has nothing to be compared with and each later
        // level is compared with the one just below it in its own family.
        std::optional<Picture> previous;
        for (int level = 1; level <= 11; ++level) {
            std::string name = std::string("unit:") + family + std::to_string(level);
            auto pic = paintSprite(name);
            ASSERT_TRUE(pic) << name;
            // A tenth of a 256 by 256 picture is 6553 pixels, which catches art that is blank or
            // nearly so.
            EXPECT_GT(pic->coveredPixels(), 256 * 256 / 10) << name;
            if (previous) {
                EXPECT_GT(pictureDifference(*previous, *pic), 0.03f)
                    << name << " looks like the level below";
            }
            // Moved last, since the picture is not to be used after this.
            previous = std::move(pic);
        }
    }
}

TEST(UnitArt, TopLevelsLookBiggerAndDifferFromTheFirst) {
    for (char family : {'m', 's'}) {
        auto low = paintSprite(std::string("unit:") + family + "1");
        auto high = paintSprite(std::string("unit:") + family + "11");
        ASSERT_TRUE(low && high);
        EXPECT_GT(pictureDifference(*low, *high), 0.25f) << family;
        // At least a quarter more area: if level 1 covers 20000 pixels, level 11 must cover more
        // than 25000. Multiplying before dividing keeps the integer arithmetic close.
        EXPECT_GT(high->coveredPixels(), low->coveredPixels() * 5 / 4) << family;
    }
    // The two families are told apart at the same level.
    EXPECT_GT(pictureDifference(*paintSprite("unit:m5"), *paintSprite("unit:s5")), 0.25f);
}

TEST(UnitArt, NamesAreReadStrictly) {
    struct Case {
        const char* name;
        SpriteInfo::Kind kind;
        int level;
    };
    // The bad names probe the edges of the accepted range: 11 is read but 12 and 0 are not, nor is
    // a letter where the number belongs. A name that is not understood gives level 0, and so does
    // a known picture that has no levels.
    for (Case c :
         {Case{"unit:m1", SpriteInfo::Kind::Monster, 1},
          Case{"unit:s11", SpriteInfo::Kind::Warrior, 11},
          Case{"unit:b20", SpriteInfo::Kind::Boss, 20}, Case{"hero:3", SpriteInfo::Kind::Hero, 3},
          Case{"dragon", SpriteInfo::Kind::Dragon, 0},
          Case{"unit:m12", SpriteInfo::Kind::Unknown, 0},
          Case{"unit:m0", SpriteInfo::Kind::Unknown, 0},
          Case{"unit:mx", SpriteInfo::Kind::Unknown, 0}, Case{"", SpriteInfo::Kind::Unknown, 0}}) {
        SpriteInfo info = describeSprite(c.name);
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.level, c.level) << c.name;
    }
    // A name that fails to parse gives no picture at all, so callers must check the result before
    // using it.
    EXPECT_FALSE(paintSprite("unit:m12"));
    EXPECT_FALSE(paintSprite("icon:nothing"));
}

TEST(UnitArt, BadgeNumberGoesThroughTheTextPainter) {
    std::vector<std::string> seen;
    // The callback draws nothing and just records the text it is asked to paint, so the test needs
    // no font.
    auto pic = paintSprite("unit:s7", [&](Picture&, const std::string& text, float, float, float,
                                          Color) { seen.push_back(text); });
    ASSERT_TRUE(pic);
    // Stops here when the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "7");
}

TEST(UnitArt, TheBoardsFiguresArePaintedWithoutTheirBadge) {
    for (const char* name : {"unit:m1", "unit:m11", "unit:s7"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> seen;
        // The same recorder as above, now expected to stay empty: the board's name must suppress
        // the number as well as the badge behind it.
        auto plain =
            paintSprite(boardSpriteName(name), [&](Picture&, const std::string& text, float, float,
                                                   float, Color) { seen.push_back(text); });
        ASSERT_TRUE(plain);
        EXPECT_TRUE(seen.empty()) << "no number painted";
        // The badge's corner of the picture is clear; the figure itself is the same.
        auto withBadge = paintSprite(name);
        ASSERT_TRUE(withBadge);
        EXPECT_GT(withBadge->alphaAt(40, 40), 0.9f);
        EXPECT_LT(plain->alphaAt(40, 40), withBadge->alphaAt(40, 40));
        // A point low in the middle, well away from the badge, must match almost exactly, which
        // shows that leaving out the badge does not move or redraw the figure there.
        EXPECT_NEAR(plain->alphaAt(128, 200), withBadge->alphaAt(128, 200), 1e-6f);
    }
    EXPECT_EQ(boardSpriteName("unit:m5"), "unit:m5#nobadge");
    EXPECT_EQ(boardSpriteName("unit:b15"), "unit:b15") << "bosses carry no badge";
    EXPECT_EQ(boardSpriteName("hero:0"), "hero:0");
    // The suffix is not a general switch: on a hero's name it makes the whole name unknown.
    EXPECT_FALSE(paintSprite("hero:0#nobadge"));
}

TEST(UnitArt, OutlineSurroundsTheArtWithoutCoveringIt) {
    auto pic = paintSprite("unit:m4");
    ASSERT_TRUE(pic);
    Picture o = pic->outline(Color::white(), 6, 2);
    EXPECT_GT(o.coveredPixels(), 500);
    // Right in the body the outline is empty; just outside the body it is lit.
    EXPECT_LT(o.alphaAt(128, 190), 0.05f);
    int ring = 0;
    // Walks one row across the body and counts pixels where the outline is lit but the figure is
    // nearly absent. Each comparison adds 0 or 1, and the four pixels required are the total for
    // the row, not for each side.
    for (int x = 0; x < 256; ++x) ring += o.alphaAt(x, 190) > 0.3f && pic->alphaAt(x, 190) < 0.1f;
    EXPECT_GE(ring, 4);
}

}  // namespace
}  // namespace ma::render

namespace ma::render {
namespace {

// Every picture the screens and the board name must have painted art: an unknown name
// falls back to a plain box, which reads as a bug on screen.
TEST(UnitArt, EverySpriteTheScreensNameIsPainted) {
    // Kept by hand, so a new sprite name used on a screen has to be added here to be covered.
    const char* names[] = {"icon:coin",      "icon:gem",        "icon:settings",   "icon:hand",
                           "icon:arrow",     "icon:arrow_head", "icon:arrow_down", "icon:lock",
                           "icon:ad",        "icon:info",       "icon:heart",      "icon:sword",
                           "icon:ticket",    "icon:star",       "icon:cup",        "dragon",
                           "dragon_flap",    "map:0",           "map:3",           "map:5",
                           "stage:ahead",    "stage:done",      "stage:current",   "bar:active",
                           "bar:inactive",   "switch:on",       "switch:off",      "button:buy",
                           "button:ad",      "unit:m1",         "unit:m11",        "unit:s1",
                           "unit:s11",       "unit:b15",        "unit:b20",        "cell",
                           "cell_highlight", "icon:shard",      "icon:check",      "hero:0",
                           "hero:1",         "hero:2",          "hero_icon:0",     "hero_icon:1",
                           "hero_icon:2"};
    for (const char* name : names) {
        auto pic = paintSprite(name);
        ASSERT_TRUE(pic) << name << " has no picture";
        // Taken from the picture itself, so the tenth required below follows its size: a 100 by 50
        // picture must cover more than 500 pixels.
        const int area = pic->width() * pic->height();
        EXPECT_GT(pic->coveredPixels(), area / 10) << name << " is nearly empty";
    }
}

}  // namespace
}  // namespace ma::render

namespace ma::render {
namespace {

// Share of the pixels covered by either picture that only one of them covers: how far apart
// two outlines are, whatever their colours.
float outlineDifference(const Picture& a, const Picture& b) {
    // Counts the union and the pixels that just one picture covers. With 100 and 80 covered
    // pixels, 60 of them shared, the union is 120 and the unshared part 60, giving 0.5. Equal
    // shapes give 0 and separate ones 1. The loops follow the size of the first picture, so both
    // should be equally large.
    int either = 0, one = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Half alpha decides what is covered, so soft edges and faint glows do not count as
            // shape.
            bool ia = a.alphaAt(x, y) > 0.5f, ib = b.alphaAt(x, y) > 0.5f;
            either += ia || ib;
            one += ia != ib;
        }
    // Two empty pictures have no union; they count as equal, and the division by zero is avoided.
    return either ? static_cast<float>(one) / static_cast<float>(either) : 0;
}

// A locked hero is shown as its outline in black, so the heroes must differ in shape, not
// only in colour, from each other and from every unit.
TEST(UnitArt, EachHeroHasAnOutlineOfItsOwn) {
    std::vector<Picture> heroes;
    for (int i = 0; i < 3; ++i) heroes.push_back(*paintSprite("hero:" + std::to_string(i)));
    // Starting j after i visits the pairs 0-1, 0-2 and 1-2 once, and never compares a hero with
    // itself, which would give 0 and fail.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_GT(
                outlineDifference(heroes[static_cast<size_t>(i)], heroes[static_cast<size_t>(j)]),
                0.15f)
                << "hero " << i << " and hero " << j;
    for (char family : {'m', 's'})
        for (int level = 1; level <= 11; ++level) {
            std::string unit = std::string("unit:") + family + std::to_string(level);
            // Painted once per unit and then held against all three heroes, 22 units in all.
            auto u = paintSprite(unit);
            for (int i = 0; i < 3; ++i)
                EXPECT_GT(outlineDifference(heroes[static_cast<size_t>(i)], *u), 0.15f)
                    << "hero " << i << " and " << unit;
        }
}

TEST(UnitArt, HeroIconsLeaveTheirGroundClearForTheLockedLook) {
    for (int i = 0; i < 3; ++i) {
        auto icon = paintSprite("hero_icon:" + std::to_string(i));
        ASSERT_TRUE(icon);
        const int w = icon->width(), h = icon->height();
        // A ground painted behind the figure would turn the locked look into a black tile.
        EXPECT_LT(icon->coveredPixels(), w * h * 9 / 10) << i;
        // Together with the limit above this leaves a band: a 100 by 100 icon must cover more than
        // 2500 and fewer than 9000 pixels, enough to be seen but not a filled tile.
        EXPECT_GT(icon->coveredPixels(), w * h / 4) << i;
        EXPECT_GT(pictureDifference(*icon, *paintSprite("hero:" + std::to_string(i))), 0.1f)
            << "an icon is a close-up, not the same picture";
    }
}

}  // namespace
}  // namespace ma::render
