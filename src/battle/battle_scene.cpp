/*
 * Builds the battle's node tree in code: scenery, board, hero stands, game controller and a
 * template node for each unit and hero. The helpers make detached nodes, and buildBattleScene
 * wires them into TableControl and GameController through their fields. The order at the end
 * matters: the root enters the world first, then the board, then the controller, which by then has
 * its maps, templates and board pointer. worldRole goes by names used here, such as "Outline" and
 * "cell", so a rename must be made there too.
 */
#include "battle/battle_scene.h"

#include <cmath>

#include "battle/box.h"
#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/projectile.h"
#include "battle/table_control.h"
#include "battle/unit_catalog.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

namespace {

Node::Ptr makeEffect(const std::string& name, const std::string& kind,
                     Color color = Color::white()) {
    auto n = Node::create(name);
    auto fx = n->addBehaviour<ParticleEffect>();
    fx->kind = kind;
    fx->color = color;
    return n;
}

/// The enemy hero's stand shows its tile only while an enemy hero stands there (a PVP
/// opponent's); an ordinary stage has no enemy hero and so no empty tile above the army.
class EnemyHeroStand : public CloneableBehaviour<EnemyHeroStand> {
public:
    // Checks for the hero afresh on every frame, so the tile comes and goes with it and nothing
    // has to notify the stand. No controller counts as no hero.
    void update(float) override {
        const auto* gc = GameController::Intance;
        const bool shown = gc && alive(gc->heroEnemy);
        // Every frame: the picture's name is written only when it changes (a string copy).
        const char* sprite = shown ? "cell" : "";
        if (node()->sprite != sprite) node()->sprite = sprite;
        node()->visual = shown ? Visual::Sprite : Visual::None;
    }
};

Node::Ptr makeCellTemplate() {
    auto cell = Node::create("Cell");
    cell->visual = Visual::Sprite;
    cell->sprite = "cell";
    cell->size = Vec2(1.2f, 1.4f);
    auto hl = cell->addChild(Node::create("Highlight"));
    hl->visual = Visual::Sprite;
    hl->sprite = "cell_highlight";
    hl->size = Vec2(1.2f, 1.4f);
    hl->setActive(false);
    auto spawn = cell->addChild(makeEffect("EffectSpawn", "spawn"));
    auto merge = cell->addChild(makeEffect("EffectMerge", "merge"));
    auto box = cell->addBehaviour<Box>();
    box->highlight = hl;
    box->EffectSpawn = spawn->getBehaviour<ParticleEffect>();
    box->EffectMerge = merge->getBehaviour<ParticleEffect>();
    return cell;
}

Node::Ptr makeProjectileTemplate(const UnitTemplateData& d) {
    auto n = Node::create("Projectile");
    n->visual = Visual::Sprite;
    n->sprite = "projectile";
    n->size = Vec2(0.35f, 0.35f);
    auto p = n->addBehaviour<Projectile>();
    p->speed = d.projectile_speed;
    p->isArrow = d.arrow;
    p->trailStartColor = ParseColor(d.trail_start);
    p->trailEndColor = ParseColor(d.trail_end);
    n->color = p->trailStartColor;
    return n;
}

Node::Ptr makeUnitTemplate(const UnitTemplateData& d, const std::string& sprite, bool hero) {
    auto n = Node::create(d.id);
    n->visual = Visual::Sprite;
    n->sprite = sprite;
    n->size = Vec2(1.1f, 1.1f);
    auto anim = n->addBehaviour<Animator>();
    // Clip lengths stay rounded to 1/64 s: the stages' balance was tuned with these lengths.
    const char* hitEvent = d.type == 0 || d.type == 2 ? "SendDame" : "Shoot";
    // A clip of 0.7 s gives 44.8 steps, rounded to 45 / 64 = 0.703125 s. The lower bound of one
    // step keeps a zero or tiny length from giving an empty clip. The event times d.hit and
    // d.charge are not rounded.
    float clip = std::max(1.f / 64, std::round(d.clip * 64) / 64);
    AnimationClip attack{clip, true, {{d.hit, hitEvent}}};
    if (d.orbcaster) attack.events.push_back({d.charge, "ShowEnergy"});
    anim->clips["attack"] = attack;
    anim->clips["idle"] = AnimationClip{1.f, true, {}};
    anim->clips["move"] = AnimationClip{0.5f, true, {}};
    anim->clips["death"] = AnimationClip{0.75f, false, {}};

    auto outline = n->addChild(Node::create("Outline"));
    outline->visual = Visual::Sprite;
    outline->sprite = "outline";
    outline->size = Vec2(1.3f, 1.3f);
    outline->setActive(false);

    auto bar = n->addChild(Node::create("SprHP"));
    bar->visual = Visual::Rect;
    bar->size = Vec2(1.0f, 0.12f);
    bar->color = Color::hex(0x1C1C1E, 0.85f);
    bar->position = Vec3{0, 2.f, 0};
    // Leans the bar by nearly the camera's pitch of 47.646 degrees, so the viewer sees it almost
    // square on.
    bar->rotation = Vec3{50, 0, 0};
    auto fill = bar->addChild(Node::create("SprProgressHP"));
    fill->visual = Visual::Rect;
    fill->size = Vec2(1.0f, 0.12f);
    fill->color = Color::hex(0x4CD964);
    bar->setActive(false);

    auto shoot = n->addChild(Node::create("ShootPoint"));
    shoot->position = Vec3{0, 0.9f, 0.35f};
    auto hit = n->addChild(makeEffect("Hit", "hit"));
    auto blood = n->addChild(makeEffect("Blood", "blood", Color::hex(0xC0392B)));
    auto death = n->addChild(makeEffect("Death", "death"));

    auto c = n->addBehaviour<Character>();
    // Types 1 and 3 get a shot to fire, and their attack clip carries the "Shoot" event. Types 0
    // and 2 strike through "SendDame" and need no projectile.
    Node::Ptr projectile = d.type == 1 || d.type == 3 ? makeProjectileTemplate(d) : nullptr;
    c->SetTemplate(static_cast<Type>(d.type), d.range, d.speed, d.fire_rate, d.orbcaster,
                   ParseColor(d.trail_start), ParseColor(d.trail_end), projectile, d.radius);
    c->anim = anim;
    c->ListMeshOutLine = {outline};
    c->SprHP = bar;
    c->SprProgressHP = fill;
    c->isHero = hero;
    c->IdStr = d.id;
    c->displayName = d.name.empty() ? d.id : d.name;
    c->MaxHP = d.hp;
    // Guarantees at least two entries: a list with one value becomes {0, 0} and that value is
    // dropped.
    c->percentage = d.percentage.size() >= 2 ? d.percentage : std::vector<float>{0, 0};
    c->deathEffect = death->getBehaviour<ParticleEffect>();
    // Made without a parent, unlike the three effects above, so it is not part of the unit's own
    // tree.
    c->skillParticle = makeEffect("SkillEffect", "skill", Color::hex(0xFFD60A));
    // Element 0 for a projectile hit, element 1 for a melee hit.
    c->SetEffects({hit->getBehaviour<ParticleEffect>(), blood->getBehaviour<ParticleEffect>()},
                  shoot);
    return n;
}

Node::Ptr makeSprite(const std::string& name, const std::string& sprite, Vec3 pos, Vec2 size) {
    auto n = Node::create(name);
    n->visual = Visual::Sprite;
    n->sprite = sprite;
    n->position = pos;
    n->size = size;
    return n;
}

}  // namespace

