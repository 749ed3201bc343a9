/*
 * Checks that units and shots made from templates are full, independent copies. The first test
 * clones each monster and hero template and compares node tree, behaviours and unit values, then
 * makes sure that the copy's handles lead to its own nodes. The second lets each shooting unit of
 * the catalogue fire once and compares the new shot with the catalogue entry, the shooter and its
 * target. Both take their templates from the battle that Start sets up.
 */
#include <functional>
#include <typeinfo>

#include "battle_fixture.h"
#include "support/node_compare.h"

namespace ma::test {
namespace {

using Templates = BattleTest;

// What a unit reads from its template, as rows: the copy must carry each over.
struct UnitField {
    // Printed when the row fails, since the comparison itself can only say true or false.
    const char* name;
    std::function<bool(const Character&, const Character&)> same;
};

// A value added to Character that a copy must keep needs a row here, or its loss goes unnoticed.
// Values without a public member are compared through their getters.
const std::vector<UnitField> kUnitFields = {
    {"IdStr", [](const Character& a, const Character& b) { return a.IdStr == b.IdStr; }},
    {"displayName",
     [](const Character& a, const Character& b) { return a.displayName == b.displayName; }},
    {"MaxHP", [](const Character& a, const Character& b) { return a.MaxHP == b.MaxHP; }},
    {"Dame", [](const Character& a, const Character& b) { return a.Dame == b.Dame; }},
    {"type", [](const Character& a, const Character& b) { return a.type == b.type; }},
    {"FireRate",
     [](const Character& a, const Character& b) { return a.GetFireRate() == b.GetFireRate(); }},
    {"range",
     [](const Character& a, const Character& b) { return a.GetCurRange() == b.GetCurRange(); }},
    {"speed", [](const Character& a, const Character& b) { return a.GetSpeed() == b.GetSpeed(); }},
    {"bodyRadius",
     [](const Character& a, const Character& b) { return a.bodyRadius == b.bodyRadius; }},
    {"isOrbcaster",
     [](const Character& a, const Character& b) { return a.isOrbcaster == b.isOrbcaster; }},
    {"isHero", [](const Character& a, const Character& b) { return a.isHero == b.isHero; }},
    {"trail colour", [](const Character& a,
                        const Character& b) { return a.TrailStartColor() == b.TrailStartColor(); }},
    {"percentage",
     [](const Character& a, const Character& b) { return a.percentage == b.percentage; }},
    {"skillParticle",
     [](const Character& a, const Character& b) { return a.skillParticle == b.skillParticle; }},
};

// Monsters and heroes go through the same checks, and the assertion on the joined list keeps the
// test from passing with nothing to clone.
TEST_F(Templates, AUnitsCopyMatchesItsTemplateAndPointsIntoItself) {
    Start();
    std::vector<Node::Ptr> templates = gc->ListMonster;
    templates.insert(templates.end(), gc->listHero.begin(), gc->listHero.end());
    ASSERT_FALSE(templates.empty());
    for (const auto& tmpl : templates) {
        SCOPED_TRACE(tmpl->name);
        auto copy = tmpl->clone();
        testing_support::expectSameTree(*tmpl, *copy, tmpl->name);
        ASSERT_EQ(copy->behaviours().size(), tmpl->behaviours().size());
        // typeid of the pointed-to object gives its dynamic type, so a behaviour copied as its
        // base class is caught, as is a changed order.
        for (size_t i = 0; i < tmpl->behaviours().size(); ++i)
            EXPECT_EQ(typeid(*copy->behaviours()[i]), typeid(*tmpl->behaviours()[i]));
        auto t = tmpl->getBehaviour<Character>();
        auto c = copy->getBehaviour<Character>();
        ASSERT_NE(c, nullptr);
        for (const UnitField& f : kUnitFields) EXPECT_TRUE(f.same(*t, *c)) << f.name;
        // Its parts are the copy's own, not the template's.
        EXPECT_EQ(c->anim, copy->getBehaviour<Animator>());
        // Handles are compared by identity with what the copy's own tree holds under that path. A
        // handle merely carried over would still name the template's node, and all units of the
        // kind would share one health bar.
        EXPECT_EQ(c->SprHP, copy->find("SprHP"));
        EXPECT_EQ(c->SprProgressHP, copy->find("SprHP/SprProgressHP"));
        ASSERT_EQ(c->ListMeshOutLine.size(), 1u);
        EXPECT_EQ(c->ListMeshOutLine[0], copy->find("Outline"));
        EXPECT_EQ(c->deathEffect, copy->find("Death")->getBehaviour<ParticleEffect>());
        EXPECT_EQ(t->SprHP, tmpl->find("SprHP")) << "the template keeps its own parts";
    }
}

// Each shooter is placed, fires once at a single enemy and is removed again, so that the next one
// finds the same two cells empty.
TEST_F(Templates, EveryShotIsACopyOfItsShootersTemplate) {
    Start();
    // Leaves the enemy placed in cell 12 as the one possible target.
    ClearEnemies();
    const UnitCatalogue catalogue = LoadUnitCatalogue();
    int shooters = 0;
    for (const UnitTemplateData& d : catalogue.units) {
        // Units of types 1 and 3 are the ones that shoot; the others are passed over.
        if (d.type != 1 && d.type != 3) continue;
        // The index in List_ID is also the index of the template in ListMonster. An id that is not
        // in the list gets the list's size, and an index without a template is skipped below.
        const int id = static_cast<int>(
            std::find(StaticData::List_ID.begin(), StaticData::List_ID.end(), d.id) -
            StaticData::List_ID.begin());
        if (id >= static_cast<int>(gc->ListMonster.size())) continue;
        SCOPED_TRACE(d.id);
        ++shooters;
        gc->GenChar(id, 2);
        gc->GenEnemy(0, 12);
        auto shooter = UnitOn(2);
        ASSERT_NE(shooter, nullptr);
        // Shoot works on the target chosen here, which the shot's targetChar is compared with
        // later.
        shooter->CheckTarget();
        // Counted anew for each shooter, so shots left over from earlier ones do not matter; the
        // new shot is the last child.
        const size_t before = gc->baseProjectile->childCount();
        shooter->Shoot();
        ASSERT_EQ(gc->baseProjectile->childCount(), before + 1);
        const auto& n = gc->baseProjectile->children().back();
        auto shot = n->getBehaviour<Projectile>();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(n->name, "Projectile");
        EXPECT_EQ(n->sprite, "projectile");
        EXPECT_EQ(n->visual, Visual::Sprite);
        EXPECT_EQ(n->behaviours().size(), 1u);
        EXPECT_EQ(shot->speed, d.projectile_speed);
        EXPECT_EQ(shot->isArrow, d.arrow);
        EXPECT_TRUE(shot->canFly);
        EXPECT_EQ(shot->targetChar, shooter->Target);
        EXPECT_EQ(shot->CharBase, shooter);
        EXPECT_EQ(shot->dame, shooter->Dame);
        EXPECT_EQ(n->color, shooter->TrailStartColor());
        // The cells must let go of their units before the lists are emptied, or the next pair
        // would find them taken. The braces hold copies of both handles, so the units last through
        // the loop.
        for (auto& u : {shooter, UnitOn(12, true)}) {
            u->BoxTarget->CharTarget = nullptr;
            u->node()->destroy();
        }
        gc->listChar.clear();
        gc->listEnemy.clear();
        Step();
    }
    // Without this the test would pass on a catalogue in which no unit shoots.
    EXPECT_GT(shooters, 0);
}

}  // namespace
}  // namespace ma::test
