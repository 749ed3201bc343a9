/*
 * Renders sample battles and labelled grids of sprites to PNG files and returns the paths that
 * were written. Each picture gets an Engine of its own, so nothing spawned for one shows up in the
 * next, while one sample camera serves them all. A world is first filled, either by the sample
 * scene or by the grid builder, then handed to the screenshot step. That step adds the path to the
 * shared result list only on success, so the list can be shorter than the set of pictures
 * attempted.
 */
#include "app/render/gallery.h"

#include <filesystem>

#include "app/render/art_files.h"
#include "app/render/sample_scene.h"
#include "app/render/screenshot.h"
#include "app/render/unit_art.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma::render {

namespace {

// Callers here ignore the result and go on to the next picture: a failure shows only in the log
// and as a path absent from `out`.
bool shoot(World& world, const Camera& cam, const std::string& file,
           std::vector<std::string>& out) {
    int w = 0, h = 0;
    std::string err;
    if (!renderScreenshot(world, cam, file, w, h, err)) {
        log::error("Gallery picture " + file + " failed: " + err);
        return false;
    }
    out.push_back(file);
    return true;
}

// Lays the names out row by row. `columns` must be above zero, since it divides both the width and
// the index.
void sheet(World& world, const std::vector<std::string>& names, const std::string& title,
           int columns) {
    auto canvas = world.spawn(Node::createUi("Sheet", {1080, 1920}));
    auto bg = canvas->addChild(Node::createUi("Back", {1080, 1920}));
    bg->visual = Visual::Rect;
    bg->color = Color::hex(0x2c2550);
    auto head = canvas->addChild(Node::createUi("Title", {1000, 100}, {0, -880}));
    head->setText(title);
    head->fontSize = 60;
    float cell = 1000.f / static_cast<float>(columns);
    for (size_t i = 0; i < names.size(); ++i) {
        // Positions are cell centres measured from the canvas centre. With 4 columns a cell is 250
        // wide, so index 5 is column 1, row 1: x = -500 + 250 * 1.5 = -125 and y = -760 + 312.5 +
        // 125 = -322.5.
        float x = -500 + cell * (static_cast<float>(i % columns) + 0.5f);
        float y = -760 + cell * 1.25f * static_cast<float>(i / columns) + cell / 2;
        auto card = canvas->addChild(
            Node::createUi("Card", {cell - 16, cell * 1.2f - 16}, {x, y + cell * 0.1f}));
        card->visual = Visual::RoundRect;
        card->cornerRadius = 24;
        card->color = Color::hex(0x4a4280);
        // The offsets keep picture and label apart: for a cell of 250 the card reaches 142 either
        // side of its centre, the picture spans -127 to 87 and the label 97.5 to 137.5.
        auto pic =
            card->addChild(Node::createUi(names[i], {cell - 36, cell - 36}, {0, -cell * 0.08f}));
        pic->visual = Visual::Sprite;
        pic->sprite = names[i];
        auto label = card->addChild(Node::createUi("Label", {cell - 20, 40}, {0, cell * 0.47f}));
        // The caption is the exact sprite name, so a picture can be traced back to the string that
        // asks for it.
        label->setText(names[i]);
        label->fontSize = 26;
    }
}

}  // namespace

std::vector<std::string> writeArtGallery(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code overload keeps a folder that can't be made from throwing; `ec` is not read.
    std::filesystem::create_directories(dir, ec);
    Camera cam = sampleCamera();
    for (int block = 0; block < sceneryThemeCount(); ++block) {
        Engine engine;
        SampleOptions o;
        o.sceneryBlock = block;
        o.unitsPerSide = block == 0 ? 9 : 6;
        auto scene = buildSampleScene(engine.world(), o);
        // Forty steps of 1/60 s run the battle for about 0.67 s before the picture; the fixed step
        // keeps this independent of how fast the machine is.
        for (int f = 0; f < 40; ++f) {
            engine.tick(1 / 60.f);
            stepSampleScene(scene, engine.world(), 1 / 60.f);
        }
        shoot(engine.world(), cam, dir + "/battle_theme" + std::to_string(block) + ".png", out);
    }
    {
        Engine engine;
        SampleOptions o;
        o.fighting = false;
        o.unitsPerSide = 11;
        o.projectiles = 0;
        auto scene = buildSampleScene(engine.world(), o);
        // A single tick and no scene steps, so the units are pictured before the sample scene has
        // been advanced.
        engine.tick(1 / 60.f);
        shoot(engine.world(), cam, dir + "/board_before_fight.png", out);
    }
    {
        Engine engine;
        std::vector<std::string> names;
        for (int i = 1; i <= 11; ++i) names.push_back("unit:m" + std::to_string(i));
        for (int i = 1; i <= 11; ++i) names.push_back("unit:s" + std::to_string(i));
        for (const char* n : {"unit:b15", "unit:b20"}) names.emplace_back(n);
        sheet(engine.world(), names, "Units", 4);
        shoot(engine.world(), cam, dir + "/units.png", out);
    }
    {
        Engine engine;
        std::vector<std::string> names{"hero:0",      "hero:1",      "hero:2",
                                       "hero_icon:0", "hero_icon:1", "hero_icon:2"};
        sheet(engine.world(), names, "Heroes", 3);
        shoot(engine.world(), cam, dir + "/heroes.png", out);
    }
    {
        Engine engine;
        std::vector<std::string> names{
            "icon:coin",   "icon:gem",       "icon:ticket",   "icon:settings", "icon:hand",
            "icon:star",   "icon:cup",       "icon:lock",     "dragon",        "dragon_flap",
            "cell",        "cell_highlight", "prop:tree",     "prop:pine",     "prop:rock",
            "prop:cactus", "prop:crystal",   "prop:mushroom", "prop:deadtree", "fx:star",
            "icon:shard",  "icon:check",     "hero_icon:0",   "hero_icon:1",   "hero_icon:2"};
        sheet(engine.world(), names, "Icons and props", 4);
        shoot(engine.world(), cam, dir + "/icons.png", out);
    }
    {
        Engine engine;
        std::vector<std::string> names;
        for (int t = 0; t < 7; ++t) names.push_back("rank:" + std::to_string(t));
        for (const char* n : {"icon:cup", "icon:cup_off", "icon:gem", "icon:shard", "icon:ticket",
                              "icon:pencil", "icon:vs", "icon:spinner", "fx:rays"})
            names.emplace_back(n);
        sheet(engine.world(), names, "PVP ranks and icons", 4);
        shoot(engine.world(), cam, dir + "/pvp_ranks_icons.png", out);
    }
    {
        Engine engine;
        std::vector<std::string> names;
        // Takes names that begin with the prefix, leaving out the bare "flag:" because it is
        // appended once at the end.
        for (const std::string& name : gameArt().names())
            if (name.rfind("flag:", 0) == 0 && name != "flag:") names.push_back(name);
        // A code without a drawing of its own, and no country at all.
        names.emplace_back("flag:QZ");
        names.emplace_back("flag:");
        sheet(engine.world(), names, "Flags", 6);
        shoot(engine.world(), cam, dir + "/pvp_flags.png", out);
    }
    return out;
}

}  // namespace ma::render