// The centre of the view meets the ground near the middle of the field: 15 / tan(47.646 degrees)
// is about 13.67, which from z = -14 lands at about z = -0.33. The screen size is that of the 1080
// x 1920 reference canvas.
void placeBattleCamera() {
    auto& cam = ma::mainCamera();
    cam.position = Vec3{0, 15.f, -14.f};
    cam.rotation = Vec3{47.646f, 0, 0};
    cam.fieldOfView = 60;
    cam.screenWidth = 1080;
    cam.screenHeight = 1920;
}

void buildBattleScene(World& world) {
    EnsureUnitStats();
    UnitCatalogue catalogue = LoadUnitCatalogue();
    auto& stats = UnitStatsTable::instance();

    auto root = Node::create("Battle");
    // Units, heroes and shots sit at the origin so their local positions are world positions.
    auto base = root->addChild(Node::create("Base"));
    auto baseProjectile = root->addChild(Node::create("BaseProjectile"));
    auto heroBase = root->addChild(Node::create("HeroBase"));

    // Scenery: one map per block of ten stages, and the PVP variants, off for ordinary stages.
    auto scenery = root->addChild(Node::create("Scenery"));
    // Integer division gives the block: levels 0 to 9 use block 0 and level 23 uses block 2. The
    // maps at -0.06, this arena at -0.05, MapPVE at -0.04 and the board at -0.02 are set at
    // different heights so that they do not share a plane.
    auto battlearena = scenery->addChild(
        makeSprite("battlearena", "scenery:" + std::to_string(StaticData::level / 10),
                   {0, -0.05f, 0}, {14, 24}));
    auto mapPve = scenery->addChild(makeSprite("MapPVE", "map_pve", {0, -0.04f, 0}, {12, 20}));
    auto arenaPvp =
        scenery->addChild(makeSprite("battlearenaPVP", "scenery:pvp", {0, -0.05f, 0}, {14, 24}));
    auto mapPvpInfo =
        scenery->addChild(makeSprite("MapPVPInfor", "map_pvp", {0, -0.04f, 0}, {12, 20}));
    arenaPvp->setActive(false);
    mapPvpInfo->setActive(false);
    std::vector<Node::Ptr> maps;
    auto mapsNode = scenery->addChild(Node::create("Maps"));
    for (int i = 0; i < 6; ++i) {
        auto m = mapsNode->addChild(makeSprite(
            "Map" + std::to_string(i), "scenery:" + std::to_string(i), {0, -0.06f, 0}, {14, 24}));
        // Switches on the current block's map alone; there are six, so a level of 60 or more
        // matches none.
        m->setActive(i == StaticData::level / 10);
        maps.push_back(m);
    }

    // The board.
    auto boardNode = Node::create("TableControl");
    auto bases0 = boardNode->addChild(Node::create("BasePlayer"));
    auto bases1 = boardNode->addChild(Node::create("BaseEnemy"));
    auto sprBox =
        boardNode->addChild(makeSprite("SprBox", "board", {0, -0.02f, -4.45f}, {7.2f, 5.2f}));
    auto table = boardNode->addBehaviour<TableControl>();
    table->Bases = {bases0, bases1};
    table->cellTemplate = makeCellTemplate();
    table->SprBox = sprBox;
    table->battlearena = battlearena;
    table->battlearenaPVP = arenaPvp;
    table->MapPVE = mapPve;
    table->MapPVPInfor = mapPvpInfo;

    // Hero stands behind each army.
    auto stands = root->addChild(Node::create("HeroStands"));
    std::vector<std::shared_ptr<Box>> heroStands;
    // The player's stand comes first, so listBoxHero holds the player at 0 and the enemy at 1, the
    // same order as the board's Bases.
    for (auto [name, z] : {std::pair{"HeroStand", -8.1f}, std::pair{"HeroStandEnemy", 8.1f}}) {
        auto s = makeCellTemplate();
        s->name = name;
        s->position = Vec3{0, 0, z};
        s->getBehaviour<Box>()->colliderEnabled = false;
        // The enemy stand starts blank, so no tile shows before EnemyHeroStand's first update.
        if (z > 0) {
            s->sprite = "";
            s->visual = Visual::None;
            s->addBehaviour<EnemyHeroStand>();
        }
        stands->addChild(s);
        heroStands.push_back(s->getBehaviour<Box>());
    }

    auto gcNode = Node::create("GameController");
    auto gc = gcNode->addBehaviour<GameController>();
    gc->Base = base;
    gc->baseProjectile = baseProjectile;
    gc->heroBase = heroBase;
    gc->listBoxHero = heroStands;
    gc->SetListMap(maps);
    // If the file cannot be read, textJSON stays as it was and the scene is still built.
    if (auto text = ReadTextFile(BuiltinDataPath("levels.json"))) gc->jsonReader.textJSON = *text;

    // One template per unit id, in List_ID order.
    for (size_t i = 0; i < StaticData::List_ID.size(); ++i) {
        const std::string& id = StaticData::List_ID[i];
        const UnitTemplateData* d = nullptr;
        // The search does not stop at a match, so the last of several entries with one id wins.
        for (const auto& u : catalogue.units)
            if (u.id == id) d = &u;
        // Declared out here because `d` may point at it until the template is made.
        UnitTemplateData fallback;
        fallback.id = id;
        if (!d) {
            log::warning("Unit templates: no template data for \"" + id +
                         "\"; a plain one stands in.");
            d = &fallback;
        } else if (d->name.empty()) {
            log::warning("Unit templates: \"" + id + "\" has no display name; its id is shown.");
        }
        auto tmpl = makeUnitTemplate(*d, "unit:" + id, false);
        const UnitStats& s = stats.at(i);
        auto c = tmpl->getBehaviour<Character>();
        // A positive MaxHP in the stats table marks a usable row, which is handed to the character
        // over the catalogue's values; otherwise those stay.
        if (s.MaxHP > 0) c->GetData(s.MaxHP, s.Dame, s.FireRate, s.IdStr.empty() ? id : s.IdStr);
        // Done for every id, even one without data, so ListMonster[i] keeps matching List_ID[i]
        // and stats.at(i); skipping one would shift all later units.
        gc->ListMonster.push_back(tmpl);
    }
    // A hero's position in the catalogue is the number in its sprite name, so reordering the
    // catalogue changes which picture each hero gets.
    for (size_t i = 0; i < catalogue.heroes.size(); ++i)
        gc->listHero.push_back(
            makeUnitTemplate(catalogue.heroes[i], "hero:" + std::to_string(i), true));

    world.spawn(root);
    // The board builds its grids when it joins the world, before the controller starts.
    root->addChild(boardNode);
    // Set before the controller joins the world, so the board is there when it starts. This is a
    // plain pointer: the board's node keeps the table alive.
    gc->tableControl = table.get();
    root->addChild(gcNode);
    placeBattleCamera();
}

}  // namespace ma
