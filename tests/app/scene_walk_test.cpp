#include "app/render/scene_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/render/sample_scene.h"
#include "app/render/unit_art.h"

namespace ma::render {
namespace {

// Square pictures with a clear margin, for every name but the ones listed as missing.
struct FakePictures : PictureSizes {
    std::vector<std::string> missing;
    std::vector<std::string> asked;
    PictureSize size{256, 256, 160};
    const PictureSize* picture(const std::string& name) override {
        asked.push_back(name);
        for (const auto& m : missing)
            if (m == name) return nullptr;
        return &size;
    }
};

// A level-5 melee figure on the board, its health bar at 40 %, its outline on.
Node::Ptr addFigure(World& world, const std::string& sprite) {
    auto u = world.spawn(Node::create("m5"));
    u->position = sampleCellPosition(2, false);
    u->sprite = sprite;
    u->visual = Visual::Sprite;
    auto bar = u->addChild(Node::create(kHealthBarPart));
    bar->visual = Visual::Rect;
    auto fill = bar->addChild(Node::create(kHealthFillPart));
    fill->visual = Visual::Rect;
    fill->scale.x = 0.4f;
    fill->sprite = "hp_red";
    u->addChild(Node::create(kOutlinePart));
    return u;
}

template <typename T>
std::vector<const T*> itemsOf(const std::vector<DrawItem>& items) {
    std::vector<const T*> out;
    for (const auto& i : items)
        if (const T* t = std::get_if<T>(&i)) out.push_back(t);
    return out;
}

// A figure draws its outline under its badge-less picture, its health bar at the fill's share
// in the enemies' red, and its level badge over everything; its part nodes are not drawn as
// nodes of their own.
TEST(SceneWalk, AFigureDrawsItsOwnPartsAndItsBadgeLast) {
    World world;
    addFigure(world, "unit:m5");
    FakePictures pictures;
    SceneWalk walk;
    Scene scene;
    walk.walk(world, sampleCamera(), {0.5f, false}, pictures, scene);

    auto sprites = itemsOf<SpriteItem>(scene.world);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_TRUE(sprites[0]->outline);
    EXPECT_FALSE(sprites[1]->outline);
    EXPECT_EQ(sprites[1]->name, boardSpriteName("unit:m5"));
    EXPECT_NE(sprites[1]->name, "unit:m5");  // the badge is not painted into the art
    auto bars = itemsOf<BarItem>(scene.world);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0]->share, 0.4f);
    EXPECT_GT(bars[0]->fillTop.r, bars[0]->fillTop.g);   // red
    EXPECT_LT(bars[0]->center.y, sprites[1]->center.y);  // above the figure
    ASSERT_FALSE(scene.world.empty());
    const auto* last = std::get_if<TextItem>(&scene.world.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, "5");
    // Nothing but the figure itself is drawn: no rectangles of the bar's nodes.
    for (const FillItem* f : itemsOf<FillItem>(scene.world))
        EXPECT_EQ(f->shape, FillItem::Shape::Ellipse);  // the badge's discs
    EXPECT_TRUE(scene.interface.empty());
}

// Without a picture a figure still shows as a coloured ellipse, and no sprite of it is asked
// to be drawn; a figure fits its cell: a wide picture is drawn smaller than a slim one.
TEST(SceneWalk, FiguresWithoutPicturesOrWithWidePicturesStayInTheirPlace) {
    struct Case {
        const char* name;
        int contentW;
        bool missing;
    };
    float slimHeight = 0;
    for (Case c : {Case{"slim", 60, false}, Case{"wide", 250, false}, Case{"none", 0, true}}) {
        SCOPED_TRACE(c.name);
        World world;
        addFigure(world, "unit:m5");
        FakePictures pictures;
        pictures.size.contentW = c.contentW;
        if (c.missing) pictures.missing.push_back(boardSpriteName("unit:m5"));
        SceneWalk walk;
        Scene scene;
        walk.walk(world, sampleCamera(), {0.5f, false}, pictures, scene);
        auto sprites = itemsOf<SpriteItem>(scene.world);
        if (c.missing) {
            // The outline is still asked for (the backend skips it when it has none).
            for (const SpriteItem* s : sprites) EXPECT_TRUE(s->outline);
            EXPECT_GE(itemsOf<FillItem>(scene.world).size(), 4u);  // 3 badge discs + the body
            continue;
        }
        ASSERT_EQ(sprites.size(), 2u);
        if (c.contentW == 60)
            slimHeight = sprites[1]->size.y;
        else
            EXPECT_LT(sprites[1]->size.y, slimHeight);
    }
}

