/*
 * Turns a world of nodes and a camera into flat lists of draw items: a backdrop that is kept while
 * its key stays the same, the world from far to near, and the interface on top. A walk first sorts
 * the nodes by role into scenery, cells and depth-sorted billboards, then hands each to a method
 * that projects it to the canvas and appends sprites, fills, texts or triangles. Those methods
 * read the time, target and picture sizes which walk stores in members at its start, so they work
 * only from inside a walk. Between frames the class keeps projectile trails and node serial
 * numbers, both keyed by node address and checked against the node's lifetime, and the last
 * backdrop key.
 */
#include "app/render/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/render/projection.h"
#include "app/render/unit_art.h"
#include "app/render/viewport.h"
#include "engine/animator.h"
#include "engine/particle_effect.h"
#include "engine/ui_hit_test.h"

namespace ma::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// White counts as "no colour chosen" for effects and health bars, which then use their own
// defaults. Alpha is ignored, and the 0.99 limit lets slightly rounded whites through.
bool isWhite(Color c) {
    return c.r > 0.99f && c.g > 0.99f && c.b > 0.99f;
}
Color mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float hash01(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return static_cast<float>(v & 0xffffff) / static_cast<float>(0xffffff);
}

// Eases from 0 to 1 with a flat start and end: 0.25 gives about 0.16 and 0.5 gives 0.5. The clamp
// lets callers pass a time that has not begun or is already over, such as (pr - 0.55) / 0.45, and
// get 0 or 1.
float smooth(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

SpriteItem sprite(std::string name, Vec2 center, Vec2 size, Color tint, float rotation = 0,
                  bool flip = false) {
    SpriteItem s;
    s.name = std::move(name);
    s.center = center;
    s.size = size;
    s.tint = tint;
    s.rotation = rotation;
    s.flip = flip;
    return s;
}
FillItem rect(Vec2 center, Vec2 size, Color c, float rotation = 0) {
    return {FillItem::Shape::Rect, center, size, 0, c, c, rotation};
}
FillItem roundRect(Vec2 center, Vec2 size, float radius, Color top, Color bottom,
                   float rotation = 0) {
    return {FillItem::Shape::RoundRect, center, size, radius, top, bottom, rotation};
}
// The size slot of an ellipse holds its radii, not its full width and height as for the
// rectangles, so callers halve a box before passing it.
FillItem ellipse(Vec2 center, Vec2 radii, Color inner, Color outer) {
    return {FillItem::Shape::Ellipse, center, radii, 0, inner, outer, 0};
}
TextItem text(std::string s, Vec2 center, Vec2 box, float fontSize, Color color, TextAlign align,
              float rotation, bool wrap = false) {
    return {std::move(s), center, box, fontSize, color, align, rotation, wrap};
}

// A quad on the ground, split into n x n pieces so the affine mapping of each triangle bends
// with perspective; `repeat` tiles the texture, `farTint` tints its far edge.
TrianglesItem groundQuad(TrianglesItem item, Vec3 center, Vec3 ax, Vec3 az, const Camera& cam,
                         Color tint, int n, float repeat = 1, Color farTint = Color::white()) {
    // The repeat is rounded to a whole number of copies, at least one, and there are never fewer
    // pieces than copies. The ground asks for n = 6 and repeat = 8, which gives 8 x 8 pieces with
    // one whole copy each.
    int tiles = std::max(1, static_cast<int>(std::round(repeat)));
    int steps = std::max(n, tiles);
    // Maps 0..steps to -1..1 along each axis, so `ax` and `az` reach from the centre to the edges:
    // they are half the quad's extent. With 2 steps the corners lie at -1, 0 and 1.
    auto corner = [&](int i, int j) {
        return center + ax * (static_cast<float>(i) / static_cast<float>(steps) * 2 - 1) +
               az * (static_cast<float>(j) / static_cast<float>(steps) * 2 - 1);
    };
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i) {
            // The two corners at j + 1 come first. The texture coordinates and the `k < 2` test
            // for the far edge below both rely on this order.
            Vec3 w[4] = {corner(i, j + 1), corner(i + 1, j + 1), corner(i + 1, j), corner(i, j)};
            std::optional<Vec3> s[4];
            // A piece with a corner that does not project is left out whole, and the rest of the
            // quad is still drawn. The && also stops projecting after the first failure, so `s` is
            // read only when all four corners have a value.
            bool ok = true;
            for (int k = 0; k < 4; ++k) ok = ok && (s[k] = projectToCanvas(cam, w[k])).has_value();
            if (!ok) continue;
            float per = static_cast<float>(tiles) / static_cast<float>(steps);
            // v counts down as j grows, which puts the top of the texture at the far edge.
            float u0 = std::fmod(static_cast<float>(i) * per, 1.f),
                  v0 = std::fmod(static_cast<float>(steps - 1 - j) * per, 1.f);
            float u1 = u0 + per, v1 = v0 + per;
            // A single copy spans the whole quad, so each piece takes its plain share of it: with
            // 2 steps, i = 1 covers u from 0.5 to 1.
            if (tiles == 1) {
                u0 = static_cast<float>(i) / static_cast<float>(steps);
                u1 = u0 + 1.f / static_cast<float>(steps);
                v0 = static_cast<float>(steps - 1 - j) / static_cast<float>(steps);
                v1 = v0 + 1.f / static_cast<float>(steps);
            }
            Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            // Taken from the current vertex count rather than from i and j, because skipped pieces
            // add no vertices and the item may already hold some.
            int base = static_cast<int>(item.vertices.size());
            for (int k = 0; k < 4; ++k) {
                // 0 at the near edge and 1 at the far one. The tint is worked out per corner, so
                // the change towards `farTint` runs smoothly across the pieces.
                float far = std::clamp(
                    (static_cast<float>(k < 2 ? j + 1 : j) / static_cast<float>(steps)), 0.f, 1.f);
                item.vertices.push_back(
                    {{s[k]->x, s[k]->y}, mul(tint, lerp(Color::white(), farTint, far)), uv[k]});
            }
            for (int q : {0, 1, 2, 0, 2, 3}) item.indices.push_back(base + q);
        }
    return item;
}

// Only names the texture; groundQuad adds the vertices and indices.
TrianglesItem spriteTriangles(const char* name) {
    TrianglesItem t;
    t.texture = TrianglesItem::Texture::Sprite;
    t.sprite = name;
    return t;
}

}  // namespace

// Rounds a size in pixels to one of a limited set, so that a size drifting slightly from frame to
// frame mostly stays the same. Up to 32 each whole pixel is a step, with 1 the smallest; above
// that the steps are powers of 1.03, which at 32 is about a pixel too. For example 100 and 102
// both give 101, while 103 gives 104.
int snapSize(float px) {
    if (px <= 32) return std::max(1, static_cast<int>(std::lround(px)));
    static const float kLogStep = std::log1p(0.03f);
    float k = std::round(std::log(px) / kLogStep);
    return static_cast<int>(std::lround(std::exp(k * kLogStep)));
}

// One thing to draw in depth order. Props have no node and use the sprite, feet and height
// instead; the other kinds have a node and leave those three unset. The node pointer is not owning
// and is used only within the walk that collected it.
struct SceneWalk::Billboard {
    enum class Kind { Figure, Projectile, Effect, Dragon, Text, Visual, Prop } kind;
    const Node* node = nullptr;
    float depth = 0;
    std::string sprite;  // props
    Vec3 feet;           // props
    float height = 0;    // props
};

