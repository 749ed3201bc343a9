// What the player sees in a window: the banner strip laid below the game, so nothing the
// player can press is ever under it, and every pixel of a buy button buys, at the phone-like
// window sizes the game is played in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/pointer_input.h"
#include "app/render/viewport.h"
#include "battle/box.h"
#include "battle/game_controller.h"
#include "battle/table_control.h"
#include "battle/unit_catalog.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/ui_hit_test.h"
#include "scenario/scenario_session.h"

namespace ma::scenario {
namespace {

struct WindowSize {
    int w, h;
};
// Both are 9:16, the second twice the first in each direction, so the checks run on the same shape
// at two scales.
const WindowSize kWindows[] = {{540, 960}, {1080, 1920}};

/// A rectangle in window pixels.
struct Rect {
    float x0, y0, x1, y1;
    // The comparisons are strict, so rectangles that only share an edge don't overlap: a button
    // ending at y = 100 is clear of a banner starting at y = 100.
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Maps two opposite corners of a canvas rectangle through the viewport. As y grows downwards, the
// first corner is the top left one and y1 is the bottom edge.
Rect windowRect(const render::Viewport& v, Vec2 canvasCenter, Vec2 canvasSize) {
    Vec2 a = v.toTarget(canvasCenter - canvasSize * 0.5f);
    Vec2 b = v.toTarget(canvasCenter + canvasSize * 0.5f);
    return {a.x, a.y, b.x, b.y};
}

std::string describe(const Node& n) {
    std::string path = NodePaths::pathOf(&n);
    return path.empty() ? n.name : path;
}

/// The banner's strip: shown, and kept below the canvas.
Node::Ptr banner() {
    Node::Ptr strip = LocalAdService::shared().bannerStrip();
    // This check doesn't stop the test, so the strip may still come back null and callers have to
    // look before using it.
    EXPECT_TRUE(strip && strip->activeInHierarchy()) << "the banner is shown from the start";
    return strip;
}

/// Every interface node a press can land on, and every player cell of the board, is clear
/// of the banner in both window sizes.
void expectNothingClickableUnderTheBanner(const std::string& screen) {
    SCOPED_TRACE(screen);
    Node::Ptr strip = banner();
    if (!strip) return;
    World& world = Engine::current().world();
    const float reserve = uiBelowCanvasStrip(world);
    EXPECT_EQ(reserve, strip->canvasSize().y) << "the window keeps the banner's room";
    int checked = 0;
    for (WindowSize ws : kWindows) {
        // The reserve is in canvas units and has to be the value the game itself uses; with
        // another one, the rectangles worked out here would not be where the player sees them.
        render::Viewport v = render::Viewport::fit(ws.w, ws.h, reserve);
        Rect bannerRect = windowRect(v, strip->canvasCenter(), strip->canvasSize());
        EXPECT_LE(bannerRect.y1, static_cast<float>(ws.h) + 0.5f) << "the banner is in the window";
        for (Node* n : uiDrawOrder(world)) {
            // The strip is left out because it would always overlap itself. Nodes that take no
            // presses may lie under the banner.
            if (!n->raycastTarget || n == strip.get()) continue;
            ++checked;
            EXPECT_FALSE(bannerRect.overlaps(windowRect(v, n->canvasCenter(), n->canvasSize())))
                << describe(*n) << " reaches under the banner at " << ws.w << "x" << ws.h;
        }
        if (auto* table = TableControl::Intance) {
            for (const auto& box : table->listBox) {
                Node& cell = *box->node();
                if (!cell.activeInHierarchy()) continue;
                // The cell's four ground corners, projected.
                Vec3 c = cell.worldPosition();
                // A cell lies flat on the ground, so size.y is its depth along z, not a height.
                // Without a size of its own it counts as 1.2 by 1.4, which puts the corners 0.6
                // and 0.7 from the centre.
                Vec2 half = (cell.size.x > 0 ? cell.size : Vec2{1.2f, 1.4f}) * 0.5f;
                for (Vec3 corner : {c + Vec3{-half.x, 0, -half.y}, c + Vec3{half.x, 0, -half.y},
                                    c + Vec3{-half.x, 0, half.y}, c + Vec3{half.x, 0, half.y}}) {
                    // The camera gives a point on the canvas, not in the window, so it goes
                    // through the same viewport as the interface nodes. A failed ASSERT here
                    // leaves only this helper; the calling test goes on.
                    auto p = mainCamera().worldToScreen(corner);
                    ASSERT_TRUE(p);
                    Vec2 w = v.toTarget({p->x, p->y});
                    // Stricter than an overlap test: each corner must be above the banner's top
                    // edge, wherever it is horizontally.
                    EXPECT_LT(w.y, bannerRect.y0) << cell.name << " reaches under the banner";
                }
            }
        }
    }
    // Without this, an empty draw order would let every check above pass with nothing looked at.
    EXPECT_GT(checked, 0);
}

TEST(LayoutScenario, TheBannerCoversNothingAPlayerCanPress) {
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000", strongBoard()));
    s.step(4);
    expectNothingClickableUnderTheBanner("home screen");

    s.tap("UIController/ButtonSetting");
    s.step(1);
    ASSERT_TRUE(s.shown("UIController/PopupSetting"));
    expectNothingClickableUnderTheBanner("settings");
    s.tap("PopupSetting/Panel/ButtonX");
    s.step(1);

    s.tap("UIController/ButtonCharInfo");
    s.step(1);
    ASSERT_TRUE(s.shown("UIController/PopupInfo"));
    expectNothingClickableUnderTheBanner("unit info");
    s.tap("PopupInfo/Panel/ButtonX");
    s.step(1);
    ASSERT_FALSE(s.shown("UIController/PopupInfo"));

    s.tap("UIController/ButtonStart");
    s.step(2);
    expectNothingClickableUnderTheBanner("battle");
    ASSERT_TRUE(s.stepUntilDone());
    // Either outcome will do here. The battle's own result picks the popup to wait for, and the
    // check below then runs on whichever one opened.
    ASSERT_TRUE(s.stepUntilShown(
        s.state()["isLose"].get<bool>() ? "UIController/Lose" : "UIController/Victory", 4));
    s.step(3.5);
    expectNothingClickableUnderTheBanner("result popup");
}

/// Presses and releases the left mouse button at a window point, as the desktop window does.
void clickAt(Session& s, desktop::DesktopPointer& pointer, WindowSize ws, Vec2 at) {
    desktop::RouterPointerSink sink(Engine::current().pointer());
    const float reserve = uiBelowCanvasStrip(Engine::current().world());
    // A frame runs after each of the two events, so the game sees the press and the release in
    // separate frames, as with a real click.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        // The cast drops the fraction, so 101.6 becomes 101. The caller keeps its points a pixel
        // away from the edges to allow for that.
        e.button.x = static_cast<Sint32>(at.x);
        e.button.y = static_cast<Sint32>(at.y);
        // The pointer gets the window's size and the reserve because it has to turn the window
        // point back into a canvas point, the reverse of what windowRect does.
        ASSERT_TRUE(pointer.handle(e, ws.w, ws.h, sink, reserve));
        s.frames(1);
    }
}

TEST(LayoutScenario, AClickAnywhereOnABuyButtonBuys) {
    Session s({.noInternetGate = true});
    // Two windows, two buttons and nine spots make 36 purchases. With this many coins, a click
    // that buys nothing points to the click and not to the price.
    s.prefs(laterStage(14, "1000000000"));
    s.step(4);
    ASSERT_NE(banner(), nullptr);
    desktop::DesktopPointer pointer;
    // Corners (a window pixel inside), edge middles and the centre of each button.
    const Vec2 spots[] = {{0.02f, 0.03f}, {0.98f, 0.03f}, {0.02f, 0.97f},
                          {0.98f, 0.97f}, {0.5f, 0.03f},  {0.5f, 0.97f},
                          {0.02f, 0.5f},  {0.98f, 0.5f},  {0.5f, 0.5f}};
    for (WindowSize ws : kWindows) {
        for (int b = 0; b < 2; ++b) {
            const std::string path = "HomeState/ButtonBuy[" + std::to_string(b) + "]";
            for (Vec2 spot : spots) {
                SCOPED_TRACE(path + " at " + std::to_string(spot.x) + "," + std::to_string(spot.y) +
                             " in " + std::to_string(ws.w) + "x" + std::to_string(ws.h));
                // An empty board each time, so every click has a free cell to buy onto.
                s.prefs({{"DataYourChar", ""}});
                GameController::Intance->ResetLevel();
                s.frames(1);
                // Found and measured again after each reset, so the click aims at where the button
                // is now.
                Node::Ptr button = NodePaths::registered(path);
                ASSERT_TRUE(button && button->activeInHierarchy());
                render::Viewport v = render::Viewport::fit(
                    ws.w, ws.h, uiBelowCanvasStrip(Engine::current().world()));
                Rect r = windowRect(v, button->canvasCenter(), button->canvasSize());
                // Whole window pixels strictly inside the button's rect.
                Vec2 at{std::clamp(r.x0 + (r.x1 - r.x0) * spot.x, r.x0 + 1, r.x1 - 1),
                        std::clamp(r.y0 + (r.y1 - r.y0) * spot.y, r.y0 + 1, r.y1 - 1)};
                const size_t before = s.state()["listChar"].size();
                clickAt(s, pointer, ws, at);
                // Exactly one more unit: a click that bought twice would fail as well.
                EXPECT_EQ(s.state()["listChar"].size(), before + 1) << "the click bought nothing";
            }
        }
    }
}

TEST(LayoutScenario, TheTabHighlightSitsBehindTheTabShown) {
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000"));
    s.step(4);
    World& world = Engine::current().world();
    auto at = [&](const char* path) {
        Node::Ptr n = NodePaths::resolve(world, path);
        EXPECT_TRUE(n) << path;
        return n;
    };
    struct Step {
        const char* tap;
        const char* tab;
        float x;  ///< the highlight's own horizontal position
    };
    // The order matters. The first tap opens the popup on its range tab, which the two tab taps
    // need, and the last one checks that the highlight also slides back.
    for (Step st : {Step{"UIController/ButtonCharInfo", "PopupInfo/TabRange", -161},
                    Step{"PopupInfo/TabMelee", "PopupInfo/TabMelee", 161},
                    Step{"PopupInfo/TabRange", "PopupInfo/TabRange", -161}}) {
        SCOPED_TRACE(st.tap);
        s.tap(st.tap);
        s.step(1);  // the slide takes half a second
        Node::Ptr bar = at("PopupInfo/TabBar"), tab = at(st.tab);
        ASSERT_TRUE(bar && tab);
        // position is relative to the highlight's parent, so the tab is compared through
        // canvasCenter below. The match has to be this close because the slide must have ended on
        // its target, not near it.
        EXPECT_FLOAT_EQ(bar->position.x, st.x);
        EXPECT_FLOAT_EQ(bar->position.y, 308);
        EXPECT_NEAR(bar->canvasCenter().x, tab->canvasCenter().x, 0.01f);
        EXPECT_NEAR(bar->canvasCenter().y, tab->canvasCenter().y, 0.01f);
        // Behind the tab, above every card of the list.
        Node::Ptr content = NodePaths::registered("CharacterInfo/Content");
        ASSERT_TRUE(content && content->child(0));
        Node::Ptr card = content->child(0);
        // With y growing downwards, the highlight's bottom edge must come before the first card's
        // top edge.
        EXPECT_LT(bar->canvasCenter().y + bar->canvasSize().y / 2,
                  card->canvasCenter().y - card->canvasSize().y / 2);
    }
}

TEST(LayoutScenario, ClosingButtonsLeaveTheTitlesWholeAtTheTopOfTheirPopup) {
    Session s({.noInternetGate = true});
    s.step(4);
    World& world = Engine::current().world();
    struct PopupCase {
        const char* popup;
        const char* close;
    };
    for (PopupCase c :
         {PopupCase{"OfflinePopup", "ButtonXOffline"}, PopupCase{"PopupExtraCash", "ButtonX"},
          PopupCase{"PopupSetting", "ButtonX"}, PopupCase{"PopupInfo", "ButtonX"}}) {
        SCOPED_TRACE(c.popup);
        // Nothing here opens the popups. Their nodes are found by path and only their layout is
        // measured.
        Node::Ptr title = NodePaths::resolve(world, std::string(c.popup) + "/Panel/Title");
        Node::Ptr close = NodePaths::resolve(world, std::string(c.popup) + "/Panel/" + c.close);
        Node::Ptr panel = NodePaths::resolve(world, std::string(c.popup) + "/Panel");
        ASSERT_TRUE(title && close && panel);
        // The title's line of letters spans the panel's width and one font size in height;
        // the button stays above it and still touches the panel.
        const float lineTop = title->canvasCenter().y - title->fontSize / 2;
        EXPECT_LE(close->canvasCenter().y + close->canvasSize().y / 2, lineTop);
        EXPECT_GE(close->canvasCenter().y + close->canvasSize().y / 2,
                  panel->canvasCenter().y - panel->canvasSize().y / 2);
        EXPECT_GE(close->canvasCenter().y - close->canvasSize().y / 2, 0.f) << "on the canvas";
    }
}

/// The popups of the ordinary game that are open now.
std::vector<std::string> openPopups(Session& s) {
    std::vector<std::string> open;
    // The result follows the order of this list, which matters to the tests that compare it with a
    // whole vector. A popup that isn't listed here is not noticed by the checks for one popup at a
    // time.
    for (const char* p : {"UIController/Victory", "UIController/Lose", "UIController/PopupNewChar",
                          "UIController/PopupNewMap", "UIController/PopupSetting",
                          "UIController/PopupInfo", "OfflineManager/OfflinePopup",
                          "Dragon/PopupExtraCash", "CheckInternet/CheckInternetPopup"})
        if (s.shown(p)) open.push_back(p);
    return open;
}

// win picks the board: true gives the strong one, false a lone m1 in cell 2 that is meant to lose
// at the same stage.
struct SettingsCase {
    const char* name;
    bool win;
    double openAfter;  ///< seconds into the battle when the settings are opened
};

class SettingsDuringABattle : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsDuringABattle, TheResultPopupWaitsForTheSettingsToClose) {
    const SettingsCase& c = GetParam();
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000", c.win ? strongBoard() : boardText({{2, "m1"}})));
    s.step(4);
    s.tap("UIController/ButtonStart");
    s.step(c.openAfter);
    // If the battle were already over, the settings would not be open while it ends and the test
    // would prove nothing.
    ASSERT_FALSE(s.state()["gameDone"].get<bool>()) << "opened before the end";
    s.tap("UIController/ButtonSetting");
    s.step(0.1);
    ASSERT_TRUE(s.shown("UIController/PopupSetting"));
    // The battle goes on and ends under the settings; its popup does not open beneath them.
    bool done = false;
    // Looks every quarter of a second for up to 90 seconds, so a result popup that opens beneath
    // the settings is caught even if it closes again before the end.
    for (double t = 0; t < 90 && !done; t += 0.25) {
        s.step(0.25);
        done = s.state()["gameDone"].get<bool>();
        EXPECT_LE(openPopups(s).size(), 1u);
    }
    ASSERT_TRUE(done);
    // The expected popup and level below follow from c.win, so a change in unit strength that
    // turns the outcome round is reported here and not as a layout fault.
    ASSERT_EQ(s.state()["isLose"].get<bool>(), !c.win) << "the boards are meant to decide it";
    // Gives the result popup time to open if nothing held it back; the list must still hold the
    // settings alone.
    s.step(4);
    EXPECT_EQ(openPopups(s), std::vector<std::string>{"UIController/PopupSetting"});
    const char* result = c.win ? "UIController/Victory" : "UIController/Lose";
    s.tap("PopupSetting/Panel/ButtonX");
    s.step(0.5);
    EXPECT_EQ(openPopups(s), std::vector<std::string>{result});
    EXPECT_TRUE(s.state()["isPause"].get<bool>()) << "the result popup keeps the board still";
    // The result goes on as ever.
    s.step(3.5);
    s.tap(c.win ? "UIController/VictoryPopup/ButtonContinue"
                : "UIController/LosePopup/ButtonContinue");
    s.step(3);
    EXPECT_TRUE(openPopups(s).empty());
    // A victory moves on from level 14 to 15, while a defeat stays at 14.
    EXPECT_EQ(s.state()["level"], c.win ? 15 : 14);
}

INSTANTIATE_TEST_SUITE_P(OnePopupAtATime, SettingsDuringABattle,
                         ::testing::Values(SettingsCase{"VictoryOpenedEarly", true, 1},
                                           SettingsCase{"DefeatOpenedEarly", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutScenario, TheEnemyHeroStandShowsOnlyUnderAnEnemyHero) {
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000"));
    s.step(4);
    World& world = Engine::current().world();
    Node::Ptr stand = NodePaths::resolve(world, "HeroStands/HeroStandEnemy");
    Node::Ptr own = NodePaths::resolve(world, "HeroStands/HeroStand");
    ASSERT_TRUE(stand && own);
    EXPECT_EQ(own->sprite, "cell") << "the player's hero stands on a tile";
    // visual decides whether the stand is drawn at all, which is why the end of this test looks at
    // it and not at the sprite.
    EXPECT_EQ(stand->visual, Visual::None) << "no enemy hero, no tile";
    EXPECT_NE(stand->sprite, "cell");
    auto* gc = GameController::Intance;
    ASSERT_TRUE(gc);
    // Creates the enemy hero directly, so no PVP match has to be set up. The stand is looked at
    // only after a frame has run.
    gc->OnCreateHeroEnemy();  // a PVP opponent's hero
    s.frames(1);
    ASSERT_TRUE(alive(gc->heroEnemy));
    EXPECT_EQ(stand->sprite, "cell");
    EXPECT_EQ(stand->visual, Visual::Sprite);
    gc->heroEnemy->node()->destroy();
    // The stand has to follow the hero's removal by itself; nothing here resets it.
    s.frames(2);
    EXPECT_EQ(stand->visual, Visual::None);
}

// Works in canvas units, not window pixels. Both rectangles are on the same scale, so
// Rect::overlaps serves here too, and touching edges still count as clear.
bool overlaps(const Node& a, const Node& b) {
    Rect ra{a.canvasCenter().x - a.canvasSize().x / 2, a.canvasCenter().y - a.canvasSize().y / 2,
            a.canvasCenter().x + a.canvasSize().x / 2, a.canvasCenter().y + a.canvasSize().y / 2};
    Rect rb{b.canvasCenter().x - b.canvasSize().x / 2, b.canvasCenter().y - b.canvasSize().y / 2,
            b.canvasCenter().x + b.canvasSize().x / 2, b.canvasCenter().y + b.canvasSize().y / 2};
    return ra.overlaps(rb);
}

// Walks up the parents starting from n itself, so a node is within itself. A null n gives false.
bool within(const Node* n, const Node* ancestor) {
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

TEST(LayoutScenario, TheSeasonCountdownCoversNothingOnTheHomeScreen) {
    Session s({.noInternetGate = true});
    json save = laterStage(14, "5000", strongBoard());
    save["isPvPTurnedOn"] = 1;
    s.prefs(save);
    s.step(4);
    World& world = Engine::current().world();
    Node::Ptr countdown = NodePaths::registered("HomeState/textTimeEndEventHome");
    ASSERT_TRUE(countdown && countdown->activeInHierarchy());
    EXPECT_NE(countdown->text.find(" DAY "), std::string::npos) << countdown->text;
    // It and everything drawn as part of it lie on the canvas and within its own pill.
    const Vec2 cc = countdown->canvasCenter(), ch = countdown->canvasSize() * 0.5f;
    EXPECT_GE(cc.x - ch.x, 0.f);
    EXPECT_LE(cc.x + ch.x, 1080.f);
    for (Node* n : uiDrawOrder(world)) {
        if (!within(n, countdown.get()) || n == countdown.get()) continue;
        const Vec2 nc = n->canvasCenter(), nh = n->canvasSize() * 0.5f;
        // Allows one canvas unit on each side, so rounding in the layout doesn't fail the test.
        EXPECT_TRUE(nc.x - nh.x >= cc.x - ch.x - 1 && nc.x + nh.x <= cc.x + ch.x + 1 &&
                    nc.y - nh.y >= cc.y - ch.y - 1 && nc.y + nh.y <= cc.y + ch.y + 1)
            << describe(*n) << " sticks out of the countdown";
    }
    // Nothing else of the interface that is drawn lies under it.
    for (Node* n : uiDrawOrder(world)) {
        // The countdown's own parts lie on it by design, and nodes that draw nothing can't be
        // covered. Its parents are not exempt: one that draws something has to be a full backdrop
        // to be skipped.
        if (within(n, countdown.get()) || n->visual == Visual::None) continue;
        if (n->canvasSize().x >= 1080 && n->canvasSize().y >= 1920) continue;  // backdrops
        EXPECT_FALSE(overlaps(*countdown, *n)) << describe(*n) << " is under the countdown";
    }
    // Nor the enemy's board: each enemy cell, up to the head of a tall figure standing on it.
    Vec2 c = countdown->canvasCenter(), half = countdown->canvasSize() * 0.5f;
    Rect mine{c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y};
    for (const auto& box : TableControl::Intance->listBoxEnmey) {
        Vec3 p = box->node()->worldPosition();
        // Starts inside out, so the first projected point replaces all four sides and later ones
        // can only widen the area.
        Rect area{1e9f, 1e9f, -1e9f, -1e9f};
        // Two points on the ground at z - 0.7 and two 2.4 up at z + 0.7, each pair 1.3 apart. The
        // box around their projections covers the cell and the figure on it.
        for (Vec3 q : {p + Vec3{-0.65f, 0, -0.7f}, p + Vec3{0.65f, 0, -0.7f},
                       p + Vec3{-0.65f, 2.4f, 0.7f}, p + Vec3{0.65f, 2.4f, 0.7f}}) {
            auto sp = mainCamera().worldToScreen(q);
            ASSERT_TRUE(sp);
            area = {std::min(area.x0, sp->x), std::min(area.y0, sp->y), std::max(area.x1, sp->x),
                    std::max(area.y1, sp->y)};
        }
        // Both rectangles are in canvas units, so no viewport is needed here.
        EXPECT_FALSE(mine.overlaps(area)) << box->node()->name << " is under the countdown";
    }
}

// At stage 10 the PVP lesson dims the home screen but for the PVP button. The season
// countdown hangs right under that button: it is lit whole with it, and neither the dim nor the
// highlight's frame crosses it; the frame stays on the canvas.
TEST(LayoutScenario, ThePvpLessonLightsTheButtonAndItsCountdownWhole) {
    Session s({.noInternetGate = true});
    // Levels count from 0, so level 9 is the stage the player knows as 10.
    json save = laterStage(9, "5000");
    save["isPvPTurnedOn"] = 1;
    s.prefs(save);
    s.step(4);
    Node::Ptr mask = NodePaths::registered("GameController/listMask[0]");
    ASSERT_TRUE(mask && mask->activeInHierarchy()) << "the lesson's first step shows";
    int parts = 0;
    for (const char* path : {"HomeState/textTimeEndEventHome", "HomeState/ButtonPvp"}) {
        Node::Ptr lit = NodePaths::registered(path);
        ASSERT_TRUE(lit && lit->activeInHierarchy()) << path;
        for (Node* n : uiDrawOrder(Engine::current().world())) {
            // Takes the mask itself and all that hangs below it, but only what is drawn: an
            // invisible container over the button dims nothing.
            if (!within(n, mask.get()) || n->visual == Visual::None) continue;
            ++parts;
            EXPECT_FALSE(overlaps(*lit, *n)) << describe(*n) << " lies over " << path;
        }
    }
    EXPECT_GT(parts, 0) << "the lesson draws its dim and frame";
    for (const auto& part : mask->children()) {
        // rfind with position 0 asks whether the name begins with "Frame". The mask's other
        // children are not held to the canvas by this check.
        if (part->name.rfind("Frame", 0) != 0) continue;
        const Vec2 c = part->canvasCenter(), h = part->canvasSize() * 0.5f;
        EXPECT_TRUE(c.x - h.x >= 0 && c.x + h.x <= 1080 && c.y - h.y >= 0 && c.y + h.y <= 1920)
            << part->name << " leaves the canvas";
    }
}

/// The display name the data gives each unit id.
std::map<std::string, std::string> dataNames() {
    // Callers index the map with [], which adds an empty name for an unknown id, so a missing unit
    // has to be caught by checking for an empty string.
    std::map<std::string, std::string> names;
    for (const auto& u : LoadUnitCatalogue().units) names[u.id] = u.name;
    return names;
}

// Gives the text on the k-th card, counting from 0. When the list, the card or its label is
// missing it returns a message, so the failed comparison says which card was absent.
std::string cardName(size_t k) {
    Node::Ptr content = NodePaths::registered("CharacterInfo/Content");
    Node::Ptr card = content ? content->child(k) : nullptr;
    Node::Ptr name = card ? card->find("TextName") : nullptr;
    return name ? name->text : "(no card " + std::to_string(k) + ")";
}

TEST(LayoutScenario, EveryUnitLevelIsListedByItsNameFromTheData) {
    auto names = dataNames();
    Session s({.noInternetGate = true});
    s.prefs(laterStage(14, "5000"));
    s.step(4);
    s.tap("UIController/ButtonCharInfo");
    s.step(1);
    ASSERT_TRUE(s.shown("UIController/PopupInfo"));
    // The popup opens on the range units; the melee tab lists the others.
    for (bool melee : {false, true}) {
        if (melee) {
            s.tap("PopupInfo/TabMelee");
            s.step(1);
        }
        // The ids sit in one list, melee first, and both limits are last indexes, not counts.
        // Range units therefore start at maxMelee + 1, and that one is card 0 of its tab.
        const int first = melee ? 0 : StaticData::maxMelee + 1;
        const int last = melee ? StaticData::maxMelee : StaticData::maxRange;
        for (int i = first; i <= last; ++i) {
            const std::string& id = StaticData::List_ID[static_cast<size_t>(i)];
            SCOPED_TRACE(id);
            ASSERT_FALSE(names[id].empty()) << "the data names every unit level";
            EXPECT_NE(names[id], id);
            EXPECT_EQ(cardName(static_cast<size_t>(i - first)), names[id]);
        }
        // The card right after the last unit. It also shows that the tab lists no unit beyond its
        // own range.
        EXPECT_EQ(cardName(static_cast<size_t>(last - first + 1)), "Coming soon");
    }
}

TEST(LayoutScenario, TheNewUnitPopupNamesTheUnitFromTheData) {
    auto names = dataNames();
    Session s({.noInternetGate = true});
    json save = laterStage(14, "5000", boardText({{2, "m1"}, {12, "m1"}}));
    save["CharUnlock"] = "m1s1";
    s.prefs(save);
    s.step(4);
    // Dropping one m1 on the other merges them into an m2, the unit the popup has to name.
    s.drag(2, 12);
    s.step(1);
    ASSERT_TRUE(s.shown("UIController/PopupNewChar"));
    EXPECT_EQ(s.text("UIController/PopupNewChar/Card/TextName"), names["m2"]);
    // Pins the name itself: if the data had no m2, the map would give an empty string and an empty
    // label would pass the line above.
    EXPECT_EQ(names["m2"], "Sprout");
}

}  // namespace
}  // namespace ma::scenario
