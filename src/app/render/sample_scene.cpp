/*
 * Builds a fixed demonstration scene out of nodes and then moves it in time. buildSampleScene
 * spawns the scenery, boards, units, projectiles, effects and dragon, and adds the interface if
 * the options ask for it. sampleCellPosition is the one source of board layout, so cells, units,
 * effects and projectile flights stay lined up. Nothing is random: levels, health and poses come
 * from the loop index, so equal options give the same scene. The node handles kept in SampleScene
 * are what stepSampleScene later works on, and it takes its clock from the same World.
 */
#include "app/render/sample_scene.h"

#include <cmath>
#include <string>

#include "engine/animator.h"
#include "engine/particle_effect.h"

namespace ma::render {

// Sits at x = 0 without yaw, on the boards' line of symmetry, and at negative z, which puts the
// player's side nearer than the enemy's.
Camera sampleCamera() {
    Camera c;
    c.position = {0, 13.5f, -12.5f};
    c.rotation = {44, 0, 0};
    c.fieldOfView = 52;
    return c;
}

// Row 0 is the front row, 1.3 from the middle line, and later rows lie further back. The enemy
// side negates both x and z, a half turn of the board: index 7 (row 1, column 2) gives (0, 0,
// -2.85) for the player and (0, 0, 2.85) for the enemy. The index is not checked; 15 and up
// continue into rows behind the board.
Vec3 sampleCellPosition(int index, bool enemy) {
    int row = index / 5, col = index % 5;
    if (!enemy)
        return {-2.62f + static_cast<float>(col) * 1.31f, 0,
                -1.3f - static_cast<float>(row) * 1.55f};
    return {2.62f - static_cast<float>(col) * 1.31f, 0, 1.3f + static_cast<float>(row) * 1.55f};
}

namespace {

Node::Ptr makeCell(World& world, const Node::Ptr& parent, Vec3 pos, bool highlight) {
    auto cell = parent->addChild(Node::create("Box"));
    cell->position = pos;
    cell->sprite = "cell";
    cell->visual = Visual::Sprite;
    cell->size = {1.2f, 1.4f};
    auto hl = cell->addChild(Node::create("Highlight"));
    hl->sprite = "cell_highlight";
    hl->setActive(highlight);
    (void)world;
    return cell;
}

// The child names matter: buildSampleScene finds "SprHP" and "Outline" by name to switch them on
// or off, so renaming one here means changing it there.
Node::Ptr makeUnit(const Node::Ptr& parent, const std::string& id, Vec3 pos, bool enemy, float hp,
                   const std::string& state) {
    auto u = parent->addChild(Node::create(id));
    u->position = pos;
    // rfind with position 0 matches only at the start, so this is a prefix test: "hero:1" stays as
    // it is, while "m3" becomes "unit:m3".
    u->sprite = (id.rfind("hero", 0) == 0 ? "" : "unit:") + id;
    u->visual = Visual::Sprite;
    u->rotation.y = enemy ? 180.f : 0.f;
    auto anim = u->addBehaviour<Animator>();
    anim->clips["attack"] = AnimationClip{0.8f, true, {}};
    // A state other than these three, such as "idle", sets no flag at all.
    if (state == "attack") anim->SetBool("IsAttack", true);
    if (state == "move") anim->SetBool("IsMove", true);
    if (state == "death") anim->SetBool("IsDeath", true);
    auto bar = u->addChild(Node::create("SprHP"));
    bar->visual = Visual::Rect;
    bar->color = Color::hex(0x1a1026);
    auto fill = bar->addChild(Node::create("SprProgressHP"));
    fill->visual = Visual::Rect;
    // Health is a fraction, shown by narrowing the fill along x: 0.52 leaves 52% of its width.
    fill->scale.x = hp;
    if (enemy) fill->color = Color::hex(0xf04848);
    auto outline = u->addChild(Node::create("Outline"));
    outline->setActive(false);
    auto fx = u->addChild(Node::create("Blood"));
    fx->addBehaviour<ParticleEffect>()->kind = "blood";
    return u;
}

Node::Ptr uiPanel(const Node::Ptr& parent, const std::string& name, Vec2 size, Vec2 pos, Color c,
                  float radius = 28) {
    auto n = parent->addChild(Node::createUi(name, size, pos));
    // A radius of zero or less asks for square corners.
    n->visual = radius > 0 ? Visual::RoundRect : Visual::Rect;
    n->cornerRadius = radius;
    n->color = c;
    return n;
}

Node::Ptr uiText(const Node::Ptr& parent, const std::string& name, const std::string& text,
                 Vec2 size, Vec2 pos, float fontSize, Color c = Color::white(),
                 TextAlign align = TextAlign::Center) {
    auto n = parent->addChild(Node::createUi(name, size, pos));
    n->setText(text);
    n->fontSize = fontSize;
    n->textColor = c;
    n->textAlign = align;
    return n;
}

Node::Ptr uiIcon(const Node::Ptr& parent, const std::string& sprite, Vec2 size, Vec2 pos) {
    auto n = parent->addChild(Node::createUi(sprite, size, pos));
    n->visual = Visual::Sprite;
    n->sprite = sprite;
    return n;
}

// Negative y is towards the top: the top bar sits at -880 and the bottom group at 780.
void buildInterface(SampleScene& s, World& world) {
    auto canvas = world.spawn(Node::createUi("MainCanvas", {1080, 1920}));
    s.canvas = canvas;
    // Top bar: stage, coins, gems, settings.
    auto top = uiPanel(canvas, "TopBar", {1040, 120}, {0, -880}, Color::hex(0x2a2350, 0.85f), 36);
    auto coin = uiPanel(top, "CoinBox", {300, 76}, {-330, 0}, Color::hex(0x17122e, 0.9f), 38);
    uiIcon(coin, "icon:coin", {70, 70}, {-118, 0});
    uiText(coin, "TextCoin", "12.5K", {190, 60}, {22, 0}, 46);
    auto gem = uiPanel(top, "GemBox", {240, 76}, {-40, 0}, Color::hex(0x17122e, 0.9f), 38);
    uiIcon(gem, "icon:gem", {66, 66}, {-88, 0});
    uiText(gem, "TextGem", "320", {140, 60}, {16, 0}, 46);
    uiText(top, "TextStage", "STAGE 12", {260, 70}, {230, 0}, 48, Color::hex(0xffe27a));
    auto settings = uiPanel(top, "ButtonSetting", {90, 90}, {440, 0}, Color::hex(0x5a63a8), 24);
    settings->raycastTarget = true;
    uiIcon(settings, "icon:settings", {62, 62}, {0, -3});
    // Health bars.
    auto bars = canvas->addChild(Node::createUi("HPBars", {1000, 60}, {0, -770}));
    auto enemyBack =
        uiPanel(bars, "EnemyHPBack", {440, 40}, {-250, 0}, Color::hex(0x1a1026, 0.9f), 20);
    auto enemyFill = uiPanel(enemyBack, "ImgEnemyHP", {420, 26}, {0, 0}, Color::hex(0xf04848), 13);
    // Here health goes into the fill fraction and the panel keeps its full size, unlike the units'
    // bars, which are scaled.
    enemyFill->fill = 0.62f;
    auto yourBack =
        uiPanel(bars, "YourHPBack", {440, 40}, {250, 0}, Color::hex(0x1a1026, 0.9f), 20);
    auto yourFill = uiPanel(yourBack, "ImgYourHP", {420, 26}, {0, 0}, Color::hex(0x4ee44e), 13);
    yourFill->fill = 0.85f;
    // Bottom: buy buttons and Fight.
    auto bottom = canvas->addChild(Node::createUi("Bottom", {1080, 300}, {0, 780}));
    auto buyRange = uiPanel(bottom, "ButtonBuy0", {300, 170}, {-360, 0}, Color::hex(0x3a8dde), 34);
    buyRange->raycastTarget = true;
    uiIcon(buyRange, "unit:s1", {110, 110}, {-80, -12});
    uiText(buyRange, "Label", "RANGE", {150, 50}, {50, -36}, 34);
    auto pr = uiPanel(buyRange, "Price", {160, 56}, {50, 30}, Color::hex(0x17122e, 0.6f), 28);
    uiIcon(pr, "icon:coin", {40, 40}, {-55, 0});
    uiText(pr, "Text", "160", {100, 46}, {14, 0}, 36);
    auto buyMelee = uiPanel(bottom, "ButtonBuy1", {300, 170}, {360, 0}, Color::hex(0xe0703a), 34);
    buyMelee->raycastTarget = true;
    uiIcon(buyMelee, "unit:m1", {110, 110}, {-80, -12});
    uiText(buyMelee, "Label", "MELEE", {150, 50}, {50, -36}, 34);
    auto pm = uiPanel(buyMelee, "Price", {160, 56}, {50, 30}, Color::hex(0x17122e, 0.6f), 28);
    uiIcon(pm, "icon:coin", {40, 40}, {-55, 0});
    uiText(pm, "Text", "183", {100, 46}, {14, 0}, 36);
    auto fight = uiPanel(bottom, "ButtonStart", {360, 190}, {0, -10}, Color::hex(0x45c545), 44);
    fight->raycastTarget = true;
    uiText(fight, "Text", "FIGHT!", {320, 110}, {0, -6}, 76);
    // A child of the canvas rather than of the bottom group, so its position is given in the
    // canvas's own coordinates.
    auto hand = uiIcon(canvas, "icon:hand", {150, 150}, {90, 700});
    hand->rotation.z = 20;
}

}  // namespace

SampleScene buildSampleScene(World& world, const SampleOptions& o) {
    SampleScene s;
    auto map = world.spawn(Node::create("MapPVE"));
    map->sprite = "scenery:" + std::to_string(o.sceneryBlock);
    auto board = world.spawn(Node::create("Table"));
    auto playerBase = board->addChild(Node::create("Base0"));
    auto enemyBase = board->addChild(Node::create("Base1"));
    for (int i = 0; i < 15; ++i) {
        // Cell 7, the middle of the player's board, is highlighted only outside a fight.
        s.playerCells.push_back(
            makeCell(world, playerBase, sampleCellPosition(i, false), i == 7 && !o.fighting));
        s.enemyCells.push_back(makeCell(world, enemyBase, sampleCellPosition(i, true), false));
    }
    auto units = world.spawn(Node::create("Units"));
    // Each side has 15 cells, hence the cap. Zero or less adds no rank and file, but the hero is
    // still made.
    int n = std::min(o.unitsPerSide, 15);
    for (int i = 0; i < n; ++i) {
        // Levels stay within 1 to 11 and step by two before wrapping: i = 0 to 6 gives 1, 3, 5, 7,
        // 9, 11, 2.
        int level = 1 + (i * 2) % 11;
        bool range = i % 2 == 1;
        std::string id = std::string(range ? "s" : "m") + std::to_string(level);
        // In a fight every fourth unit from i = 0 moves and the rest attack, so both poses appear
        // even with few units.
        std::string state =
            o.fighting ? (range ? "attack" : (i % 4 == 0 ? "move" : "attack")) : "idle";
        auto u = makeUnit(units, id, sampleCellPosition(i, false), false,
                          1.f - 0.12f * static_cast<float>(i % 5), state);
        u->find("SprHP")->setActive(o.fighting);
        // Level 3 comes up at i = 1 ("s3") and i = 12 ("m3"), so an outline needs at least two
        // units a side.
        if (!o.fighting && level == 3) u->find("Outline")->setActive(true);
        // Player and enemy units alternate in this list; the boss, if there is one, and then the
        // hero follow them.
        s.units.push_back(u);
        // Another stride than the player's, so facing units differ: i = 0 to 3 gives "s2", "m5",
        // "m8", "s11".
        int el = 1 + (i * 3 + 1) % 11;
        std::string eid = std::string(i % 3 == 0 ? "s" : "m") + std::to_string(el);
        auto e = makeUnit(units, eid, sampleCellPosition(i, true), true,
                          0.4f + 0.1f * static_cast<float>(i % 6), o.fighting ? "attack" : "idle");
        e->find("SprHP")->setActive(o.fighting);
        s.units.push_back(e);
    }
    if (n > 7) {  // the boss stands at the back of the enemy side
        // Cell 12 is the middle of the back row (z = 4.4); the offset puts the boss behind it at z
        // = 5.6.
        auto b = makeUnit(units, "b15", sampleCellPosition(12, true) + Vec3{0, 0, 1.2f}, true, 0.9f,
                          o.fighting ? "attack" : "idle");
        b->scale = {1.5f, 1.5f, 1.5f};
        b->find("SprHP")->setActive(o.fighting);
        s.units.push_back(b);
    }
    auto hero = makeUnit(units, "hero:1", sampleCellPosition(12, false) + Vec3{0, 0, -1.5f}, false,
                         1.f, "idle");
    hero->sprite = "hero:1";
    hero->find("SprHP")->setActive(false);
    s.units.push_back(hero);
    auto shots = world.spawn(Node::create("Projectiles"));
    for (int i = 0; i < o.projectiles; ++i) {
        auto p = shots->addChild(Node::create("Projectile"));
        p->sprite = "projectile";
        p->color = i % 2 ? Color::hex(0x60d0ff) : Color::hex(0xffb040);
        // The same starting point as in stepSampleScene, which overwrites the position on its
        // first call.
        Vec3 from = sampleCellPosition(i % 15, false) + Vec3{0, 0.8f, 0};
        p->position = from;
        s.projectiles.push_back(p);
    }
    if (o.fighting) {
        // The temporary vector lives until the loop ends, so the references into it stay valid.
        for (auto& [kind, pos] :
             std::vector<std::pair<std::string, Vec3>>{{"hit", sampleCellPosition(2, true)},
                                                       {"merge", sampleCellPosition(10, false)},
                                                       {"coin", sampleCellPosition(7, true)}}) {
            auto fx = world.spawn(Node::create("Effect"));
            fx->position = pos;
            auto e = fx->addBehaviour<ParticleEffect>();
            e->kind = kind;
            e->duration = 100000;  // stays on screen for still pictures
            e->playedAt = 0;
            e->playCount = 1;
        }
    }
    auto dragon = world.spawn(Node::create("Dragon"));
    dragon->sprite = "dragon";
    dragon->position = {-1.5f, 3.2f, 3.5f};
    dragon->rotation.y = 90;
    // The canvas handle is assigned only in this call; without the interface it keeps its default
    // value.
    if (o.interface) buildInterface(s, world);
    return s;
}

// Projectiles follow the world's absolute time, animators the dt passed in. World time is not
// advanced here, so the caller has to do that or the projectiles stand still.
void stepSampleScene(SampleScene& s, World& world, float dt) {
    float t = static_cast<float>(world.time());
    for (size_t i = 0; i < s.projectiles.size(); ++i) {
        auto& p = s.projectiles[i];
        // Phase in [0, 1) of an endlessly repeated flight lasting 1 / 0.9 of a time unit. The 0.37
        // per index staggers them: at t = 1, projectile 1 is at 1.27, which wraps to 0.27.
        float ph = std::fmod(t * 0.9f + static_cast<float>(i) * 0.37f, 1.f);
        Vec3 from = sampleCellPosition(static_cast<int>(i) % 15, false) + Vec3{0, 0.8f, 0};
        // Stepping by 7, which shares no factor with 15, gives 15 successive projectiles different
        // targets: 0, 7, 14, 6 and so on.
        Vec3 to = sampleCellPosition(static_cast<int>(i * 7) % 15, true) + Vec3{0, 0.8f, 0};
        // The sine adds an arc that is zero at both ends and 1.5 halfway, so the peak height is
        // 0.8 + 1.5 = 2.3.
        p->position = lerp(from, to, ph) + Vec3{0, std::sin(ph * 3.14159f) * 1.5f, 0};
    }
    for (auto& u : s.units)
        if (auto a = u->getBehaviour<Animator>()) a->advance(dt);
}

}  // namespace ma::render