void SceneWalk::walk(const World& world, const Camera& camera, const WalkTarget& target,
                     PictureSizes& pictures, Scene& out) {
    // The frame number marks which trails were used in this walk: projectile() stamps them and the
    // clean-up at the end drops the ones without the current number.
    ++frame_;
    // These members must be set before anything is drawn, since the drawing methods read them
    // instead of taking parameters. The picture sizes are only pointed to, so the pointer is
    // renewed on each walk.
    time_ = world.time();
    target_ = target;
    pictures_ = &pictures;
    // The backdrop is left out of the clearing on purpose: backdrop() decides from its key whether
    // the items of an earlier walk can stay.
    out.world.clear();
    out.interface.clear();

    std::vector<Billboard> items;
    std::vector<const Node*> cells, scenery;
    // Either root may be null. The roots themselves are not drawn, only what hangs below them.
    for (const Node::Ptr* root : {&world.sceneRoot(), &world.persistentRoot()})
        if (*root)
            for (auto& c : (*root)->children()) collect(*c, items, cells, scenery);
    // The distance in front of the camera, or -1 for a point that does not project. That value
    // sorts such points last and makes the `depth <= 0` test below drop billboards there.
    auto depthOf = [&](Vec3 p) {
        auto s = projectToCanvas(camera, p);
        return s ? s->z : -1.f;
    };
    // Far cells first, so nearer ones are painted over them. This has to come before backdrop(),
    // which draws the cells in this order and builds its key from them in the same order.
    std::sort(cells.begin(), cells.end(), [&](const Node* a, const Node* b) {
        return depthOf(a->worldPosition()) > depthOf(b->worldPosition());
    });
    backdrop(scenery, cells, camera, out.backdrop);
    // Highlights pulse with time, so they go into the world list instead of the kept backdrop.
    // Being first in that list, they lie under every figure.
    for (const Node* c : cells) cellHighlight(*c, camera, out.world);
    // Props join the billboards before depths are worked out, so a figure can pass in front of one
    // prop and behind another.
    for (const Node* s : scenery) sceneryProps(*s, items);
    // A prop has no node, so its depth has to come from its feet.
    for (auto& b : items)
        b.depth =
            b.kind == Billboard::Kind::Prop ? depthOf(b.feet) : depthOf(b.node->worldPosition());
    // Effects and texts sit slightly in front of what they belong to.
    for (auto& b : items)
        if (b.kind == Billboard::Kind::Effect || b.kind == Billboard::Kind::Text) b.depth -= 0.3f;
    // Far to near. Items at equal depth keep the order in which they were collected, so they do
    // not swap places by chance. The 0.3 taken off above puts an effect after its own figure: a
    // figure at depth 10 is drawn before its effect at 9.7.
    std::stable_sort(items.begin(), items.end(),
                     [](const Billboard& a, const Billboard& b) { return a.depth > b.depth; });
    for (auto& b : items) {
        // Drops what did not project (-1), and also effects and texts which the 0.3 shift brought
        // to zero or below.
        if (b.depth <= 0) continue;
        switch (b.kind) {
            case Billboard::Kind::Figure:
                figure(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Projectile:
                projectile(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Effect:
                effect(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Dragon:
                dragon(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Text:
                worldText(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Visual:
                worldVisual(*b.node, camera, out.world);
                break;
            case Billboard::Kind::Prop:
                prop(b.sprite, b.feet, b.height, camera, out.world);
                break;
        }
    }
    // Badges go over every figure once the figures are drawn: a tall figure in front must
    // not hide the level of the one behind it.
    for (const PendingBadge& b : badges_) badge(b, out.world);
    // figure() refills this list during the next walk; badges left in it would be drawn again at
    // old places.
    badges_.clear();
    // Counts what was collected, props and effects included, even if it was skipped for its depth.
    out.worldNodes = static_cast<int>(items.size() + cells.size());
    // Serial numbers of gone nodes are swept out only once the map has more than doubled since the
    // last sweep, plus 64. With 100 left after one sweep, the next comes at 265 entries, so the
    // cost of a full pass is spread over many frames.
    if (serials_.size() > 2 * liveSerials_ + 64) {
        std::erase_if(serials_, [](const auto& e) { return e.second.node.expired(); });
        liveSerials_ = serials_.size();
    }
    // Trails of projectiles that are gone are dropped.
    for (auto it = trails_.begin(); it != trails_.end();) {
        // A living projectile that was not drawn in this walk loses its trail too. When it shows
        // again it starts a new one, with no ribbon leaping across the gap. The check has to
        // follow the drawing loop, where the trails are stamped.
        if (it->second.node.expired() || it->second.seen != frame_)
            it = trails_.erase(it);
        else
            ++it;
    }

    out.interfaceNodes = 0;
    // Items are appended in the order given here, so later nodes are painted over earlier ones.
    for (Node* n : uiDrawOrder(world)) {
        interfaceNode(*n, out.interface);
        ++out.interfaceNodes;
    }
}

// Interface --------------------------------------------------------------------------------

void SceneWalk::interfaceNode(const Node& n, std::vector<DrawItem>& out) {
    Vec2 c = n.canvasCenter();
    Vec2 s = n.canvasSize();
    float rot = n.rotation.z;
    Color col = n.color;
    float fill = std::clamp(n.fill, 0.f, 1.f);
    Vec2 fc = c, fs = s;  // the filled part (left-anchored)
    // The filled part shrinks towards the left edge. A bar 200 wide centred at x = 100 with fill
    // 0.25 becomes 50 wide centred at 25, so it covers 0 to 50.
    if (fill < 1) {
        fs.x = s.x * fill;
        fc.x = c.x - s.x / 2 + fs.x / 2;
    }
    // Guards the visual only; the text at the end has its own test and is drawn even on a node
    // without a visible shape. The size test also keeps the aspect division in the sprite case
    // from dividing by zero.
    bool drawable = s.x > 0 && s.y > 0 && col.a > 0 && fill > 0;
    switch (n.visual) {
        case Visual::None:
            break;
        case Visual::Rect:
            if (drawable) out.push_back(rect(fc, fs, col, rot));
            break;
        case Visual::RoundRect:
            if (drawable) {
                // The radius follows the node's scale but stops at half the shorter side of the
                // filled part, so a nearly empty bar ends as a small pill.
                float r = std::min(n.cornerRadius * std::fabs(n.worldScale().y),
                                   std::min(fs.x, fs.y) / 2);
                // Low or mostly transparent shapes stay a single flat fill. The tile look stacks
                // several layers, which would show through one another at low alpha.
                bool big = s.y >= 40 && col.a > 0.5f;
                if (big) {  // soft drop shadow and a bevelled face: reads as a pressable tile
                    TileItem tile;
                    tile.turned = rot != 0;
                    // The depth of the tile is 6% of its height but at least 4: a height of 100
                    // gives 6, a height of 40 gives 4.
                    float d = std::max(4.f, s.y * 0.06f);
                    // Layers are listed from bottom to top: shadow, dark base, lighter face, then
                    // the gloss.
                    tile.layers.push_back(roundRect({fc.x, fc.y + d}, fs, r,
                                                    Color(0, 0, 0, 0.25f * col.a),
                                                    Color(0, 0, 0, 0.25f * col.a), rot));
                    tile.layers.push_back(
                        roundRect(fc, fs, r, darken(col, 0.25f), darken(col, 0.25f), rot));
                    // The face is 0.8 d shorter than the base and moved up by half of that, so
                    // their top edges meet and the dark base shows only below. With height 100 and
                    // d = 6 the face is 95.2 high and leaves a lip of 4.8.
                    Vec2 face{fs.x, fs.y - d * 0.8f};
                    Vec2 faceC{fc.x, fc.y - d * 0.4f};
                    tile.layers.push_back(roundRect(faceC, face,
                                                    std::min(r, std::min(face.x, face.y) / 2),
                                                    lighten(col, 0.14f), darken(col, 0.04f), rot));
                    // Small faces get no gloss. The strip is inset by at least 8 on both sides,
                    // starts 6 below the top edge and is at most 24 high; a face 95.2 high gets
                    // one of about 21.
                    if (face.y > 60 && face.x > 60) {
                        Vec2 hs{face.x - 2 * std::max(r * 0.5f, 8.f),
                                std::min(face.y * 0.22f, 24.f)};
                        tile.layers.push_back(roundRect(
                            {faceC.x, faceC.y - face.y / 2 + hs.y / 2 + 6}, hs, hs.y / 2,
                            Color(1, 1, 1, 0.22f * col.a), Color(1, 1, 1, 0.05f * col.a), rot));
                    }
                    out.push_back(std::move(tile));
                } else {
                    out.push_back(roundRect(fc, fs, r, col, col, rot));
                }
            }
            break;
        // A circle is not cut by a partial fill: it uses the full box, and the fill matters only
        // in that zero hides it.
        case Visual::Circle:
            if (drawable)
                out.push_back(
                    ellipse(c, {s.x / 2, s.y / 2}, lighten(col, 0.12f), darken(col, 0.06f)));
            break;
        case Visual::Sprite:
            // The tutorial's arrow is put together from shapes at the node's size, so it must be
            // caught before the picture look-up, which would fit a picture into the box with fixed
            // proportions.
            if (drawable && n.sprite == kStretchArrowSprite) {
                stretchArrow(c, s, col, rot, out);
            } else if (drawable && !n.sprite.empty()) {
                if (const PictureSize* t = pictures_->picture(n.sprite)) {
                    // Keep the picture's proportions inside the rect.
                    float ar = static_cast<float>(t->w) / static_cast<float>(t->h);
                    // The box shrinks along one axis until it has the picture's proportions. A
                    // square picture in a 200 x 100 rect is drawn at 100 x 100.
                    Vec2 box = s;
                    if (box.x / box.y > ar)
                        box.x = box.y * ar;
                    else
                        box.y = box.x / ar;
                    Vec2 bc = c;
                    if (fill < 1) bc.x = c.x - s.x / 2 + box.x / 2 + (s.x - box.x) / 2;
                    // A node turned by more than 90 degrees around its upright axis shows its
                    // back, which is drawn as the mirrored picture.
                    SpriteItem item = sprite(n.sprite, bc, box, col, rot,
                                             n.rotation.y > 90 || n.rotation.y < -90);
                    // Unlike the plain shapes, a picture keeps its full box and passes the fill on
                    // with the item, so it is not squeezed together as the fill falls.
                    item.fill = fill;
                    out.push_back(std::move(item));
                } else {
                    // Without a known picture, a rounded tile in the node's colour holds its place
                    // and still follows the fill.
                    out.push_back(roundRect(fc, fs, std::min(fs.x, fs.y) * 0.2f, col,
                                            darken(col, 0.15f), rot));
                }
            }
            break;
    }
    // Pushed after the visual, so the text lies over it. It uses the full box, not the filled
    // part, and therefore stays put while a bar drains.
    if (n.hasText && !n.text.empty() && n.textColor.a > 0) {
        float fs2 = n.fontSize * std::fabs(n.worldScale().y);
        out.push_back(text(n.text, c, s, fs2, n.textColor, n.textAlign, rot, n.textWrap));
    }
}

// The tutorial's pointer grows from where the hand starts towards where it goes: its tail
// stays at the node's centre, its length is the node's width and its angle is the canvas
// direction (y down) to the target, so the shaft stretches while the head keeps its shape.
void SceneWalk::stretchArrow(Vec2 c, Vec2 s, Color col, float canvasAngle,
                             std::vector<DrawItem>& out) {
    // With y pointing down, an angle of 90 gives the direction (0, 1), straight down the canvas.
    float a = canvasAngle * kPi / 180.f;
    Vec2 dir{std::cos(a), std::sin(a)};
    // A very short node still gets an arrow 1.2 heights long, and the head takes at most 60% of
    // the length, so some shaft is always left.
    float len = std::max(s.x, s.y * 1.2f);
    float head = std::min(s.y * 1.1f, len * 0.6f);
    float thick = s.y * 0.42f;
    // The shaft runs a little way under the head so no gap shows. A 300 x 100 node gives a head of
    // 110 and a shaft of 212; the head starts at 190, an overlap of 22.
    float shaft = len - head * 0.8f;
    Vec2 sc = c + dir * (shaft / 2);
    float r = -canvasAngle;  // turns count counter-clockwise for positive angles
    Color ink = Color::hex(0x2a1a2e, col.a);
    // The dark shape goes first and is 12 larger both ways, leaving a 6 wide outline around the
    // bright shaft.
    out.push_back(roundRect(sc, {shaft + 12, thick + 12}, (thick + 12) / 2, ink, ink, r));
    out.push_back(roundRect(sc, {shaft, thick}, thick / 2, mul(Color::hex(0xfff27a), col),
                            mul(Color::hex(0xffb000), col), r));
    Vec2 hc = c + dir * (len - head / 2);
    out.push_back(sprite(kArrowHeadSprite, hc, {head, head * 1.15f}, col, r));
}

// World ------------------------------------------------------------------------------------

void SceneWalk::collect(const Node& n, std::vector<Billboard>& items,
                        std::vector<const Node*>& cells, std::vector<const Node*>& scenery) {
    // Returning here cuts off the whole subtree, so children of an inactive, destroyed or
    // non-world node are not drawn either.
    if (!n.activeSelf() || n.destroyed() || n.kind != NodeKind::World) return;
    bool ownsChildren = false;
    switch (worldRole(n.sprite, n.name)) {
        case WorldRole::Scenery:
            scenery.push_back(&n);
            break;
        case WorldRole::Cell:
            cells.push_back(&n);
            // Despite the name, this holds back only the highlight child, which cellHighlight()
            // draws. Other children of a cell are collected as usual.
            ownsChildren = true;
            break;
        case WorldRole::Figure:
            items.push_back({Billboard::Kind::Figure, &n});
            break;
        case WorldRole::Projectile:
            items.push_back({Billboard::Kind::Projectile, &n});
            break;
        case WorldRole::Dragon:
            items.push_back({Billboard::Kind::Dragon, &n});
            break;
        case WorldRole::OwnedPart:
            return;  // drawn by the figure or cell that owns it
        case WorldRole::Other:
            // Text wins over a visual when a node has both. A node with neither adds nothing here,
            // but its children are still visited.
            if (n.hasText)
                items.push_back({Billboard::Kind::Text, &n});
            else if (n.visual != Visual::None)
                items.push_back({Billboard::Kind::Visual, &n});
            break;
    }
    // A playing effect comes on top of the node's own item, so one node can appear twice in the
    // list. An owned part has already returned above and adds no effect.
    if (auto fx = n.getBehaviour<ParticleEffect>(); fx && fx->isPlaying())
        items.push_back({Billboard::Kind::Effect, &n});
    for (auto& c : n.children()) {
        if (ownsChildren && c->name == kHighlightPart) continue;
        collect(*c, items, cells, scenery);
    }
}

namespace {
// The key holds the bytes of the backdrop's numbers, rounded as finely as they matter (a
// thousandth of a unit, a hundredth of a colour): two keys are only ever compared.
void putRounded(std::string& key, float v, float steps) {
    // Rounds to whole steps, so with 1000 steps 1.2344 is stored as 1234 and smaller movements
    // leave the key alone. Each number takes the same count of bytes, so neighbouring values
    // cannot run into each other.
    const long long q = std::llround(static_cast<double>(v) * steps);
    key.append(reinterpret_cast<const char*>(&q), sizeof q);
}
}  // namespace

// Anything that sky(), sceneryGround() or cell() reads from the camera or a node must also go into
// this key, else a change to it leaves the old items standing. For the same reason those three
// must not depend on the time.
void SceneWalk::backdrop(const std::vector<const Node*>& scenery,
                         const std::vector<const Node*>& cells, const Camera& camera,
                         Backdrop& out) {
    std::string& key = backdropKey_;
    key.clear();
    for (float v : {camera.position.x, camera.position.y, camera.position.z, camera.rotation.x,
                    camera.rotation.y, camera.rotation.z})
        putRounded(key, v, 1000);
    putRounded(key, camera.fieldOfView, 100);
    // The counts fix where the scenery ends and the cells begin, so two different splits of nodes
    // do not give the same key.
    putRounded(key, static_cast<float>(scenery.size()), 1);
    putRounded(key, static_cast<float>(cells.size()), 1);
    for (const Node* n : scenery) {
        const Vec3 p = n->worldPosition(), sc = n->worldScale();
        // The length goes before the name, so the end of the name cannot be mistaken for the start
        // of the numbers after it.
        putRounded(key, static_cast<float>(n->sprite.size()), 1);
        key += n->sprite;
        // The vertical scale is left out because the ground and cell code uses only x and z.
        for (float v : {p.x, p.y, p.z, sc.x, sc.z}) putRounded(key, v, 1000);
    }
    for (const Node* n : cells) {
        const Vec3 p = n->worldPosition(), sc = n->worldScale();
        for (float v : {p.x, p.y, p.z, sc.x, sc.z}) putRounded(key, v, 1000);
        for (float v : {n->size.x, n->size.y, n->color.r, n->color.g, n->color.b, n->color.a})
            putRounded(key, v, 100);
    }
    // The backdrop is painted anew only when its key changes, and the ground and the cells
    // are most of a walk's work: a scene walked with this key before holds its items still.
    if (out.key == key && !out.items.empty()) return;
    // The key is stored with the items it describes, so each scene handed to walk() is compared
    // with its own last backdrop.
    out.key = key;
    out.items.clear();
    // The sky shows only above the far edge of the ground; often the ground fills the view.
    float horizon = kCanvasHeight;
    // The point 34 ahead is the far edge of the ground at scale 1: its centre at 8 plus its half
    // depth of 26. The sky reaches 60 further down so that it goes behind that edge. If the edge
    // does not project, the sky covers the whole canvas.
    if (!scenery.empty()) {
        auto far = projectToCanvas(camera, scenery.front()->worldPosition() + Vec3{0, 0, 34});
        horizon = far ? std::clamp(far->y + 60, 0.f, kCanvasHeight) : kCanvasHeight;
    }
    if (horizon > 0) sky(scenery, horizon, out.items);
    // All the ground goes in before any cell, since items are painted in list order.
    for (const Node* s : scenery) sceneryGround(*s, camera, out.items);
    for (const Node* c : cells) cell(*c, camera, out.items);
}

void SceneWalk::sky(const std::vector<const Node*>& scenery, float bottomY,
                    std::vector<DrawItem>& out) {
    Color top = Color::hex(0x3a3a6a), bottom = Color::hex(0x8a7ab0);
    // The first piece of scenery sets the sky for the whole view; the colours above serve only a
    // world without scenery.
    if (!scenery.empty()) {
        SceneryTheme th = sceneryTheme(sceneryBlock(scenery.front()->sprite));
        top = th.skyTop;
        bottom = th.skyBottom;
    }
    // The gradient ends at 45% of the canvas height or at the bottom of the sky, whichever is
    // higher up. Any sky below that has the plain bottom colour.
    float mid = std::min(bottomY, kCanvasHeight * 0.45f);
    TrianglesItem t;
    t.vertices = {{{0, 0}, top, {}},
                  {{kCanvasWidth, 0}, top, {}},
                  {{kCanvasWidth, mid}, bottom, {}},
                  {{0, mid}, bottom, {}},
                  {{kCanvasWidth, bottomY}, bottom, {}},
                  {{0, bottomY}, bottom, {}}};
    t.indices = {0, 1, 2, 0, 2, 3};
    // The second quad reuses the two lower corners of the first, so there is no seam. It is left
    // out when the gradient already reaches the bottom.
    if (bottomY > mid)
        for (int i : {3, 2, 4, 3, 4, 5}) t.indices.push_back(i);
    out.push_back(std::move(t));
}

// Places twelve props in six rows of two, one on each side. The offsets are hashed from the
// theme's block and the index alone, so they repeat exactly in every frame and the props do not
// jitter.
void SceneWalk::sceneryProps(const Node& n, std::vector<Billboard>& items) {
    int block = sceneryBlock(n.sprite);
    SceneryTheme th = sceneryTheme(block);
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    // Props along both sides and at the back; same places every frame.
    for (int i = 0; i < 12; ++i) {
        float side = i % 2 ? 1.f : -1.f;
        // i / 2 is a whole division and gives the row. Row 0 starts at z = -8 and row 5 at 13,
        // each pushed back by up to 1.5.
        float z = -8 + static_cast<float>(i / 2) * 4.2f +
                  hash01(static_cast<uint64_t>(block * 31 + i)) * 1.5f;
        // The distance from the middle runs from 6.2 to 8.4, which at the same scale is outside
        // the arena floor's half width of 4.4.
        float x = side * (6.2f + hash01(static_cast<uint64_t>(block * 17 + i)) * 2.2f);
        // The theme's props are used in turn, so the list must hold at least one: the remainder by
        // zero is undefined.
        const std::string& prop = th.props[static_cast<size_t>(i) % th.props.size()];
        float h = 2.2f + hash01(static_cast<uint64_t>(i * 7 + block)) * 1.2f;
        // The scenery's scale moves the props apart but does not change their height. The depth of
        // 0 is filled in later by walk().
        items.push_back(
            {Billboard::Kind::Prop, nullptr, 0, prop, c + Vec3{x * sc.x, 0, z * sc.z}, h});
    }
}

void SceneWalk::sceneryGround(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    int block = sceneryBlock(n.sprite);
    SceneryTheme th = sceneryTheme(block);
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    // Far hills on the horizon, then the ground, the arena floor and the props.
    for (int i = 0; i < 2; ++i) {
        float z = 30 + static_cast<float>(i) * 8;
        for (int k = -3; k <= 3; ++k) {
            // The second row is shifted by 3, nearly half the spacing of 6.5, so its hills stand
            // in the gaps of the first.
            Vec3 base = c + Vec3{static_cast<float>(k) * 6.5f + static_cast<float>(i) * 3, 0, z};
            auto s = projectToCanvas(camera, base);
            if (!s) continue;
            float ppu = canvasPixelsPerUnit(camera, s->z);
            if (s->y + 2.6f * ppu < 0) continue;  // above the top of the view
            // The further row takes more of the sky's colour, 60% against 35%, which makes it look
            // more distant.
            Color hill = lerp(th.groundDark, th.skyBottom, 0.35f + 0.25f * static_cast<float>(i));
            out.push_back(ellipse({s->x, s->y}, {5 * ppu, 2.6f * ppu}, hill, hill));
        }
    }
    TrianglesItem ground;
    ground.texture = TrianglesItem::Texture::Ground;
    ground.groundBlock = block;
    // At scale 1 the ground reaches 14 to each side and from z = -18 to 34; backdrop() relies on
    // that far edge when it places the horizon. The far end is tinted halfway to the sky colour to
    // soften the line between them.
    out.push_back(groundQuad(std::move(ground), c + Vec3{0, -0.01f, 8}, Vec3{14 * sc.x, 0, 0},
                             Vec3{0, 0, 26 * sc.z}, camera, Color::white(), 6, 8,
                             lerp(Color::white(), th.skyBottom, 0.5f)));
    // Arena floor: a darker rounded plate with a light rim under the board.
    Vec3 ax{4.4f * sc.x, 0, 0}, az{0, 0, 6.4f * sc.z};
    // Draws a flat four-cornered plate, grown around the scenery's centre. The return leaves only
    // the lambda: a plate with a corner that does not project is skipped and the rest goes on.
    auto plate = [&](float grow, Color col) {
        Vec3 corners[4] = {c - ax * grow - az * grow, c + ax * grow - az * grow,
                           c + ax * grow + az * grow, c - ax * grow + az * grow};
        TrianglesItem t;
        for (auto& w : corners) {
            auto s = projectToCanvas(camera, w);
            if (!s) return;
            t.vertices.push_back({{s->x, s->y}, col, {}});
        }
        t.indices = {0, 1, 2, 0, 2, 3};
        out.push_back(std::move(t));
    };
    // The light plate is 4% larger and goes first, so what shows around the darker one is the rim.
    plate(1.04f, withAlpha(lighten(th.accent, 0.3f), 0.55f));
    plate(1.0f, withAlpha(darken(th.groundDark, 0.15f), 0.45f));
    // Middle line between the two armies.
    {
        auto a = projectToCanvas(camera, c + Vec3{-4.4f * sc.x, 0, 0}),
             b = projectToCanvas(camera, c + Vec3{4.4f * sc.x, 0, 0});
        if (a && b)
            out.push_back(rect({(a->x + b->x) / 2, (a->y + b->y) / 2}, {b->x - a->x, 6},
                               withAlpha(Color::white(), 0.5f)));
    }
}

void SceneWalk::prop(const std::string& name, Vec3 feet, float height, const Camera& camera,
                     std::vector<DrawItem>& out) {
    auto s = projectToCanvas(camera, feet);
    if (!s) return;
    float px = height * canvasPixelsPerUnit(camera, s->z);
    // The picture is placed by the row on which its feet stand, a share of its height from the
    // top. If that share were 0.9, a picture 100 high would begin 90 above the projected point and
    // reach 10 below it.
    SpriteItem item =
        sprite(name, {s->x, s->y - px * kPropFeetRow + px / 2}, {px, px}, Color::white());
    item.still = true;
    out.push_back(std::move(item));
}

void SceneWalk::cell(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    // A node without a width gets a cell of 1.2 x 1.4. cellHighlight() repeats this fallback, and
    // the two must agree or the highlight no longer fits its cell.
    Vec2 size = n.size.x > 0 ? n.size : Vec2{1.2f, 1.4f};
    Vec3 ax{size.x / 2 * sc.x, 0, 0}, az{0, 0, size.y / 2 * sc.z};
    out.push_back(groundQuad(spriteTriangles(kCellSprite), c, ax, az, camera, n.color, 2));
}

void SceneWalk::cellHighlight(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    Vec3 c = n.worldPosition();
    Vec3 sc = n.worldScale();
    Vec2 size = n.size.x > 0 ? n.size : Vec2{1.2f, 1.4f};
    Vec3 ax{size.x / 2 * sc.x, 0, 0}, az{0, 0, size.y / 2 * sc.z};
    Node::Ptr hl = n.find(kHighlightPart);
    if (hl && hl->activeSelf()) {
        // Alpha swings between 0.5 and 1, about once in 0.8 seconds.
        float pulse = 0.75f + 0.25f * std::sin(static_cast<float>(time_) * 8);
        // Slightly raised and 8% larger than the cell, so the glow also shows around its edge.
        out.push_back(groundQuad(spriteTriangles(kCellHighlightSprite), c + Vec3{0, 0.01f, 0},
                                 ax * 1.08f, az * 1.08f, camera, Color(1, 1, 1, pulse), 2));
    }
}

// Works out a pose from the animation state, projects the feet and draws from back to front:
// outline, picture, health bar. The level badge is only noted down here. A figure whose feet do
// not project returns early and leaves none of these.
void SceneWalk::figure(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    Vec3 feet = n.worldPosition();
    Vec3 sc = n.worldScale();
    FigureLook look = figureLook(n.sprite, n.size.y, sc.y);
    float height = look.height;
    const PictureSize* tex = pictures_->picture(look.art);
    // Limits the height so that the visible part of the picture fits the cell's width. Pictures
    // are drawn as wide as they are high, so if the content fills half the width, the height may
    // be up to twice the allowed width.
    if (look.family && tex && tex->contentW > 0) {
        float widthShare = static_cast<float>(tex->contentW) / static_cast<float>(tex->w);
        height = std::min(height, kCellFitWidth * std::fabs(sc.x) / widthShare);
    }
    // A turn of 0 looks along +z, and 90 along +x.
    float yaw = n.rotation.y * kPi / 180.f;
    Vec3 fwd{std::sin(yaw), 0, std::cos(yaw)};

    // Pose from the animation state.
    std::string state = "idle";
    // Each figure's clock is shifted by up to 3 seconds, fixed by its serial number, so that a row
    // of figures does not move in step.
    float t = static_cast<float>(time_) + hash01(serialOf(n)) * 3;
    float clipLen = 1;
    if (auto anim = n.getBehaviour<Animator>()) {
        state = anim->currentState();
        // When the animator still plays another state, its time belongs to that one; the new pose
        // then starts from 0.
        t = anim->playingState() == state ? anim->stateTime() : 0.f;
        // Read through the const table: a look-up a clip could be changed through counts as
        // a change and would keep the animator off its quiet-frame path.
        const ClipTable& clips = anim->clips;
        // The length stays 1 for a missing or empty clip, which keeps the attack below from
        // dividing by zero.
        if (auto it = clips.find(state); it != clips.end() && it->second.length > 0)
            clipLen = it->second.length;
        // The animator's time replaced the shifted clock above, so idle figures get their offset
        // again. Other states keep the exact time, as their poses have a beginning that must be
        // met.
        if (state == "idle") t += hash01(serialOf(n)) * 3;
    }
    float lift = 0, sx = 1, sy = 1, tilt = 0, alpha = n.color.a, lunge = 0;
    Color tint = withAlpha(n.color, 1);
    if (state == "idle") {
        // Breathing at 0.8 cycles a second: the figure gets narrower as it gets taller, and the
        // other way round.
        float w = std::sin(t * 2 * kPi * 0.8f);
        sy = 1 + 0.035f * w;
        sx = 1 - 0.025f * w;
    } else if (state == "move") {
        float w = std::sin(t * 2 * kPi * 2.2f);
        lift = std::fabs(w) * 0.12f * height;
        tilt = 7 * w;
    } else if (state == "attack") {
        // The lunge is a share of the figure's height. It goes back to -0.08 at 45% of the clip,
        // forward to 0.28 at 60% and home to 0 at the end. The pieces meet at those values, so the
        // loop has no jump.
        float ph = std::fmod(t, clipLen) / clipLen;
        // Wind up, strike, recover.
        if (ph < 0.45f)
            lunge = -0.08f * smooth(ph / 0.45f);
        else if (ph < 0.6f)
            lunge = -0.08f + 0.36f * smooth((ph - 0.45f) / 0.15f);
        else
            lunge = 0.28f * (1 - smooth((ph - 0.6f) / 0.4f));
        // Figures of the Warrior kind move only 35% as far: their strike reaches 0.098 instead of
        // 0.28.
        bool ranged = look.info.kind == SpriteInfo::Kind::Warrior;
        if (ranged) lunge *= 0.35f;
        // Dividing by 0.28 makes the full strike the measure: there the figure is 6% lower and 8%
        // wider. At the deepest wind-up it is about 1.4% taller.
        sy = 1 + (lunge > 0 ? -0.06f : 0.05f) * std::fabs(lunge) / 0.28f;
        sx = 1 + (lunge > 0 ? 0.08f : -0.03f) * std::fabs(lunge) / 0.28f;
    } else if (state == "death") {
        // The fall takes 0.45 seconds while the colour turns grey. Fading starts at 0.5 and ends
        // at 1.5 seconds with 15% of the alpha left, so the body does not vanish by itself.
        float fall = smooth(t / 0.45f);
        tilt = 80 * fall;
        sy = 1 - 0.25f * fall;
        alpha *= 1 - smooth((t - 0.5f) / 1.0f) * 0.85f;
        tint = lerp(tint, Color(0.55f, 0.55f, 0.6f, 1), fall);
    }
    // The feet themselves move with the lunge, so the outline, badge and health bar follow the
    // body.
    Vec3 at = feet + fwd * (lunge * height);
    auto s = projectToCanvas(camera, at);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    float px = height * ppu;
    // Which way the unit looks on screen decides whether the picture is mirrored.
    bool flip = false;
    // Compares a point one unit ahead with the feet. Only when it lies more than a quarter of a
    // unit to the left is the picture mirrored, so a figure looking straight towards or away from
    // the camera does not flicker between both sides. The lunge is left out of the comparison.
    if (auto ahead = projectToCanvas(camera, feet + fwd)) {
        auto here = projectToCanvas(camera, feet);
        if (here) flip = ahead->x < here->x - 0.25f * ppu;
    }
    if (state == "death" && flip) tilt = -tilt;
    float w = px * sx, h = px * sy;
    Vec2 feetPx{s->x, s->y - lift};
    Vec2 center{feetPx.x, feetPx.y - h * kFigureFeetRow + h / 2};
    Vec2 pivot = feetPx;  // lean around the feet
    // The centre is turned around the feet by the same angle that the sprite is given below. Both
    // must match, or the feet would slide as the figure leans.
    Vec2 rc = rotateAround(center, pivot, flip ? tilt : -tilt);

    // Pushed before the figure, so the picture covers all of it but the edge.
    Node::Ptr outline = n.find(kOutlinePart);
    if (outline && outline->activeSelf()) {
        float pulse = 0.65f + 0.35f * std::sin(static_cast<float>(time_) * 7);
        SpriteItem o =
            sprite(look.art, rc, {w, h}, Color(1, 1, 1, pulse * alpha), flip ? tilt : -tilt, flip);
        o.outline = true;
        out.push_back(std::move(o));
    }
    if (tex) {
        out.push_back(
            sprite(look.art, rc, {w, h}, withAlpha(tint, alpha), flip ? tilt : -tilt, flip));
    } else {
        out.push_back(ellipse(rc, {w * 0.35f, h * 0.4f}, withAlpha(tint, alpha),
                              withAlpha(darken(tint, 0.3f), alpha)));
    }
    // Kept for walk() to draw after all billboards. Dying figures get no badge.
    if (look.family && state != "death") badges_.push_back({look.info.level, feetPx, ppu, alpha});

    // Health bar: screen aligned above the head, sized by distance.
    Node::Ptr hp = n.find(kHealthBarPart);
    if (hp && hp->activeSelf() && state != "death") {
        Node::Ptr prog = hp->find(kHealthFillPart);
        // The fill part's x scale is the health shown; without such a part the bar is full.
        float frac = prog ? std::clamp(prog->scale.x, 0.f, 1.f) : 1.f;
        Color bar = Color::hex(0x4ee44e);
        if (prog) {
            // The fill's sprite decides first, then a colour of its own if it has one; a plain
            // white fill stays green.
            if (isRedHealthFill(prog->sprite))
                bar = Color::hex(0xf04848);
            else if (!isWhite(prog->color))
                bar = prog->color;
        }
        // The bar gets smaller with distance but not below 40 x 10, so it stays readable. A figure
        // scaled below 1 does not narrow it either.
        float bw = std::max(0.95f * ppu * std::max(sc.x, 1.f), 40.f),
              bh = std::max(0.16f * ppu, 10.f);
        // The snapping is done in target pixels and turned back into canvas units: at scale 2 a
        // width of 50 is 100 pixels, snaps to 101 and comes back as 50.5. The scale test avoids
        // dividing by zero.
        if (target_.steppedSizes && target_.scale > 0) {
            bw = static_cast<float>(snapSize(bw * target_.scale)) / target_.scale;
            bh = static_cast<float>(snapSize(bh * target_.scale)) / target_.scale;
        }
        Vec2 bc{feetPx.x, feetPx.y - h * kFigureFeetRow - bh * 1.2f};
        Color back = isWhite(hp->color) ? Color::hex(0x1a1026) : hp->color;
        out.push_back(BarItem{bc,
                              {bw, bh},
                              frac,
                              withAlpha(back, 0.85f * alpha),
                              withAlpha(lighten(bar, 0.35f), alpha),
                              withAlpha(darken(bar, 0.15f), alpha)});
    }
}

// Gives each living node a lasting number to seed its offsets and particles. The address alone
// will not do, as a new node may be made where an old one was; the expired check catches that and
// hands out a fresh number. The node must be owned by a shared pointer.
uint64_t SceneWalk::serialOf(const Node& n) {
    Serial& s = serials_[&n];
    if (s.node.expired()) {  // first seen, or a new node where a gone one was
        s.node = std::const_pointer_cast<Node>(n.shared_from_this());
        s.number = ++nextSerial_;
    }
    return s.number;
}

// The level badge of a unit on the board: on the front left corner of its cell, a fixed share
// of the cell at every level, so badges never grow into each other or over the neighbours.
void SceneWalk::badge(const PendingBadge& b, std::vector<DrawItem>& out) {
    const float scale = target_.scale;
    float r = kBadgeRadius * b.ppu;
    // Snaps the diameter rather than the radius, in target pixels: r = 20 at scale 2 is 80 pixels
    // across, which snaps to 79 and gives r = 19.75.
    if (target_.steppedSizes && scale > 0)
        r = static_cast<float>(snapSize(2 * r * scale)) / scale / 2;
    // Below 4 target pixels of radius a number could not be read, so the badge is left out.
    if (r * scale < 4) return;
    Vec2 c{b.feet.x - 0.4f * b.ppu, b.feet.y - 0.12f * b.ppu};
    Color tier = levelBadgeColor(b.level);
    Color ink = Color::hex(0x2a1a2e, b.alpha);
    // From back to front: a shadow set a little lower, a dark ring 10% wider than the disc, the
    // disc, then the number.
    out.push_back(ellipse({c.x, c.y + r * 0.12f}, {r * 1.14f, r * 1.14f},
                          Color(0, 0, 0, 0.35f * b.alpha), Color(0, 0, 0, 0.35f * b.alpha)));
    out.push_back(ellipse(c, {r * 1.1f, r * 1.1f}, ink, ink));
    out.push_back(ellipse(c, {r, r}, withAlpha(lighten(tier, 0.45f), b.alpha),
                          withAlpha(darken(tier, 0.15f), b.alpha)));
    // Levels from 10 on use a smaller font so that two digits fit the same disc.
    out.push_back(text(std::to_string(b.level), {c.x, c.y + r * 0.04f}, {r * 1.8f, r * 1.6f},
                       r * (b.level >= 10 ? 1.1f : 1.3f), ink, TextAlign::Center, 0));
}

void SceneWalk::projectile(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    Vec3 p = n.worldPosition();
    Trail& tr = trails_[&n];
    // Expired means that the trail is new or belonged to a gone node at the same address. Its old
    // points must go, or the ribbon would start at another projectile's path.
    if (tr.node.expired()) {
        tr.node = std::const_pointer_cast<Node>(n.shared_from_this());
        tr.points.clear();
    }
    tr.seen = frame_;
    // A point is added only after a move of more than 0.001 units, so a resting projectile does
    // not fill its trail with one place. The oldest points go once there are more than 12.
    if (tr.points.empty() || (tr.points.back() - p).sqrLength() > 1e-6f) tr.points.push_back(p);
    while (tr.points.size() > 12) tr.points.pop_front();
    Color head = withAlpha(n.color, 1);
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    float width = std::max(0.16f * ppu, 6.f);
    // Trail: a ribbon from the oldest point (thin, clear) to the head (wide, bright).
    std::vector<Vec2> pts;
    // The trail is kept in world space and projected anew each frame, so it stays in place when
    // the camera moves.
    for (auto& q : tr.points)
        if (auto sq = projectToCanvas(camera, q)) pts.push_back({sq->x, sq->y});
    if (pts.size() >= 2) {
        // Triangles are costly one by one on the software path and the points of a flight
        // lie nearly on a line: points within half a target pixel of the straight piece
        // between their neighbours are left out (width and colour keep following the
        // point's place along the trail).
        std::vector<size_t> kept{0};
        // Half a target pixel in canvas units, 0.25 at scale 2. The lower limit on the scale
        // avoids dividing by zero.
        float tol = 0.5f / std::max(target_.scale, 1e-3f);
        // `a` is the last point kept and j tries to reach further. As soon as a point between them
        // is off the line, j - 1 is kept and becomes the new start. At j = pts.size() the test is
        // false from the outset, so the last point is always kept and the list has at least two
        // entries.
        for (size_t a = 0, j = 2; j <= pts.size(); ++j) {
            bool straight = j < pts.size();
            for (size_t m = a + 1; straight && m < j; ++m) {
                Vec2 d = pts[j] - pts[a], e = pts[m] - pts[a];
                float len = std::sqrt(d.x * d.x + d.y * d.y);
                // The cross product over the length is the distance from the line. If both ends
                // nearly coincide there is no line, and the distance to the start is used.
                float off = len > 1e-3f ? std::fabs(d.x * e.y - d.y * e.x) / len
                                        : std::sqrt(e.x * e.x + e.y * e.y);
                straight = off <= tol;
            }
            if (!straight) kept.push_back(a = j - 1);
        }
        TrianglesItem ribbon;
        for (size_t k = 0; k < kept.size(); ++k) {
            size_t i = kept[k];
            // Each point looks towards the next kept one, and the last looks back to the one
            // before, which exists because at least two are kept.
            Vec2 d = k + 1 < kept.size() ? pts[kept[k + 1]] - pts[i] : pts[i] - pts[kept[k - 1]];
            float l = std::sqrt(d.x * d.x + d.y * d.y);
            Vec2 nrm = l > 1e-3f ? Vec2{-d.y / l, d.x / l} : Vec2{0, 1};
            // Uses the place in the full trail, not among the kept points, so leaving points out
            // does not shift width or colour. Point 3 of 7 (counted from 0) gives 0.5.
            float share = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
            float hw = width * 0.5f * share;
            Color c = lerp(withAlpha(lighten(head, 0.2f), 0), withAlpha(head, 0.85f), share);
            ribbon.vertices.push_back({pts[i] + nrm * hw, c, {}});
            ribbon.vertices.push_back({pts[i] - nrm * hw, c, {}});
            if (k > 0) {
                // Each kept point adds two vertices, joined to the pair before. For k = 1 this
                // gives the triangles 0, 1, 2 and 1, 3, 2.
                int b = static_cast<int>(k) * 2;
                for (int q : {b - 2, b - 1, b, b - 1, b + 1, b}) ribbon.indices.push_back(q);
            }
        }
        out.push_back(std::move(ribbon));
    }
    // The soft glow goes under the small bright core, and both cover the wide end of the ribbon.
    out.push_back(
        sprite("fx:dot", {s->x, s->y}, {width * 3.2f, width * 3.2f}, withAlpha(head, 0.75f)));
    out.push_back(
        ellipse({s->x, s->y}, {width * 0.55f, width * 0.55f}, Color::white(), lighten(head, 0.5f)));
}

// Draws a particle effect from its progress alone. No particle is stored: each place is worked out
// anew from the seed and the progress, so a frame can be drawn in isolation. An unknown kind ends
// in the plain growing dot.
void SceneWalk::effect(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    auto fx = n.getBehaviour<ParticleEffect>();
    if (!fx) return;
    float pr = fx->progress();
    Vec3 p = n.worldPosition();
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    Vec2 c{s->x, s->y};
    // The play count is part of the seed, so a replay scatters differently while the particles
    // keep their paths within one play.
    uint64_t seed = serialOf(n) * 31u + static_cast<uint64_t>(fx->playCount);
    // `k` picks separate values for one particle, such as angle, speed and size; it must stay
    // below 131 to keep clear of the next particle's values.
    auto rnd = [&](int i, int k) {
        return hash01(seed + static_cast<uint64_t>(i) * 131u + static_cast<uint64_t>(k));
    };
    Color tint = fx->color;
    bool custom = !isWhite(tint);
    const char* dot = "fx:dot";
    const char* star = "fx:star";
    // Full until 55% of the effect, then eased to nothing at the end.
    float fade = 1 - smooth((pr - 0.55f) / 0.45f);
    const std::string& kind = fx->kind;
    if (kind == "spawn" || kind == "merge" || kind == "skill") {
        Color base = custom ? tint
                            : (kind == "merge"   ? Color::hex(0xffd84a)
                               : kind == "skill" ? Color::hex(0x6cff9a)
                                                 : Color::hex(0x8ad8ff));
        // The radius grows from 0.3 to 1.4 units. The ring is drawn less than half as high as
        // wide, so it seems to lie on the ground.
        float rr = (0.3f + 1.1f * smooth(pr)) * ppu;
        out.push_back(sprite("fx:ring", c, {rr * 2, rr * 0.9f}, withAlpha(base, fade)));
        if (kind == "merge" && pr < 0.35f)
            out.push_back(sprite(dot, {c.x, c.y - 0.6f * ppu},
                                 Vec2{2.6f, 2.6f} * ppu * (1 - pr / 0.35f),
                                 withAlpha(Color::white(), 0.9f * (1 - pr / 0.35f))));
        int count = kind == "merge" ? 14 : 10;
        for (int i = 0; i < count; ++i) {
            float a = rnd(i, 0) * 2 * kPi;
            float sp = 0.5f + rnd(i, 1);
            float rise = (kind == "merge" ? 0.9f : 1.6f) * pr * sp;
            float outward = (kind == "merge" ? 1.3f : 0.55f) * smooth(pr) * sp;
            // The circle is flattened to 0.45 for the same ground view, and the rise is subtracted
            // because y points down.
            Vec2 q{c.x + std::cos(a) * outward * ppu,
                   c.y + std::sin(a) * outward * 0.45f * ppu - (rise + 0.3f) * ppu};
            float size = (0.18f + 0.14f * rnd(i, 2)) * ppu * (1 - 0.5f * pr);
            const char* tx = (kind == "merge" || i % 3 == 0) ? star : dot;
            out.push_back(sprite(tx, q, {size * 2, size * 2}, withAlpha(lighten(base, 0.3f), fade),
                                 pr * 180 * (rnd(i, 3) - 0.5f)));
        }
    } else if (kind == "hit") {
        Color base = custom ? tint : Color::hex(0xfff2b0);
        float k = 1 - pr;
        out.push_back(sprite(star, {c.x, c.y - 0.7f * ppu}, Vec2{1.1f, 1.1f} * ppu * (0.5f + pr),
                             withAlpha(base, k), pr * 90));
        for (int i = 0; i < 6; ++i) {
            float a = rnd(i, 0) * 2 * kPi, d = (0.2f + 0.7f * pr) * ppu;
            out.push_back(sprite(dot, {c.x + std::cos(a) * d, c.y - 0.7f * ppu + std::sin(a) * d},
                                 Vec2{0.22f, 0.22f} * ppu, withAlpha(base, k)));
        }
    } else if (kind == "blood") {
        Color base = custom ? tint : Color::hex(0xd0203a);
        for (int i = 0; i < 10; ++i) {
            // Angles are centred on straight up and spread by up to 108 degrees to each side.
            float a = (rnd(i, 0) - 0.5f) * kPi * 1.2f - kPi / 2;
            float v0 = 1.4f + rnd(i, 1) * 1.4f;
            float tt = pr * 0.7f;
            // A throw with gravity, in units with y down. At the end tt is 0.7, so a drop sent
            // straight up at speed 2 has gone 1.4 up and 2.2 down, and lies 0.8 below its start.
            float x = std::cos(a) * v0 * tt, y = std::sin(a) * v0 * tt + 4.5f * tt * tt;
            Vec2 q{c.x + x * ppu, c.y - 0.7f * ppu + y * ppu};
            float size = (0.1f + 0.08f * rnd(i, 2)) * ppu;
            out.push_back(ellipse(q, {size, size}, withAlpha(lighten(base, 0.2f), fade),
                                  withAlpha(base, fade * 0.8f)));
        }
    } else if (kind == "death") {
        Color base = custom ? tint : Color::hex(0xc8c0d8);
        for (int i = 0; i < 9; ++i) {
            float a = rnd(i, 0) * 2 * kPi;
            float d = (0.2f + 0.8f * smooth(pr)) * ppu * (0.5f + rnd(i, 1));
            Vec2 q{c.x + std::cos(a) * d,
                   c.y - 0.4f * ppu + std::sin(a) * d * 0.5f - pr * 0.8f * ppu};
            float size = (0.35f + 0.5f * pr) * ppu * (0.6f + 0.4f * rnd(i, 2));
            out.push_back(sprite(dot, q, {size * 2, size * 2}, withAlpha(base, 0.7f * (1 - pr))));
        }
    } else if (kind == "coin") {
        for (int i = 0; i < 8; ++i) {
            // A narrower spray than blood, up to 81 degrees from straight up, with the same kind
            // of fall below.
            float a = (rnd(i, 0) - 0.5f) * kPi * 0.9f - kPi / 2;
            float v0 = 2.2f + rnd(i, 1) * 1.2f;
            float tt = pr * 0.9f;
            float x = std::cos(a) * v0 * tt, y = std::sin(a) * v0 * tt + 5 * tt * tt;
            Vec2 q{c.x + x * ppu, c.y - 0.5f * ppu + y * ppu};
            float size = 0.42f * ppu;
            // Narrowing the coin between 100% and 30% of its width makes it seem to spin; it makes
            // six half turns over the effect.
            float spin = std::fabs(std::cos((pr * 6 + rnd(i, 2)) * kPi));
            out.push_back(sprite("icon:coin", q, {size * (0.3f + 0.7f * spin), size},
                                 withAlpha(Color::white(), fade)));
        }
    } else {
        out.push_back(sprite(dot, c, Vec2{1, 1} * ppu * (0.5f + pr),
                             withAlpha(custom ? tint : Color::white(), 1 - pr)));
    }
}

void SceneWalk::dragon(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    Vec3 p = n.worldPosition();
    auto s = projectToCanvas(camera, p);
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    // The two wing pictures alternate, each shown for an eighth of a second.
    bool up = std::fmod(time_ * 4, 1.0) < 0.5;
    const char* name = dragonSprite(up);
    const PictureSize* t = pictures_->picture(name);
    if (!t) return;
    // The height comes from the node, or 1.3 units if it has none, and the width follows from the
    // picture's proportions. Without a known picture nothing is drawn, not even the shadow.
    float h = (n.size.y > 0 ? n.size.y : 1.3f) * n.worldScale().y * ppu;
    float w = h * static_cast<float>(t->w) / static_cast<float>(t->h);
    float bob = std::sin(static_cast<float>(time_) * 3) * 0.06f * h;
    bool faceLeft = std::sin(n.rotation.y * kPi / 180.f) < 0;
    // A soft shadow on the ground below so it reads as flying.
    if (auto g = projectToCanvas(camera, {p.x, 0, p.z}))
        out.push_back(
            sprite("fx:shadow", {g->x, g->y}, {w * 0.6f, w * 0.15f}, Color(1, 1, 1, 0.6f)));
    // The bobbing moves only the picture; the shadow stays still, which adds to the sense of
    // height.
    out.push_back(sprite(name, {s->x, s->y + bob}, {w, h}, n.color, 0, faceLeft));
}

void SceneWalk::worldText(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    auto s = projectToCanvas(camera, n.worldPosition());
    if (!s) return;
    // The size does not depend on the distance, so world texts are equally readable near and far.
    // Those below 2 canvas units are skipped.
    float size = n.fontSize * std::fabs(n.worldScale().x);
    if (size < 2) return;
    out.push_back(text(n.text, {s->x, s->y}, {0, 0}, size, n.textColor, TextAlign::Center, 0));
}

void SceneWalk::worldVisual(const Node& n, const Camera& camera, std::vector<DrawItem>& out) {
    auto s = projectToCanvas(camera, n.worldPosition());
    if (!s) return;
    float ppu = canvasPixelsPerUnit(camera, s->z);
    Vec3 sc = n.worldScale();
    // Sizes are in world units and shrink with distance. A negative size is taken as 0, and a
    // negative scale gives a negative result; the test below drops both.
    Vec2 size{std::max(n.size.x, 0.f) * sc.x * ppu, std::max(n.size.y, 0.f) * sc.y * ppu};
    if (size.x <= 0 || size.y <= 0) return;
    Vec2 c{s->x, s->y};
    switch (n.visual) {
        case Visual::Rect:
            out.push_back(rect(c, size, n.color, n.rotation.z));
            break;
        case Visual::RoundRect:
            out.push_back(roundRect(c, size, n.cornerRadius * ppu, n.color, n.color, n.rotation.z));
            break;
        case Visual::Circle:
            out.push_back(ellipse(c, size * 0.5f, n.color, n.color));
            break;
        case Visual::Sprite:
            // The picture is stretched to the node's size here, while interfaceNode() keeps its
            // proportions.
            out.push_back(sprite(n.sprite, c, size, n.color, n.rotation.z));
            break;
        // collect() adds a node as a visual only when it has one, so this case just completes the
        // switch.
        case Visual::None:
            break;
    }
}

}  // namespace ma::render