// Two identical worlds, built at different addresses, walk into identical frames: the
// figures' breathing and the bursts' scatter do not depend on where nodes live in memory.
TEST(SceneWalk, IdenticalWorldsGiveIdenticalFrames) {
    auto frame = [](int padding) {
        std::vector<Node::Ptr> keep;  // moves the sample's nodes elsewhere in memory
        for (int i = 0; i < padding; ++i) keep.push_back(Node::create("pad"));
        World world;
        buildSampleScene(world, {0, 6, 3, false, false});
        FakePictures pictures;
        SceneWalk walk;
        Scene scene;
        walk.walk(world, sampleCamera(), {0.5f, true}, pictures, scene);
        std::vector<float> out;
        for (const SpriteItem* s : itemsOf<SpriteItem>(scene.world))
            out.insert(out.end(), {s->center.x, s->center.y, s->size.x, s->size.y, s->rotation});
        return out;
    };
    std::vector<float> a = frame(0), b = frame(37);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(SceneWalk, WorldRolesFollowTheGamesNames) {
    struct Case {
        const char* sprite;
        const char* node;
        WorldRole role;
    } cases[] = {
        {"scenery:3", "MapPVE", WorldRole::Scenery},
        {"cell", "Box", WorldRole::Cell},
        {"unit:m11", "m11", WorldRole::Figure},
        {"hero:2", "Hero", WorldRole::Figure},
        {"projectile", "Arrow", WorldRole::Projectile},
        {"dragon", "Dragon", WorldRole::Dragon},
        {"", "SprHP", WorldRole::OwnedPart},
        {"", "Outline", WorldRole::OwnedPart},
        {"cell_highlight", "Highlight", WorldRole::OwnedPart},
        {"cells", "Box", WorldRole::Other},
        {"fx:dot", "Spark", WorldRole::Other},
        {"units:m1", "m1", WorldRole::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sprite) + " / " + c.node);
        EXPECT_EQ(worldRole(c.sprite, c.node), c.role);
    }
}

// Every number an item of a backdrop is drawn with, in order.
std::vector<float> numbersOf(const Backdrop& b) {
    std::vector<float> out;
    for (const DrawItem& item : b.items) {
        out.push_back(static_cast<float>(item.index()));
        if (const auto* t = std::get_if<TrianglesItem>(&item))
            for (const Vertex& v : t->vertices)
                out.insert(out.end(), {v.position.x, v.position.y, v.color.r, v.color.g, v.color.b,
                                       v.color.a, v.uv.x, v.uv.y});
        if (const auto* f = std::get_if<FillItem>(&item))
            out.insert(out.end(), {f->center.x, f->center.y, f->size.x, f->size.y, f->top.r,
                                   f->top.g, f->top.b, f->top.a});
    }
    return out;
}

// The backdrop's items are made again only when what they show changes: walked again
// unchanged, a scene keeps the items it has (the ground and cells are most of a walk's work);
// after any change that shows (the camera, a cell's place or colour, the scenery) it holds
// what a fresh walk of the changed world makes, never the old picture.
TEST(SceneWalk, TheBackdropIsMadeAgainExactlyWhenWhatItShowsChanges) {
    struct Case {
        const char* what;
        void (*change)(SampleScene&, World&, Camera&);
        bool shows;
    } cases[] = {
        {"nothing", [](SampleScene&, World&, Camera&) {}, false},
        {"a figure moves", [](SampleScene& s, World&, Camera&) { s.units[0]->position.x += 0.5f; },
         false},
        {"the camera moves", [](SampleScene&, World&, Camera& c) { c.position.z -= 0.01f; }, true},
        {"the camera turns", [](SampleScene&, World&, Camera& c) { c.rotation.x += 0.5f; }, true},
        {"a cell moves",
         [](SampleScene& s, World&, Camera&) { s.playerCells[3]->position.x += 0.01f; }, true},
        {"a cell is tinted",
         [](SampleScene& s, World&, Camera&) { s.enemyCells[0]->color = Color::hex(0xff4040); },
         true},
        {"the scenery changes",
         [](SampleScene&, World& w, Camera&) {
             for (auto& n : w.sceneRoot()->children())
                 if (n->name == "MapPVE") n->sprite = "scenery:2";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        SampleScene sample = buildSampleScene(world, {0, 4, 0, true, false});
        Camera cam = sampleCamera();
        FakePictures pictures;
        SceneWalk walk;
        Scene scene;
        walk.walk(world, cam, {0.5f, false}, pictures, scene);
        ASSERT_FALSE(scene.backdrop.items.empty());
        const std::string before = scene.backdrop.key;
        const std::vector<float> shown = numbersOf(scene.backdrop);
        const DrawItem* storage = scene.backdrop.items.data();
        c.change(sample, world, cam);
        walk.walk(world, cam, {0.5f, false}, pictures, scene);
        SceneWalk fresh;
        Scene freshScene;
        fresh.walk(world, cam, {0.5f, false}, pictures, freshScene);
        EXPECT_EQ(scene.backdrop.key, freshScene.backdrop.key);
        EXPECT_EQ(numbersOf(scene.backdrop), numbersOf(freshScene.backdrop));
        EXPECT_EQ(scene.backdrop.key != before, c.shows);
        EXPECT_EQ(numbersOf(scene.backdrop) != shown, c.shows);
        if (!c.shows) {
            EXPECT_EQ(scene.backdrop.items.data(), storage) << "kept, not made again";
        }
    }
    // A scene this walk did not fill gets the backdrop made, though its key is the same.
    World world;
    buildSampleScene(world, {0, 4, 0, true, false});
    FakePictures pictures;
    SceneWalk walk;
    Scene first, other;
    walk.walk(world, sampleCamera(), {0.5f, false}, pictures, first);
    walk.walk(world, sampleCamera(), {0.5f, false}, pictures, other);
    EXPECT_EQ(numbersOf(other.backdrop), numbersOf(first.backdrop));
    EXPECT_FALSE(other.backdrop.items.empty());
}

}  // namespace
}  // namespace ma::render
