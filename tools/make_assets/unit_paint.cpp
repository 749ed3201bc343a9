/*
 * Draws the game's sprites from code. paintSprite takes a name, strips an optional suffix, asks
 * describeSprite for the kind of unit, makes a Picture of a fitting size and hands it to a
 * painter; names it does not match go on to paintPvpSprite. The painters stack shapes back to
 * front, so the order of calls is the order of layers, often a dark kInk shape with a smaller
 * coloured one over it. Y grows downwards. Figures use fixed positions on a 256-pixel square,
 * while icons largely use fractions of their width.
 */
#include "make_assets/unit_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "make_assets/pvp_art.h"

namespace ma::render {

namespace {

constexpr float kPi = 3.14159265358979f;
// The figures' coordinates, such as the centre line at 128 and the feet near 238, are written for
// this size, so changing it alone would leave them off centre. paintHeroIcon also uses it as the
// row length of its source pixels.
constexpr int kUnitSize = 256;

// The box of an ellipse plus 2 pixels on every side, which leaves space for soft edges: a radius
// of 28 at (40, 40) gives 10..70 both ways.
Bounds around(float cx, float cy, float rx, float ry) {
    return {cx - rx - 2, cy - ry - 2, cx + rx + 2, cy + ry + 2};
}

Bounds boundsOf(const std::vector<Vec2>& pts, float pad = 2) {
    // Starts inside out, so the first point sets all four sides. An empty list would return this
    // inverted box, so callers pass at least one point.
    Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (Vec2 p : pts) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
}

void poly(Picture& p, std::vector<Vec2> pts, const Paint& paint) {
    // The box has to be taken before the points are moved into the polygon, because pts is empty
    // or unspecified after that.
    Bounds b = boundsOf(pts);
    p.fill(polygon(std::move(pts)), paint, b);
}
void poly(Picture& p, std::vector<Vec2> pts, Color c) {
    poly(p, std::move(pts), solid(c));
}

void disc(Picture& p, float cx, float cy, float r, const Paint& paint) {
    p.fill(circle(cx, cy, r), paint, around(cx, cy, r, r));
}
void disc(Picture& p, float cx, float cy, float r, Color c) {
    disc(p, cx, cy, r, solid(c));
}
void oval(Picture& p, float cx, float cy, float rx, float ry, const Paint& paint) {
    p.fill(ellipse(cx, cy, rx, ry), paint, around(cx, cy, rx, ry));
}
void oval(Picture& p, float cx, float cy, float rx, float ry, Color c) {
    oval(p, cx, cy, rx, ry, solid(c));
}
void line(Picture& p, Vec2 a, Vec2 b, float r, Color c) {
    // The ends may come in any order, so the box sorts them with min and max before adding the
    // stroke radius.
    p.fill(capsule(a, b, r), c,
           {std::min(a.x, b.x) - r - 2, std::min(a.y, b.y) - r - 2, std::max(a.x, b.x) + r + 2,
            std::max(a.y, b.y) + r + 2});
}
// The points come as start, middle, end in the order a, c, b. The box spans all three and is
// widened by the radius, so a bend towards the middle point stays inside it.
void curve(Picture& p, Vec2 a, Vec2 c, Vec2 b, float r, Color col) {
    Bounds bb = boundsOf({a, b, c}, r + 2);
    p.fill(curveStroke(a, c, b, r), col, bb);
}

// The shared outline colour. Painters lay a shape in it first and a slightly smaller coloured one
// on top, and the difference in size is the width of the outline.
const Color kInk = Color::hex(0x2a1a2e);

Color tierColor(int level) {
    return levelBadgeColor(level);
}

// Reads the digits from position from to the end. Nothing there, or a single character that is no
// digit, gives 0: "map:12" from 4 gives 12, while "map:1a" and "map:-1" give 0. Callers cannot
// tell a failed read from a written 0.
int parseLevel(const std::string& s, size_t from) {
    if (from >= s.size()) return 0;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return 0;
    return std::atoi(s.c_str() + from);
}

// Sits in the top-left corner at a fixed place, so it belongs on the 256-pixel figures. Without a
// text painter the disc is still drawn, just with no number. Levels of two digits get a smaller
// size, 30 instead of 36, to fit the same disc.
void badge(Picture& p, int level, const TextPainter& text) {
    float cx = 40, cy = 40, r = 28;
    Color c = tierColor(level);
    disc(p, cx, cy + 3, r + 3, Color(0, 0, 0, 0.35f));
    disc(p, cx, cy, r + 3, kInk);
    disc(p, cx, cy, r, radial(lighten(c, 0.45f), darken(c, 0.15f), cx - 8, cy - 10, r * 1.6f));
    if (text) text(p, std::to_string(level), cx, cy + 1, level >= 10 ? 30.f : 36.f, kInk);
}

// The gradient is round with radius rx while the oval is only 0.22 as high, so the shadow fades
// out to the left and right but ends more firmly at its upper and lower edge.
void groundShadow(Picture& p, float cx, float y, float rx) {
    oval(p, cx, y, rx, rx * 0.22f, radial(Color(0, 0, 0, 0.35f), Color(0, 0, 0, 0), cx, y, rx));
}

// Monster family: round blobby melee creatures that warm in colour and grow horns, teeth
// and spikes with every level.
void paintMonster(Picture& p, int L, const TextPainter& text, bool withBadge) {
    // Runs from 0 at level 1 to 1 at level 11 and drives the colour, which gets more saturated and
    // a little darker. The level must be 1 to 11, since hues has eleven entries and is read at L -
    // 1 without a check.
    float t = static_cast<float>(L - 1) / 10.f;
    static const float hues[] = {195, 170, 135, 95, 58, 42, 28, 14, 2, 348, 330};
    Color body = hsv(hues[L - 1], 0.62f + 0.25f * t, 0.95f - 0.12f * t);
    Color dark = darken(body, 0.35f);
    Color light = lighten(body, 0.45f);
    // Level 1 is 62 by 54 and level 11 is 98 by 88. The centre is worked out from the feet, so the
    // body grows upwards while it keeps standing on the same line: cy is 178 at level 1 and 144 at
    // level 11.
    float rx = 62 + 3.6f * static_cast<float>(L - 1), ry = 54 + 3.4f * static_cast<float>(L - 1);
    float cx = 128, feet = 238, cy = feet - ry - 6;

    if (L >= 9) {  // aura of the top levels
        Color aura = L == 11 ? Color::hex(0xffd54a, 0.55f) : withAlpha(lighten(body, 0.3f), 0.35f);
        p.glow(ellipse(cx, cy, rx, ry), aura, L == 11 ? 26.f : 16.f, around(cx, cy, rx, ry));
    }
    groundShadow(p, cx, feet - 2, rx * 0.95f);

    // Back spikes from level 6.
    if (L >= 6) {
        // Three spikes at level 6, one more per level, eight at level 11. The middle of each of n
        // equal slices between 27 and 153 degrees carries one, so three spikes stand at 48, 90 and
        // 132 degrees.
        int n = 3 + (L - 6);
        for (int i = 0; i < n; ++i) {
            float a = kPi * (0.15f + 0.7f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n));
            // The base lies at 92% of the body's radius. The body is painted later and covers it,
            // so the spike seems to grow out of the back.
            float bx = cx - std::cos(a) * rx * 0.92f, by = cy - std::sin(a) * ry * 0.92f;
            float h = 16 + 2.5f * static_cast<float>(L - 6);
            // A unit vector pointing outwards. Turned by a quarter it becomes (-oy, ox), which
            // places the two base corners 10 pixels to either side.
            float ox = -std::cos(a), oy = -std::sin(a);
            poly(p,
                 {{bx - oy * 10, by + ox * 10},
                  {bx + ox * h, by + oy * h},
                  {bx + oy * 10, by - ox * 10}},
                 L == 11 ? Color::hex(0xffd54a) : dark);
        }
    }
    // Horns from level 3, curving out and growing.
    if (L >= 3) {
        // The horns grow by 5 pixels a level, from 12 at level 3 to 52 at level 11. From level 5
        // the tip leans outwards by 0.8 of that length instead of 0.2.
        float hl = 12 + 5.f * static_cast<float>(L - 3);
        Color horn = L >= 9 ? Color::hex(0xfff0c0) : Color::hex(0xf2e6d0);
        for (int s = -1; s <= 1; s += 2) {
            // At this distance from the centre the top of the body is at about 0.88 of ry, so a
            // base at 0.8 ends up hidden once the body is painted.
            float bx = cx + static_cast<float>(s) * rx * 0.48f, by = cy - ry * 0.8f;
            float tipx = bx + static_cast<float>(s) * hl * (L >= 5 ? 0.8f : 0.2f), tipy = by - hl;
            poly(p, {{bx - 11, by + 6}, {tipx, tipy}, {bx + 11, by + 6}},
                 vertical(horn, darken(horn, 0.25f), tipy, by));
            if (L >= 8)
                line(p, {bx - static_cast<float>(s) * 2, by - hl * 0.35f},
                     {bx + static_cast<float>(s) * 6, by - hl * 0.32f}, 2, darken(horn, 0.35f));
        }
        if (L >= 10) {  // a third, central horn
            poly(
                p,
                {{cx - 10, cy - ry * 0.92f}, {cx, cy - ry - hl * 0.8f}, {cx + 10, cy - ry * 0.92f}},
                vertical(Color::hex(0xffd54a), Color::hex(0xc99700), cy - ry - hl, cy - ry));
        }
    }
    // Feet.
    for (int s = -1; s <= 1; s += 2)
        oval(p, cx + static_cast<float>(s) * rx * 0.45f, feet - 10, rx * 0.28f, 12, dark);
    // Body with an outline, a soft top-left light and a lighter belly.
    oval(p, cx, cy, rx + 4, ry + 4, kInk);
    // Painted after the spikes, horns and feet, whose inner ends it hides. The ink ellipse before
    // it is 4 pixels larger and shows as the outline.
    oval(p, cx, cy, rx, ry, vertical(lighten(body, 0.15f), darken(body, 0.22f), cy - ry, cy + ry));
    oval(p, cx - rx * 0.3f, cy - ry * 0.45f, rx * 0.38f, ry * 0.25f,
         radial(withAlpha(light, 0.7f), withAlpha(light, 0), cx - rx * 0.3f, cy - ry * 0.45f,
                rx * 0.4f));
    // The belly is partly transparent, so the body's own shading still shows through it.
    oval(p, cx, cy + ry * 0.42f, rx * 0.55f, ry * 0.42f, withAlpha(lighten(body, 0.35f), 0.75f));
    if (L >= 3 && L <= 8) {  // spots
        // The integer division gives three spots for levels 3 to 5 and four for 6 to 8. Steps of
        // 2.1 radians, about 120 degrees, spread them round the body, and their radius alternates
        // between 5 and 8.
        for (int i = 0; i < 2 + L / 3; ++i) {
            float a = static_cast<float>(i) * 2.1f + 0.4f;
            float sx = cx + std::cos(a) * rx * 0.7f, sy = cy + std::sin(a) * ry * 0.35f - ry * 0.1f;
            disc(p, sx, sy, 5 + static_cast<float>(i % 2) * 3, withAlpha(dark, 0.45f));
        }
    }
    // Arms with claws from level 4.
    if (L >= 4) {
        for (int s = -1; s <= 1; s += 2) {
            // The arms are centred just outside the body's edge. The claws reach 22 pixels down
            // while the outlined paw ends at 17, so their tips stick out by 5.
            float ax = cx + static_cast<float>(s) * (rx + 2), ay = cy + ry * 0.15f;
            oval(p, ax, ay, 13, 17, kInk);
            oval(p, ax, ay, 10, 14, body);
            for (int k = -1; k <= 1; ++k)
                poly(p,
                     {{ax + static_cast<float>(k) * 6 - 3, ay + 10},
                      {ax + static_cast<float>(k) * 6, ay + 22},
                      {ax + static_cast<float>(k) * 6 + 3, ay + 10}},
                     Color::hex(0xfff6e0));
        }
    }
    // Eyes: big and friendly at first, angry from level 5, glowing from level 9.
    float eyeY = cy - ry * 0.12f, eyeDx = rx * 0.34f, eyeR = 15 + 0.6f * static_cast<float>(L);
    bool glowing = L >= 9;
    for (int s = -1; s <= 1; s += 2) {
        float ex = cx + static_cast<float>(s) * eyeDx;
        if (glowing)
            p.glow(circle(ex, eyeY, eyeR * 0.7f), Color::hex(L == 11 ? 0xffe066 : 0xff5533, 0.7f),
                   12, around(ex, eyeY, eyeR, eyeR));
        disc(p, ex, eyeY, eyeR + 3, kInk);
        disc(p, ex, eyeY, eyeR, glowing ? Color::hex(0xfff3a0) : Color::white());
        // The pupils sit 2 pixels towards the outside, mirrored by s, while the white glint stays
        // at the upper left of both eyes so the light comes from one side.
        disc(p, ex + static_cast<float>(s) * 2, eyeY + 2, eyeR * 0.5f,
             glowing ? Color::hex(0xd02000) : kInk);
        disc(p, ex - eyeR * 0.25f, eyeY - eyeR * 0.35f, eyeR * 0.22f, Color(1, 1, 1, 0.9f));
        if (L >= 5) {
            float by = eyeY - eyeR - 6;
            line(p, {ex - static_cast<float>(s) * eyeR * 1.0f, by - 8},
                 {ex + static_cast<float>(s) * eyeR * 0.9f, by + 3}, 4.5f, kInk);
        }
    }
    if (L >= 10) {  // third eye
        float ey = cy - ry * 0.5f;
        // Placed above the pair at half the body's height, in the same yellow and red as the
        // glowing eyes, which these levels also have.
        disc(p, cx, ey, 11, kInk);
        disc(p, cx, ey, 8, Color::hex(0xfff3a0));
        disc(p, cx, ey, 4, Color::hex(0xd02000));
    }
    // Mouth and teeth.
    float my = cy + ry * 0.3f, mw = rx * (0.28f + 0.03f * static_cast<float>(L));
    // Level 1 gets a plain smile stroke; from level 2 on the mouth is an open oval with tongue and
    // teeth, growing in height by 1.6 pixels a level.
    if (L == 1) {
        curve(p, {cx - mw * 0.6f, my - 4}, {cx, my + 12}, {cx + mw * 0.6f, my - 4}, 3.5f, kInk);
    } else {
        float mh = 10 + 1.6f * static_cast<float>(L);
        oval(p, cx, my, mw, mh, kInk);
        oval(p, cx, my + mh * 0.45f, mw * 0.55f, mh * 0.35f, Color::hex(0xe0506a));
        // Two teeth below level 5, then 2 + L up to a limit of ten: seven at level 5, nine at
        // level 7, ten from level 8.
        int teeth = L < 5 ? 2 : std::min(2 + L, 10);
        float tw = mw * 2 / static_cast<float>(teeth);
        for (int i = 0; i < teeth; ++i) {
            // Each tooth stands in the middle of its share of the mouth's width. Below level 5
            // this is replaced further down by two places at 0.45 of the half width.
            float tx = cx - mw + tw * (static_cast<float>(i) + 0.5f);
            // Below level 5 both teeth are fangs; from level 8 the first and last are. A fang
            // takes 0.9 of the mouth's half height instead of 0.45.
            bool fang = (L >= 8 && (i == 0 || i == teeth - 1)) || L < 5;
            float th = fang ? mh * 0.9f : mh * 0.45f;
            if (L < 5) tx = cx + (i == 0 ? -mw * 0.45f : mw * 0.45f);
            float half = L < 5 ? 6.f : tw * 0.45f;
            poly(p,
                 {{tx - half, my - mh * 0.75f},
                  {tx, my - mh * 0.75f + th},
                  {tx + half, my - mh * 0.75f}},
                 Color::white());
        }
    }
    // Last, so no horn or aura covers the number.
    if (withBadge) badge(p, L, text);
}

// Warrior family: helmeted ranged figures, bows for the first levels, glowing staffs above,
// armour and colours getting richer with every level.
void paintWarrior(Picture& p, int L, const TextPainter& text, bool withBadge) {
    // One hue per level, read at L - 1 without a check, so the level must be 1 to 11.
    static const float hues[] = {100, 135, 175, 205, 222, 250, 275, 300, 350, 40, 48};
    Color cloth = hsv(hues[L - 1], L >= 10 ? 0.25f : 0.65f, L >= 10 ? 0.98f : 0.82f);
    // These two flags split the levels into three looks: 1 to 5 with bow and helmet, 6 to 8 with
    // staff and pointed hood, 9 to 11 with staff and golden winged helmet.
    bool mage = L >= 6;
    bool gold = L >= 9;
    Color metal =
        gold ? Color::hex(0xf4c430) : (L >= 2 ? Color::hex(0xb9c3cf) : Color::hex(0x8a5a35));
    // Grows from 0.8 at level 1 to 1.0 at level 11.
    float k = 0.8f + 0.02f * static_cast<float>(L - 1);  // figure scale
    float cx = 124, feet = 238;
    // Positions are written as offsets from the centre line and heights above the feet, then
    // scaled. A larger dy is further up: Y(150) is 238 - 120 = 118 at level 1 and 88 at level 11,
    // so the feet stay put as the figure grows.
    auto X = [&](float dx) { return cx + dx * k; };
    auto Y = [&](float dy) { return feet - dy * k; };

    if (L >= 8) {
        Color aura = L == 11 ? Color::hex(0xffe27a, 0.55f) : withAlpha(lighten(cloth, 0.3f), 0.35f);
        p.glow(ellipse(X(0), Y(95), 58 * k, 95 * k), aura, L == 11 ? 26.f : 14.f,
               around(X(0), Y(95), 60 * k, 100 * k));
    }
    if (L == 11) {  // halo
        // Painted before the figure, so the head and crown stand in front of the halo.
        p.fill(ring(ellipse(X(0), Y(205), 44 * k, 12 * k), 7), Color::hex(0xffe27a),
               around(X(0), Y(205), 50 * k, 18 * k));
    }
    groundShadow(p, cx, feet - 2, 60 * k);

    // Cape from level 4.
    if (L >= 4) {
        Color cape = gold ? Color::hex(0xc0182c) : Color::hex(0xb02a3a);
        // Comes before the legs and torso, which cover its middle and leave it showing at the
        // sides.
        poly(p, {{X(-34), Y(120)}, {X(34), Y(120)}, {X(50), Y(14)}, {X(-50), Y(14)}},
             vertical(cape, darken(cape, 0.35f), Y(120), Y(14)));
    }
    // Legs and boots.
    for (int s = -1; s <= 1; s += 2) {
        // Leg and boot mirror with s. The boot is moved 3 more pixels outwards, so the toes point
        // away from each other.
        float lx = X(static_cast<float>(s) * 15);
        p.fill(roundRect(lx, Y(30), 10 * k, 24 * k, 6), kInk, around(lx, Y(30), 12 * k, 26 * k));
        p.fill(roundRect(lx, Y(30), 7 * k, 21 * k, 5), darken(cloth, 0.45f),
               around(lx, Y(30), 10 * k, 24 * k));
        p.fill(roundRect(lx + static_cast<float>(s) * 3, Y(10), 13 * k, 9 * k, 5),
               Color::hex(0x4a2c1a), around(lx, Y(10), 16 * k, 11 * k));
    }
    // Torso (robe for mages).
    std::vector<Vec2> torso =
        mage
            ? std::vector<Vec2>{{X(-26), Y(118)}, {X(26), Y(118)}, {X(44), Y(22)}, {X(-44), Y(22)}}
            : std::vector<Vec2>{{X(-30), Y(118)}, {X(30), Y(118)}, {X(34), Y(46)}, {X(-34), Y(46)}};
    {
        std::vector<Vec2> outline = torso;
        // Pushes each corner 4 pixels away from the centre line. The lines after it move corners 0
        // and 1 up and 2 and 3 down, so both torso shapes must list their points as top left, top
        // right, bottom right, bottom left.
        for (auto& v : outline) v.x += (v.x < cx ? -4 : 4);
        outline[0].y -= 4;
        outline[1].y -= 4;
        outline[2].y += 4;
        outline[3].y += 4;
        poly(p, outline, kInk);
        poly(p, torso, vertical(lighten(cloth, 0.15f), darken(cloth, 0.25f), Y(118), Y(30)));
    }
    // Belt and chest plate.
    p.fill(roundRect(X(0), Y(58), 34 * k, 6 * k, 3), Color::hex(0x5a3a22),
           around(X(0), Y(58), 36 * k, 8 * k));
    disc(p, X(0), Y(58), 6 * k, Color::hex(0xf4c430));
    if (L >= 5) {
        // The plate is drawn twice, in ink and then 3 units smaller in metal, over the torso but
        // before the shoulder pads.
        p.fill(roundRect(X(0), Y(92), 22 * k, 22 * k, 8), kInk,
               around(X(0), Y(92), 26 * k, 26 * k));
        p.fill(roundRect(X(0), Y(92), 19 * k, 19 * k, 7),
               vertical(lighten(metal, 0.3f), darken(metal, 0.2f), Y(110), Y(74)),
               around(X(0), Y(92), 22 * k, 22 * k));
        if (L >= 7) disc(p, X(0), Y(92), 7 * k, mage ? Color::hex(0x6ee7ff) : Color::hex(0xe0303a));
    }
    // Shoulder pads from level 4.
    if (L >= 4) {
        for (int s = -1; s <= 1; s += 2) {
            float sx = X(static_cast<float>(s) * 32), sy = Y(112);
            // The pads overlap the upper corners of the torso and the cape, hiding where the two
            // meet.
            oval(p, sx, sy, 17 * k, 12 * k, kInk);
            oval(p, sx, sy, 14 * k, 9 * k,
                 vertical(lighten(metal, 0.35f), darken(metal, 0.2f), sy - 10, sy + 10));
        }
    }
    // Head.
    float hx = X(0), hy = Y(150), hr = 36 * k;
    // The head comes after the body and before any headgear, because hood and helmet are laid over
    // its upper half and leave the face below free.
    disc(p, hx, hy, hr + 4, kInk);
    disc(p, hx, hy, hr,
         radial(Color::hex(0xffe0c4), Color::hex(0xe8b08a), hx - 10, hy - 10, hr * 1.4f));
    // Eyes and a determined mouth.
    for (int s = -1; s <= 1; s += 2) {
        float ex = hx + static_cast<float>(s) * hr * 0.38f, ey = hy + hr * 0.1f;
        oval(p, ex, ey, 5.5f * k, 7 * k, kInk);
        disc(p, ex - 1.5f, ey - 2.5f, 2 * k, Color::white());
        line(p, {ex - static_cast<float>(s) * 7 * k, ey - 13 * k},
             {ex + static_cast<float>(s) * 6 * k, ey - 10 * k}, 2.6f, kInk);
    }
    curve(p, {hx - 8 * k, hy + hr * 0.5f}, {hx, hy + hr * 0.62f}, {hx + 8 * k, hy + hr * 0.5f},
          2.2f, kInk);
    oval(p, hx - hr * 0.6f, hy + hr * 0.38f, 6 * k, 4 * k, Color::hex(0xff8a8a, 0.5f));
    oval(p, hx + hr * 0.6f, hy + hr * 0.38f, 6 * k, 4 * k, Color::hex(0xff8a8a, 0.5f));

    // Headgear.
    if (mage && !gold) {  // pointed hood
        Color hood = darken(cloth, 0.1f);
        // The tip is 8 pixels right of the middle, so the hood leans a little. The ink triangle is
        // wider and taller than the coloured one that follows.
        poly(p, {{hx - hr - 10, hy + 2}, {hx + 8, hy - hr - 62 * k}, {hx + hr + 10, hy + 2}}, kInk);
        poly(p, {{hx - hr - 5, hy - 2}, {hx + 8, hy - hr - 56 * k}, {hx + hr + 5, hy - 2}},
             vertical(lighten(hood, 0.2f), hood, hy - hr - 56 * k, hy));
        p.fill(roundRect(hx, hy - 4, hr + 10, 7, 4), Color::hex(0xf4c430),
               around(hx, hy - 4, hr + 12, 9));
        // Levels 7 and 8 get three dots in a zigzag: 12 pixels apart, with the middle one 14
        // higher.
        if (L >= 7) {
            for (int i = 0; i < 3; ++i)
                disc(p, hx - 10 + static_cast<float>(i) * 12,
                     hy - hr - 10 - static_cast<float>(i % 2) * 14, 3, Color::hex(0xfff3a0));
        }
    } else {
        // A helmet dome over the top of the head.
        Shape dome =
            intersect(circle(hx, hy - 3, hr + 6), [=](float, float y) { return y - (hy - 2); });
        // The dome is a circle cut by the half plane above hy - 2. Shapes are negative inside, so
        // y - (hy - 2) keeps the points above that line. The ink version is the same shape grown
        // by 4.
        p.fill(offset(dome, 4), kInk, around(hx, hy - hr / 2, hr + 12, hr));
        p.fill(dome, vertical(lighten(metal, 0.4f), darken(metal, 0.2f), hy - hr, hy),
               around(hx, hy - hr / 2, hr + 8, hr));
        p.fill(roundRect(hx, hy - 2, hr + 8, 6, 3), darken(metal, 0.25f),
               around(hx, hy - 2, hr + 10, 8));
        if (L >= 2)
            line(p, {hx, hy - hr - 2}, {hx, hy + 8}, 3.5f, darken(metal, 0.3f));  // nose guard
        // Gold levels are left out and levels 6 to 8 wear the hood, so a plume appears on levels 3
        // to 5: blue and short first, red and taller at 5.
        if (L >= 3 && !gold) {                                                    // plume
            Color plume = L >= 5 ? Color::hex(0xe23a4a) : Color::hex(0x3a7bd5);
            float ph = L >= 5 ? 46.f : 32.f;
            curve(p, {hx, hy - hr - 4}, {hx - 10, hy - hr - ph},
                  {hx - ph * 0.9f, hy - hr - ph * 0.5f}, 9 * k, plume);
        }
        if (gold) {  // wings on the helm, a crown for the top level
            for (int s = -1; s <= 1; s += 2) {
                // The wings start at the sides of the helmet and mirror with s, including the two
                // feather tips.
                float wx = hx + static_cast<float>(s) * (hr + 4);
                poly(p,
                     {{wx, hy - 10},
                      {wx + static_cast<float>(s) * 30, hy - 46},
                      {wx + static_cast<float>(s) * 20, hy - 20},
                      {wx + static_cast<float>(s) * 34, hy - 30},
                      {wx + static_cast<float>(s) * 8, hy - 2}},
                     Color::white());
            }
            if (L >= 10) {
                // Overlaps the top of the dome by a few pixels, so the crown seems to be worn and
                // not to float. It needs both gold and level 10, which leaves 10 and 11.
                float top = hy - hr - 4;
                poly(p,
                     {{hx - 26, top + 10},
                      {hx - 30, top - 18},
                      {hx - 14, top - 4},
                      {hx, top - 26},
                      {hx + 14, top - 4},
                      {hx + 30, top - 18},
                      {hx + 26, top + 10}},
                     vertical(Color::hex(0xfff0a0), Color::hex(0xd4a000), top - 26, top + 10));
                disc(p, hx, top - 2, 5, Color::hex(0xe0303a));
            }
        }
    }

    // Weapon in the right hand: a bow (levels 1-5) or a staff with an orb (6-11).
    float handX = X(48), handY = Y(82);
    if (!mage) {
        Color wood = L >= 4 ? Color::hex(0x8b5a2b) : Color::hex(0xa0703c);
        // The bow's half height grows with the figure's scale and by 2 more pixels a level: 51.6
        // at level 1. Both ends lie on the hand's vertical line, where the straight string joins
        // them, and the bend goes to the right.
        float bh = 62 * k + static_cast<float>(L) * 2;
        curve(p, {handX, handY - bh}, {handX + 34 * k, handY}, {handX, handY + bh}, 5.5f, kInk);
        curve(p, {handX, handY - bh}, {handX + 34 * k, handY}, {handX, handY + bh}, 3.5f,
              L >= 5 ? Color::hex(0xf4c430) : wood);
        line(p, {handX, handY - bh}, {handX, handY + bh}, 1.2f, Color::hex(0xf0f0f0));
        if (L >= 3) {
            // From level 3 an arrow lies across the bow, centred on the hand, with its head
            // starting where the shaft ends.
            line(p, {handX - 30, handY}, {handX + 30, handY}, 2.2f, Color::hex(0x6b4a2a));
            poly(p, {{handX + 30, handY - 6}, {handX + 42, handY}, {handX + 30, handY + 6}},
                 Color::hex(0xcfd8e0));
        }
    } else {
        Color orb =
            L >= 10 ? Color::hex(0xffe066) : (L >= 8 ? Color::hex(0xff5cf0) : Color::hex(0x5ad8ff));
        float top = Y(185);
        line(p, {handX + 4, Y(10)}, {handX + 4, top}, 6, kInk);
        line(p, {handX + 4, Y(12)}, {handX + 4, top}, 4,
             gold ? Color::hex(0xf4c430) : Color::hex(0x7a4a26));
        // The orb grows from 11 pixels at level 6 to 19 at level 11, and its glow from 10 to 25.
        // Its centre is one radius above the staff's top, so it rests on the tip at any size.
        float orbR = 11 + static_cast<float>(L - 6) * 1.6f;
        p.glow(circle(handX + 4, top - orbR, orbR), withAlpha(orb, 0.6f),
               10 + static_cast<float>(L - 6) * 3, around(handX + 4, top - orbR, orbR, orbR));
        disc(p, handX + 4, top - orbR, orbR,
             radial(Color::white(), orb, handX, top - orbR - 4, orbR * 1.2f));
    }
    // Hand.
    disc(p, handX, handY, 9 * k, kInk);
    // The hand follows the weapon so that it closes over the bow or staff.
    disc(p, handX, handY, 7 * k, Color::hex(0xffd7b5));
    if (withBadge) badge(p, L, text);
}

// The figure has one size, and which only selects the look: from 20 on it has a dark red body,
// orange eyes, taller horns and a blue crown stone, below that purple with red eyes and stone.
void paintBoss(Picture& p, int which, const TextPainter& text) {
    bool big = which >= 20;
    Color body = big ? Color::hex(0x5b1020) : Color::hex(0x3b1f5c);
    float cx = 128, feet = 240, rx = 100, ry = 86, cy = feet - ry - 6;
    p.glow(ellipse(cx, cy, rx, ry), big ? Color::hex(0xff3a1a, 0.5f) : Color::hex(0xb05cff, 0.45f),
           20, around(cx, cy, rx, ry));
    groundShadow(p, cx, feet - 2, rx);
    for (int i = 0; i < 7; ++i) {  // spiked back
        // Seven spikes at the middle of equal slices, from about 28 to 152 degrees, built like
        // those of the monsters and also tucked under the body painted next.
        float a = kPi * (0.1f + 0.8f * (static_cast<float>(i) + 0.5f) / 7);
        float bx = cx - std::cos(a) * rx * 0.9f, by = cy - std::sin(a) * ry * 0.9f;
        float ox = -std::cos(a), oy = -std::sin(a);
        poly(p,
             {{bx - oy * 12, by + ox * 12},
              {bx + ox * 26, by + oy * 26},
              {bx + oy * 12, by - ox * 12}},
             Color::hex(0x1a0a14));
    }
    oval(p, cx, cy, rx + 5, ry + 5, kInk);
    // With the ink ellipse before it, this covers the inner ends of the spikes. The eyes, mouth,
    // horns and crown follow and lie on top.
    oval(p, cx, cy, rx, ry, vertical(lighten(body, 0.25f), darken(body, 0.3f), cy - ry, cy + ry));
    oval(p, cx, cy + ry * 0.45f, rx * 0.55f, ry * 0.38f, withAlpha(lighten(body, 0.25f), 0.8f));
    for (int s = -1; s <= 1; s += 2) {
        float ex = cx + static_cast<float>(s) * 34, ey = cy - 10;
        p.glow(circle(ex, ey, 12), Color::hex(big ? 0xffa020 : 0xff3040, 0.8f), 14,
               around(ex, ey, 14, 14));
        poly(p,
             {{ex - 18, ey - 8},
              {ex + 18, ey - 8 + static_cast<float>(s) * 6},
              {ex + 12, ey + 10},
              {ex - 12, ey + 10}},
             kInk);
        disc(p, ex, ey + 1, 8, Color::hex(big ? 0xffd040 : 0xff4050));
    }
    float my = cy + 36;
    oval(p, cx, my, 46, 22, kInk);
    for (int i = 0; i < 8; ++i) {
        // Eight teeth 11.4 pixels apart run from 40 left of the centre to about 40 right of it.
        // Numbers 1 and 6 are the long ones, each second from its end, so the row looks the same
        // from both sides.
        float tx = cx - 40 + static_cast<float>(i) * 11.4f;
        bool fang = i == 1 || i == 6;
        poly(p, {{tx - 5, my - 16}, {tx, my - 16 + (fang ? 26.f : 11.f)}, {tx + 5, my - 16}},
             Color::white());
    }
    for (int s = -1; s <= 1; s += 2) {  // great horns
        // Unlike the monsters' horns these are painted over the body, so their base is visible on
        // the forehead.
        float bx = cx + static_cast<float>(s) * 56, by = cy - ry * 0.7f;
        poly(p,
             {{bx - 14, by + 8},
              {bx + static_cast<float>(s) * 40, by - (big ? 74.f : 56.f)},
              {bx + 14, by + 6}},
             vertical(Color::hex(0xfff0d0), Color::hex(0x9a8060), by - 70, by));
    }
    // Crown.
    float top = cy - ry + 4;
    poly(p,
         {{cx - 36, top + 14},
          {cx - 42, top - 22},
          {cx - 20, top - 4},
          {cx, top - 34},
          {cx + 20, top - 4},
          {cx + 42, top - 22},
          {cx + 36, top + 14}},
         vertical(Color::hex(0xfff0a0), Color::hex(0xc99000), top - 34, top + 14));
    disc(p, cx, top + 2, 7, Color::hex(big ? 0x30d0ff : 0xe0303a));
    // The boss's mark has a "B" in place of a level. Here the disc is drawn only together with the
    // letter, so without a text painter the corner stays empty.
    if (text) {
        disc(p, 40, 40, 31, kInk);
        disc(p, 40, 40, 28, radial(Color::hex(0xff9090), Color::hex(0xb01020), 32, 30, 44));
        text(p, "B", 40, 41, 34, Color::white());
    }
}

// Heroes: three figures of their own, each with a silhouette no unit has (the knight's
// plumed helm and kite shield, the sorceress' wide hat and fire staff, the druid's antlered
// hood and beard), standing in a warm glow that marks them as heroes on the field.

void heroLegs(Picture& p, float cx, Color boot) {
    // Legs for a figure whose clothes end above the feet. They use fixed heights, from 192 to 236,
    // and the body has to be painted after them to cover the upper ends.
    for (int s = -1; s <= 1; s += 2) {
        float x = cx + static_cast<float>(s) * 16;
        p.fill(roundRect(x, 214, 12, 22, 6), kInk, around(x, 214, 14, 24));
        p.fill(roundRect(x, 214, 9, 19, 5), boot, around(x, 214, 11, 21));
    }
}

// A face shared by the heroes who show one. The mouth is not part of it: the sorceress adds a
// smile and the druid's beard covers that place.
void heroFace(Picture& p, float cx, float cy, float r, bool stern) {
    disc(p, cx, cy, r + 4, kInk);
    disc(p, cx, cy, r,
         radial(Color::hex(0xffe0c4), Color::hex(0xe3a982), cx - 10, cy - 10, r * 1.4f));
    for (int s = -1; s <= 1; s += 2) {
        float ex = cx + static_cast<float>(s) * r * 0.36f;
        oval(p, ex, cy + 4, 4.5f, 6.5f, kInk);
        disc(p, ex + 1.2f, cy + 2, 1.6f, Color::white());
        // The brows fall towards the nose, from 10 pixels above the centre at the outer end to 5
        // at the inner one, which gives the frown.
        if (stern)
            line(p, {cx + static_cast<float>(s) * r * 0.6f, cy - 10},
                 {cx + static_cast<float>(s) * r * 0.18f, cy - 5}, 2.6f, kInk);
    }
}

// Layers run from the glow through cape, legs, breastplate, tabard and shoulders to the helmet,
// then shield and sword in front. heroFace is not used, because the helmet covers the whole face.
void paintKnight(Picture& p) {
    const float cx = 128;
    const Color steel = Color::hex(0xdfe6ee), steelDark = Color::hex(0x7d8a9c);
    const Color blue = Color::hex(0x2f6fd8), gold = Color::hex(0xf4c430);
    p.glow(ellipse(cx, 140, 62, 100), Color::hex(0xffe27a, 0.45f), 22, around(cx, 140, 64, 104));
    groundShadow(p, cx, 236, 66);
    // Cape behind.
    poly(p, {{cx - 42, 100}, {cx + 42, 100}, {cx + 60, 226}, {cx - 60, 226}},
         vertical(blue, darken(blue, 0.45f), 100, 226));
    heroLegs(p, cx, steelDark);
    // Breastplate with the blue tabard and a gold sun.
    poly(p, {{cx - 38, 100}, {cx + 38, 100}, {cx + 42, 200}, {cx - 42, 200}}, kInk);
    poly(p, {{cx - 34, 104}, {cx + 34, 104}, {cx + 38, 196}, {cx - 38, 196}},
         vertical(steel, steelDark, 104, 196));
    // The tabard is narrower than the breastplate, so steel stays visible on both sides of the
    // blue.
    poly(p, {{cx - 16, 112}, {cx + 16, 112}, {cx + 20, 198}, {cx - 20, 198}},
         vertical(lighten(blue, 0.15f), darken(blue, 0.2f), 112, 198));
    disc(p, cx, 146, 11, kInk);
    disc(p, cx, 146, 9, radial(Color::hex(0xfff2a0), gold, cx - 3, 143, 12));
    for (int s = -1; s <= 1; s += 2)
        oval(p, cx + static_cast<float>(s) * 40, 108, 20, 15, vertical(steel, steelDark, 94, 122));
    // A flat-topped great helm that hides the face: a dark cross of eye slit and breaths.
    p.fill(roundRect(cx, 64, 38, 42, 12), kInk, around(cx, 64, 40, 44));
    // Ink at 38 by 42 and steel at 34 by 38 leave an outline of 4 pixels. The gold band, slits and
    // breathing holes go on top of it.
    p.fill(roundRect(cx, 64, 34, 38, 10), vertical(Color::white(), steelDark, 26, 102),
           around(cx, 64, 36, 40));
    p.fill(roundRect(cx, 30, 34, 5, 3), gold, around(cx, 30, 36, 7));
    p.fill(roundRect(cx, 66, 28, 5, 2.5f), kInk, around(cx, 66, 30, 7));
    p.fill(roundRect(cx, 80, 4, 16, 2), kInk, around(cx, 80, 6, 18));
    for (int i = -1; i <= 1; i += 2)
        for (int j = 0; j < 3; ++j)
            disc(p, cx + static_cast<float>(i) * 16, 82 + static_cast<float>(j) * 7, 1.8f, kInk);
    line(p, {cx - 22, 40}, {cx - 22, 56}, 3, Color(1, 1, 1, 0.55f));
    // Kite shield on the left arm.
    std::vector<Vec2> shield{
        {cx - 86, 118}, {cx - 40, 118}, {cx - 42, 160}, {cx - 63, 196}, {cx - 84, 160}};
    poly(p, shield, kInk);
    // The same five corners as the ink shield, moved inwards by about 4 pixels sideways and at the
    // top and 7 at the point, where the sides meet steeply.
    poly(p, {{cx - 82, 122}, {cx - 44, 122}, {cx - 46, 158}, {cx - 63, 189}, {cx - 80, 158}},
         vertical(lighten(blue, 0.2f), darken(blue, 0.3f), 122, 189));
    line(p, {cx - 63, 126}, {cx - 63, 180}, 4, gold);
    line(p, {cx - 78, 144}, {cx - 48, 144}, 4, gold);
    // Sword raised in the right hand.
    line(p, {cx + 60, 20}, {cx + 60, 150}, 7, kInk);
    // The blade is 8 pixels wide and lies over an ink stroke of radius 7, so a rim of about 3
    // pixels remains. Guard and pommel come later and cover its lower end.
    poly(p, {{cx + 56, 30}, {cx + 60, 16}, {cx + 64, 30}, {cx + 64, 140}, {cx + 56, 140}},
         vertical(Color::white(), Color::hex(0xa8b4c4), 16, 140));
    line(p, {cx + 44, 142}, {cx + 76, 142}, 5, kInk);
    line(p, {cx + 46, 142}, {cx + 74, 142}, 3, gold);
    disc(p, cx + 60, 160, 7, kInk);
    disc(p, cx + 60, 160, 5, gold);
}

// A figure with hair of flames, a circlet and a fireball over each hand. It has no legs of its
// own, because the robe reaches down to y 232, close to the shadow.
void paintSorceress(Picture& p) {
    const float cx = 128;
    const Color robe = Color::hex(0x7a1f4a), robeDark = Color::hex(0x3a0c2a);
    const Color flame = Color::hex(0xff8a1e), gold = Color::hex(0xf4c430);
    p.glow(ellipse(cx, 140, 62, 100), Color::hex(0xffa24a, 0.5f), 24, around(cx, 140, 64, 104));
    groundShadow(p, cx, 236, 70);
    // Hair of fire rising behind the face.
    std::vector<Vec2> fire{{cx - 46, 120}, {cx - 58, 70}, {cx - 40, 86}, {cx - 44, 34},
                           {cx - 20, 62},  {cx - 8, 8},   {cx + 10, 56}, {cx + 30, 20},
                           {cx + 34, 70},  {cx + 58, 48}, {cx + 48, 120}};
    // The hair is painted before robe and face, so just the flames around the head remain visible.
    p.glow(polygon(fire), Color::hex(0xff7a00, 0.5f), 14, boundsOf(fire, 20));
    poly(p, fire, kInk);
    // Matches the ink outline corner by corner, eleven points each, moved a little inwards. A
    // change to one list needs the same change in the other, or the outline becomes uneven.
    std::vector<Vec2> fireIn{{cx - 42, 118}, {cx - 52, 78}, {cx - 36, 92}, {cx - 40, 44},
                             {cx - 18, 70},  {cx - 7, 18},  {cx + 9, 64},  {cx + 28, 30},
                             {cx + 31, 78},  {cx + 52, 58}, {cx + 44, 118}};
    poly(p, fireIn, vertical(Color::hex(0xffe27a), Color::hex(0xe8401e), 18, 118));
    // Robe: a wide bell with a gold hem and an orange sash.
    poly(p, {{cx - 30, 104}, {cx + 30, 104}, {cx + 74, 232}, {cx - 74, 232}}, kInk);
    poly(p, {{cx - 27, 108}, {cx + 27, 108}, {cx + 69, 228}, {cx - 69, 228}},
         vertical(lighten(robe, 0.15f), robeDark, 108, 228));
    // The gold hem repeats the robe's lowest 16 pixels. Its upper corners at 62 stay just inside
    // the robe's slanted edge, about 63 there, and the lower ones are the robe's own.
    poly(p, {{cx - 62, 212}, {cx + 62, 212}, {cx + 69, 228}, {cx - 69, 228}}, gold);
    poly(p, {{cx - 34, 146}, {cx + 34, 146}, {cx + 37, 158}, {cx - 37, 158}}, flame);
    poly(p, {{cx - 6, 156}, {cx + 6, 156}, {cx + 10, 196}, {cx - 2, 200}}, flame);
    heroFace(p, cx, 88, 28, false);
    curve(p, {cx - 8, 102}, {cx, 108}, {cx + 8, 102}, 2.2f, kInk);
    // A gold circlet with a red stone.
    curve(p, {cx - 28, 70}, {cx, 60}, {cx + 28, 70}, 4, kInk);
    curve(p, {cx - 27, 70}, {cx, 61}, {cx + 27, 70}, 2.6f, gold);
    disc(p, cx, 63, 5, kInk);
    disc(p, cx, 63, 3.6f, Color::hex(0xe0303a));
    // A fireball held up in each hand.
    for (int side = -1; side <= 1; side += 2) {
        float k = static_cast<float>(side);
        // One hand is held at 150 and the other at 128, so the pose is not a mirror image. Sleeve,
        // hand, glow and flame all hang on this point.
        float hx = cx + k * 64, hy = side < 0 ? 150.f : 128.f;
        line(p, {cx + k * 28, 118}, {hx, hy}, 8, kInk);
        line(p, {cx + k * 28, 118}, {hx, hy}, 5, robe);
        disc(p, hx, hy, 9, kInk);
        disc(p, hx, hy, 7, Color::hex(0xffe0c4));
        // The flame is centred 26 pixels above the hand. The pointed tongues come first and the
        // round core covers their flat base.
        float fy = hy - 26;
        p.glow(circle(hx, fy, 14), Color::hex(0xff7a00, 0.7f), 16, around(hx, fy, 34, 34));
        poly(p,
             {{hx - 16, fy + 6},
              {hx - 8, fy - 26},
              {hx - 2, fy - 10},
              {hx + 6, fy - 32},
              {hx + 16, fy + 6}},
             vertical(Color::hex(0xffe27a), Color::hex(0xff4a1e), fy - 32, fy + 6));
        disc(p, hx, fy + 4, 12, kInk);
        disc(p, hx, fy + 4, 10, radial(Color::hex(0xfff6c0), Color::hex(0xff6a00), hx - 3, fy, 12));
    }
}

// Antlers go first so the hood hides their roots, then cloak, hood, face and beard. The staff
// follows, and the hand is the last thing painted so that it grips the staff.
void paintDruid(Picture& p) {
    const float cx = 128;
    const Color cloak = Color::hex(0x2f8a3a), cloakDark = Color::hex(0x14401c);
    const Color wood = Color::hex(0x7a5230), leaf = Color::hex(0x6fd44a);
    p.glow(ellipse(cx, 140, 62, 100), Color::hex(0xb6ff7a, 0.45f), 22, around(cx, 140, 64, 104));
    groundShadow(p, cx, 236, 66);
    // Antlers rising from the hood.
    for (int s = -1; s <= 1; s += 2) {
        float k = static_cast<float>(s);
        // k is -1 or 1 and mirrors the main stem and both side branches. Every stroke is drawn in
        // ink 2 pixels thicker before its bone colour.
        curve(p, {cx + k * 22, 44}, {cx + k * 40, 20}, {cx + k * 62, 8}, 6, kInk);
        curve(p, {cx + k * 22, 44}, {cx + k * 40, 20}, {cx + k * 62, 8}, 4, Color::hex(0xd9b98a));
        line(p, {cx + k * 38, 26}, {cx + k * 36, 4}, 5, kInk);
        line(p, {cx + k * 38, 26}, {cx + k * 36, 4}, 3, Color::hex(0xd9b98a));
        line(p, {cx + k * 50, 16}, {cx + k * 66, 26}, 5, kInk);
        line(p, {cx + k * 50, 16}, {cx + k * 66, 26}, 3, Color::hex(0xd9b98a));
    }
    // Cloak and hood.
    poly(p, {{cx - 46, 90}, {cx + 46, 90}, {cx + 64, 230}, {cx - 64, 230}}, kInk);
    poly(p, {{cx - 42, 94}, {cx + 42, 94}, {cx + 60, 226}, {cx - 60, 226}},
         vertical(lighten(cloak, 0.1f), cloakDark, 94, 226));
    for (int i = 0; i < 4; ++i) {
        float x = cx - 42 + static_cast<float>(i) * 28;
        poly(p, {{x, 226}, {x + 14, 212}, {x + 28, 226}}, cloakDark);
    }
    p.fill(roundRect(cx, 164, 40, 6, 3), Color::hex(0x5a3a1e), around(cx, 164, 42, 8));
    disc(p, cx, 70, 46, kInk);
    // The hood is a full disc and not a ring. The smaller face, placed 8 pixels lower, covers its
    // middle, which leaves a wider edge of cloth above the forehead.
    disc(p, cx, 70, 42, vertical(lighten(cloak, 0.2f), cloakDark, 28, 112));
    heroFace(p, cx, 78, 25, true);
    // Long white beard over the chest.
    poly(p,
         {{cx - 24, 88},
          {cx + 24, 88},
          {cx + 20, 128},
          {cx + 6, 150},
          {cx - 6, 150},
          {cx - 20, 128}},
         kInk);
    poly(p,
         {{cx - 21, 90},
          {cx + 21, 90},
          {cx + 17, 126},
          {cx + 4, 145},
          {cx - 4, 145},
          {cx - 17, 126}},
         vertical(Color::white(), Color::hex(0xc8ccd4), 90, 145));
    // A moustache across the beard's straight upper edge, which hides the line where it meets the
    // face.
    oval(p, cx, 91, 14, 5, Color::hex(0xd8dce4));
    // Gnarled staff with leaves and a glowing seed.
    curve(p, {cx - 62, 232}, {cx - 70, 130}, {cx - 58, 44}, 7, kInk);
    curve(p, {cx - 62, 232}, {cx - 70, 130}, {cx - 58, 44}, 5, wood);
    // The glow and the seed sit on the staff's upper end at (cx - 58, 44), slightly higher, and
    // are painted after the wood so they cover its tip.
    p.glow(circle(cx - 58, 40, 9), Color::hex(0xd8ff8a, 0.8f), 14, around(cx - 58, 40, 30, 30));
    disc(p, cx - 58, 40, 9, kInk);
    disc(p, cx - 58, 40, 7, radial(Color::hex(0xffffd0), Color::hex(0x9ae04a), cx - 60, 38, 9));
    for (auto [x, y, a] : {std::tuple{-74.f, 56.f, -0.6f}, std::tuple{-44.f, 58.f, 0.6f},
                           std::tuple{-76.f, 92.f, -0.4f}}) {
        float lx = cx + x, ly = y;
        std::vector<Vec2> l{{lx, ly - 12},
                            {lx + 8 * (a > 0 ? 1.f : -1.f), ly},
                            {lx, ly + 12},
                            {lx - 8 * (a > 0 ? 1.f : -1.f), ly}};
        poly(p, l, kInk);
        oval(p, lx, ly, 6, 10, leaf);
    }
    disc(p, cx - 60, 150, 9, kInk);
    disc(p, cx - 60, 150, 7, Color::hex(0xffe0c4));
}

// 1 is the sorceress and 2 the druid; 0 and any other number give the knight, so a name whose
// number cannot be read still yields a picture. The text painter is ignored because heroes carry
// no level badge.
void paintHero(Picture& p, int n, const TextPainter&) {
    switch (n) {
        case 1:
            paintSorceress(p);
            break;
        case 2:
            paintDruid(p);
            break;
        default:
            paintKnight(p);
            break;
    }
}

/// A hero's shop icon: the head and shoulders of its picture, enlarged, on a clear ground
/// so that a black tint leaves the hero's own outline (the locked look).
void paintHeroIcon(Picture& p, int n) {
    // The hero is first painted at full size into a picture of its own and then resampled, so the
    // icon follows later changes to the figure.
    Picture full(kUnitSize, kUnitSize);
    paintHero(full, n, {});
    std::vector<uint8_t> src = full.toRgba8();
    // The upper part of the figure (x 38..218, y 0..180) fills the icon.
    const float x0 = 38, y0 = 2, span = 180;
    const int w = p.width(), h = p.height();
    // Starts fully transparent, four bytes per pixel, with the size taken from the target picture
    // and not from kUnitSize.
    std::vector<uint8_t> crop(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps the centre of a target pixel to the source, and the two halves account for
            // pixel centres. At a width of 256 the step is 180 / 256, about 0.7, so the figure is
            // enlarged about 1.4 times; the first column reads from x 37.85 and the last from
            // 217.15.
            float sx = x0 + (static_cast<float>(x) + 0.5f) * span / static_cast<float>(w) - 0.5f;
            float sy = y0 + (static_cast<float>(y) + 0.5f) * span / static_cast<float>(h) - 0.5f;
            // Limited to kUnitSize - 2 because the blend below also reads the pixel at ix + 1 and
            // iy + 1.
            int ix = std::clamp(static_cast<int>(std::floor(sx)), 0, kUnitSize - 2);
            int iy = std::clamp(static_cast<int>(std::floor(sy)), 0, kUnitSize - 2);
            float fx = std::clamp(sx - static_cast<float>(ix), 0.f, 1.f);
            float fy = std::clamp(sy - static_cast<float>(iy), 0.f, 1.f);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int xx, int yy) {
                    return static_cast<float>(
                        src[(static_cast<size_t>(yy) * kUnitSize + xx) * 4 + c]);
                };
                // Bilinear blend: first along x in both rows, then between the rows. With fx 0.25
                // the left pixel counts three quarters and the right one a quarter. The same is
                // done for colour and alpha.
                float v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                          (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
                crop[(static_cast<size_t>(y) * w + x) * 4 + c] =
                    static_cast<uint8_t>(std::clamp(v + 0.5f, 0.f, 255.f));
            }
        }
    // Pixel rows in crop are w * 4 bytes long with no padding, which is the stride passed here.
    p.blendRgba8(crop.data(), w, h, w * 4, 0, 0, Color::white());
}

// Five corners in fractions of the width, so the shard scales with a square picture. A smaller
// copy carries the gradient, and a pale see-through shape over its left part makes a facet.
void paintShard(Picture& p) {
    float s = static_cast<float>(p.width());
    std::vector<Vec2> outer{{s * 0.5f, s * 0.04f},
                            {s * 0.78f, s * 0.4f},
                            {s * 0.6f, s * 0.96f},
                            {s * 0.3f, s * 0.8f},
                            {s * 0.22f, s * 0.34f}};
    poly(p, outer, Color::hex(0x3b1f6e));
    std::vector<Vec2> inner{{s * 0.5f, s * 0.11f},
                            {s * 0.72f, s * 0.41f},
                            {s * 0.57f, s * 0.88f},
                            {s * 0.33f, s * 0.76f},
                            {s * 0.28f, s * 0.36f}};
    poly(p, inner, vertical(Color::hex(0xf0c8ff), Color::hex(0x9a4cf0), s * 0.1f, s * 0.9f));
    poly(p,
         {{s * 0.5f, s * 0.11f},
          {s * 0.57f, s * 0.88f},
          {s * 0.33f, s * 0.76f},
          {s * 0.28f, s * 0.36f}},
         Color(1, 1, 1, 0.28f));
}

void paintCheck(Picture& p) {
    float s = static_cast<float>(p.width());
    disc(p, s / 2, s / 2, s * 0.46f, kInk);
    disc(p, s / 2, s / 2, s * 0.42f,
         radial(Color::hex(0x8cf08a), Color::hex(0x1f9a3a), s * 0.4f, s * 0.35f, s * 0.6f));
    // The short and the long stroke share the point (0.44, 0.68), where their round ends join
    // without a gap.
    line(p, {s * 0.28f, s * 0.52f}, {s * 0.44f, s * 0.68f}, s * 0.06f, Color::white());
    line(p, {s * 0.44f, s * 0.68f}, {s * 0.74f, s * 0.34f}, s * 0.06f, Color::white());
}

// Two poses for a flapping animation: the wings are the one part that differs, so body and head
// stay in place when the pictures alternate.
void paintDragon(Picture& p, bool wingsUp) {
    // Faces right; 256 x 192 reads better with a long body.
    Color body = Color::hex(0xe8542a), belly = Color::hex(0xffd27a), wing = Color::hex(0xb03a5a);
    float cx = 128, cy = 104;
    oval(p, cx, 176, 70, 10, Color(0, 0, 0, 0.0f));
    // Tail.
    curve(p, {cx - 40, cy + 6}, {cx - 90, cy + 40}, {cx - 118, cy - 4}, 10, kInk);
    curve(p, {cx - 40, cy + 6}, {cx - 90, cy + 40}, {cx - 118, cy - 4}, 7, body);
    poly(p, {{cx - 124, cy - 16}, {cx - 106, cy - 4}, {cx - 124, cy + 6}}, body);
    // Far wing then near wing.
    auto wingPts = [&](float dx, float scale) {
        // The tips are 92 pixels above the centre or 50 below it, both times scale. The offsets
        // further down change sign with the pose, so the two trailing corners are nearer to the
        // body than the tip in either case.
        float tipY = wingsUp ? cy - 92 * scale : cy + 50 * scale;
        return std::vector<Vec2>{{cx + dx - 10, cy - 10},
                                 {cx + dx - 30, tipY},
                                 {cx + dx + 10, tipY + (wingsUp ? 26.f : -20.f)},
                                 {cx + dx + 34, tipY + (wingsUp ? 12.f : -8.f)},
                                 {cx + dx + 30, cy - 6}};
    };
    // The far wing is smaller and darker and goes behind the body; the near wing is painted after
    // the legs, in front of it.
    poly(p, wingPts(14, 0.8f), darken(wing, 0.3f));
    oval(p, cx, cy, 52, 30, kInk);
    oval(p, cx, cy, 48, 26, vertical(lighten(body, 0.2f), darken(body, 0.2f), cy - 26, cy + 26));
    oval(p, cx + 4, cy + 12, 34, 12, belly);
    // Neck and head.
    curve(p, {cx + 36, cy - 6}, {cx + 54, cy - 30}, {cx + 70, cy - 34}, 14, kInk);
    curve(p, {cx + 36, cy - 6}, {cx + 54, cy - 30}, {cx + 70, cy - 34}, 11, body);
    oval(p, cx + 84, cy - 38, 26, 19, kInk);
    oval(p, cx + 84, cy - 38, 23, 16, lighten(body, 0.1f));
    oval(p, cx + 102, cy - 33, 13, 9, lighten(body, 0.2f));
    disc(p, cx + 108, cy - 36, 2.5f, kInk);
    disc(p, cx + 84, cy - 44, 7, Color::white());
    disc(p, cx + 86, cy - 44, 4, kInk);
    for (int i = 0; i < 2; ++i)
        poly(p,
             {{cx + 70 + static_cast<float>(i) * 10, cy - 52},
              {cx + 62 + static_cast<float>(i) * 10, cy - 74},
              {cx + 78 + static_cast<float>(i) * 10, cy - 54}},
             Color::hex(0xfff0d0));
    // Legs.
    for (int i = 0; i < 2; ++i)
        line(p, {cx - 14 + static_cast<float>(i) * 30, cy + 20},
             {cx - 18 + static_cast<float>(i) * 30, cy + 40}, 6, darken(body, 0.25f));
    poly(p, wingPts(-8, 1.0f), vertical(lighten(wing, 0.2f), wing, cy - 90, cy));
    // A coin pouch so the player knows tapping it pays.
    disc(p, cx - 4, cy + 44, 15, kInk);
    disc(p, cx - 4, cy + 44, 12,
         radial(Color::hex(0xfff3a0), Color::hex(0xe0a000), cx - 8, cy + 40, 16));
}

// Both pictures keep the same size, so the highlight can be laid exactly over a cell. roundRect
// takes half sizes: w / 2 - 12 leaves a margin of 12 pixels.
void paintCell(Picture& p, bool highlight) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    if (highlight) {
        // The highlighted picture is just a glowing frame, and it returns early so that the cell's
        // own fills are not added.
        p.glow(roundRect(w / 2, h / 2, w / 2 - 26, h / 2 - 26, 34), Color::hex(0xfff27a, 0.55f), 22,
               {0, 0, w, h});
        p.fill(ring(roundRect(w / 2, h / 2, w / 2 - 22, h / 2 - 22, 34), 12), Color::hex(0xfff6b0),
               {0, 0, w, h});
        return;
    }
    // The shadow is 6 pixels lower than the tile. All fills are partly transparent, so the ground
    // under a cell shows through.
    p.fill(roundRect(w / 2, h / 2 + 6, w / 2 - 10, h / 2 - 12, 34), Color(0, 0, 0, 0.28f),
           {0, 0, w, h});
    p.fill(roundRect(w / 2, h / 2, w / 2 - 12, h / 2 - 12, 32),
           vertical(Color(1, 1, 1, 0.55f), Color(1, 1, 1, 0.35f), 0, h), {0, 0, w, h});
    p.fill(roundRect(w / 2, h / 2, w / 2 - 24, h / 2 - 24, 24),
           vertical(Color(1, 1, 1, 0.18f), Color(1, 1, 1, 0.32f), 0, h), {0, 0, w, h});
    p.fill(ring(roundRect(w / 2, h / 2, w / 2 - 13, h / 2 - 13, 31), 3), Color(1, 1, 1, 0.7f),
           {0, 0, w, h});
}

void paintCoin(Picture& p) {
    // A radius of c - 6 leaves room for the darker disc 3 pixels lower, which forms the coin's
    // rim: at 128 pixels it ends at 64 + 3 + 58 = 125.
    float c = static_cast<float>(p.width()) / 2, r = c - 6;
    disc(p, c, c + 3, r, Color::hex(0xa86b00));
    disc(p, c, c, r,
         radial(Color::hex(0xfff2a0), Color::hex(0xf0b000), c - r * 0.3f, c - r * 0.3f, r * 1.4f));
    p.fill(ring(circle(c, c, r * 0.72f), r * 0.09f), Color::hex(0xc88a00), around(c, c, r, r));
    poly(p,
         {{c - r * 0.12f, c - r * 0.42f},
          {c + r * 0.12f, c - r * 0.42f},
          {c + r * 0.12f, c + r * 0.42f},
          {c - r * 0.12f, c + r * 0.42f}},
         Color::hex(0xc88a00));
    oval(p, c - r * 0.38f, c - r * 0.45f, r * 0.2f, r * 0.12f, Color(1, 1, 1, 0.7f));
}

void paintGem(Picture& p) {
    float s = static_cast<float>(p.width());
    std::vector<Vec2> outer{{s * 0.5f, s * 0.92f},
                            {s * 0.06f, s * 0.38f},
                            {s * 0.24f, s * 0.14f},
                            {s * 0.76f, s * 0.14f},
                            {s * 0.94f, s * 0.38f}};
    poly(p, outer, Color::hex(0x1b4d8a));
    std::vector<Vec2> inner{{s * 0.5f, s * 0.86f},
                            {s * 0.12f, s * 0.38f},
                            {s * 0.27f, s * 0.19f},
                            {s * 0.73f, s * 0.19f},
                            {s * 0.88f, s * 0.38f}};
    poly(p, inner, vertical(Color::hex(0x9ef0ff), Color::hex(0x2a8cf0), s * 0.19f, s * 0.86f));
    // The part below the widest line gets a darker blue, and the shape after it a white gleam, so
    // the stone seems to have facets.
    poly(p, {{s * 0.12f, s * 0.38f}, {s * 0.88f, s * 0.38f}, {s * 0.5f, s * 0.86f}},
         Color::hex(0x3aa0ff, 0.6f));
    poly(p,
         {{s * 0.27f, s * 0.19f},
          {s * 0.45f, s * 0.19f},
          {s * 0.36f, s * 0.38f},
          {s * 0.12f, s * 0.38f}},
         Color(1, 1, 1, 0.6f));
}

void paintTicket(Picture& p) {
    float s = static_cast<float>(p.width());
    // The two circles are centred exactly on the card's left and right edges, 0.06 and 0.94 of the
    // width, so each bites out a half circle.
    Shape body = subtract(subtract(roundRect(s / 2, s / 2, s * 0.44f, s * 0.28f, s * 0.06f),
                                   circle(s * 0.06f, s / 2, s * 0.09f)),
                          circle(s * 0.94f, s / 2, s * 0.09f));
    p.fill(offset(body, 3), Color::hex(0x8a2a10), {0, 0, s, s});
    p.fill(body, vertical(Color::hex(0xffb35a), Color::hex(0xf06a2a), s * 0.22f, s * 0.78f),
           {0, 0, s, s});
    // Five dots from 0.3 to 0.7 of the height mark the tear line, to the right of the star.
    for (int i = 0; i < 5; ++i)
        disc(p, s * 0.66f, s * 0.3f + static_cast<float>(i) * s * 0.1f, s * 0.022f,
             Color(1, 1, 1, 0.8f));
    poly(p,
         {{s * 0.34f, s * 0.34f},
          {s * 0.38f, s * 0.45f},
          {s * 0.5f, s * 0.46f},
          {s * 0.41f, s * 0.53f},
          {s * 0.44f, s * 0.65f},
          {s * 0.34f, s * 0.58f},
          {s * 0.24f, s * 0.65f},
          {s * 0.27f, s * 0.53f},
          {s * 0.18f, s * 0.46f},
          {s * 0.3f, s * 0.45f}},
         Color::white());
}

void paintSettings(Picture& p) {
    float s = static_cast<float>(p.width()), c = s / 2;
    std::vector<Vec2> gear;
    for (int i = 0; i < 32; ++i) {
        float a = static_cast<float>(i) / 32 * 2 * kPi;
        // The halved index keeps two neighbouring points on the same radius, so tooth tops and
        // gaps are flat. Points 0 and 1 are outside, 2 and 3 inside, and 32 points make eight
        // teeth.
        float r = (i / 2) % 2 == 0 ? s * 0.46f : s * 0.36f;
        gear.push_back({c + std::cos(a) * r, c + std::sin(a) * r});
    }
    Shape g = subtract(polygon(gear), circle(c, c, s * 0.15f));
    // Growing the shape after the hole is cut puts the dark rim around the hole as well as around
    // the teeth.
    p.fill(offset(g, 3), Color::hex(0x30384a), {0, 0, s, s});
    p.fill(g, vertical(Color::hex(0xf4f7fb), Color::hex(0xaab4c4), 0, s), {0, 0, s, s});
}

void paintHand(Picture& p) {
    float s = static_cast<float>(p.width());
    Color skin = Color::hex(0xffe0c4);
    // A finger reaches from top to 0.62 of the picture, and its centre and half height follow from
    // those two. For the first one at 128 pixels that is 7.7 to 79.4. The skin is 4 pixels smaller
    // on every side.
    auto finger = [&](float x, float top, float w) {
        p.fill(roundRect(x, (top + s * 0.62f) / 2, w, (s * 0.62f - top) / 2, w), kInk,
               {0, 0, s, s});
        p.fill(roundRect(x, (top + s * 0.62f) / 2, w - 4, (s * 0.62f - top) / 2 - 4, w - 4), skin,
               {0, 0, s, s});
    };
    p.fill(roundRect(s * 0.55f, s * 0.7f, s * 0.26f, s * 0.24f, s * 0.12f), kInk, {0, 0, s, s});
    finger(s * 0.4f, s * 0.06f, s * 0.09f);
    finger(s * 0.58f, s * 0.38f, s * 0.08f);
    finger(s * 0.72f, s * 0.42f, s * 0.075f);
    // The palm's skin is painted after the fingers to cover the ink at their lower ends, so hand
    // and fingers become one shape.
    p.fill(roundRect(s * 0.55f, s * 0.7f, s * 0.26f - 4, s * 0.24f - 4, s * 0.12f), skin,
           {0, 0, s, s});
    p.fill(capsule({s * 0.3f, s * 0.62f}, {s * 0.2f, s * 0.5f}, s * 0.07f), skin, {0, 0, s, s});
}

void paintStar(Picture& p, Color c) {
    float s = static_cast<float>(p.width()), cc = s / 2;
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up at -90 degrees and goes on in steps of 36, with even points on the
        // tips and odd ones in the notches.
        float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
        float r = i % 2 ? s * 0.2f : s * 0.46f;
        pts.push_back({cc + std::cos(a) * r, cc + std::sin(a) * r});
    }
    p.fill(offset(polygon(pts), 3), darken(c, 0.5f), {0, 0, s, s});
    p.fill(polygon(pts), vertical(lighten(c, 0.5f), c, 0, s), {0, 0, s, s});
}

void paintCup(Picture& p) {
    float s = static_cast<float>(p.width());
    Color g = Color::hex(0xf4c430);
    // A dark shape for bowl and foot together, 3 pixels larger than the gold that follows. The
    // stem and handles are plain gold without an outline.
    p.fill(offset(unite(ellipse(s / 2, s * 0.3f, s * 0.3f, s * 0.26f),
                        roundRect(s / 2, s * 0.8f, s * 0.22f, s * 0.07f, 6)),
                  3),
           Color::hex(0x8a5a00), {0, 0, s, s});
    p.fill(intersect(ellipse(s / 2, s * 0.3f, s * 0.3f, s * 0.26f),
                     [&](float, float y) { return y - s * 0.62f; }),
           vertical(lighten(g, 0.5f), g, 0, s * 0.6f), {0, 0, s, s});
    p.fill(capsule({s / 2, s * 0.5f}, {s / 2, s * 0.72f}, s * 0.05f), g, {0, 0, s, s});
    p.fill(roundRect(s / 2, s * 0.8f, s * 0.22f, s * 0.07f, 6), g, {0, 0, s, s});
    for (int sd = -1; sd <= 1; sd += 2)
        p.fill(ring(circle(s / 2 + static_cast<float>(sd) * s * 0.32f, s * 0.26f, s * 0.1f),
                    s * 0.05f),
               g, {0, 0, s, s});
}

void paintLock(Picture& p) {
    float s = static_cast<float>(p.width());
    p.fill(ring(roundRect(s / 2, s * 0.34f, s * 0.18f, s * 0.2f, s * 0.18f), s * 0.08f),
           Color::hex(0x9aa4b4), {0, 0, s, s});
    // The lock's body starts at 0.42 of the height and covers the lower part of the ring, so what
    // is left above looks like a shackle.
    p.fill(roundRect(s / 2, s * 0.66f, s * 0.32f, s * 0.24f, s * 0.06f),
           vertical(Color::hex(0xffd86a), Color::hex(0xd49a00), s * 0.42f, s * 0.9f), {0, 0, s, s});
    disc(p, s / 2, s * 0.62f, s * 0.06f, kInk);
    line(p, {s / 2, s * 0.62f}, {s / 2, s * 0.76f}, s * 0.03f, kInk);
}

// The prop stands on base, 10 pixels above the lower edge, and heights are measured up from there.
// A kind that matches none of the names, an empty one included, becomes the banner.
void paintProp(Picture& p, const std::string& kind) {
    float s = static_cast<float>(p.width()), c = s / 2, base = s - 10;
    groundShadow(p, c, base - 2, s * 0.3f);
    if (kind == "tree" || kind == "pine" || kind == "deadtree") {
        Color trunk = Color::hex(0x7a4a2a);
        p.fill(roundRect(c, base - s * 0.14f, s * 0.05f, s * 0.14f, 6), trunk, {0, 0, s, s});
        if (kind == "tree") {
            Color leaf = Color::hex(0x4caf50);
            for (auto [dx, dy, r] : std::vector<std::tuple<float, float, float>>{
                     {-0.16f, 0.52f, 0.2f}, {0.16f, 0.52f, 0.2f}, {0, 0.36f, 0.26f}}) {
                // Each crown is a dark disc with a green one on it, and the next crown covers part
                // of the last. The large middle one comes at the end of the list so that it lies
                // in front.
                disc(p, c + dx * s, base - dy * s, r * s + 4, Color::hex(0x1e5a24));
                disc(p, c + dx * s, base - dy * s, r * s,
                     radial(lighten(leaf, 0.3f), darken(leaf, 0.2f), c + dx * s - 20,
                            base - dy * s - 20, r * s * 1.5f));
            }
        } else if (kind == "pine") {
            for (int i = 0; i < 3; ++i) {
                // Three tiers from the bottom up, each 0.2 higher and 0.08 narrower on either
                // side: half widths of 0.34, 0.26 and 0.18.
                float y0 = base - s * (0.22f + 0.2f * static_cast<float>(i)),
                      w = s * (0.34f - 0.08f * static_cast<float>(i));
                poly(p, {{c - w, y0}, {c, y0 - s * 0.3f}, {c + w, y0}}, Color::hex(0x1f5e4a));
                // The snow follows the tier's slopes exactly: 0.12 of the 0.3 height is 40% of the
                // way up, where the triangle still has 60% of its width.
                poly(p,
                     {{c - w * 0.6f, y0 - s * 0.12f},
                      {c, y0 - s * 0.3f},
                      {c + w * 0.6f, y0 - s * 0.12f}},
                     Color(1, 1, 1, 0.9f));
            }
        } else {
            line(p, {c, base - s * 0.3f}, {c - s * 0.2f, base - s * 0.6f}, 7, trunk);
            line(p, {c, base - s * 0.35f}, {c + s * 0.18f, base - s * 0.7f}, 6, trunk);
            line(p, {c, base - s * 0.2f}, {c, base - s * 0.5f}, 9, trunk);
        }
    } else if (kind == "rock" || kind == "crystal") {
        if (kind == "rock") {
            std::vector<Vec2> r{{c - s * 0.32f, base},
                                {c - s * 0.28f, base - s * 0.22f},
                                {c - s * 0.08f, base - s * 0.34f},
                                {c + s * 0.2f, base - s * 0.28f},
                                {c + s * 0.32f, base}};
            poly(p, r,
                 vertical(Color::hex(0xb0b4bc), Color::hex(0x6a6e78), base - s * 0.34f, base));
        } else {
            // Offset, height and half width of each crystal. The tallest is last and therefore
            // stands in front of the two at the sides.
            for (auto [dx, h, w] : std::vector<std::tuple<float, float, float>>{
                     {-0.14f, 0.45f, 0.09f}, {0.12f, 0.38f, 0.08f}, {0, 0.62f, 0.11f}}) {
                float x = c + dx * s;
                poly(p,
                     {{x - w * s, base},
                      {x - w * s, base - h * s * 0.75f},
                      {x, base - h * s},
                      {x + w * s, base - h * s * 0.75f},
                      {x + w * s, base}},
                     vertical(Color::hex(0xffb0ff), Color::hex(0x7a30c0), base - h * s, base));
            }
        }
    } else if (kind == "cactus") {
        Color g = Color::hex(0x3f9a4a);
        // The trunk; each arm is then made of two capsules that share a corner point, one upright
        // and one running into the trunk.
        p.fill(roundRect(c, base - s * 0.3f, s * 0.08f, s * 0.3f, s * 0.08f), g, {0, 0, s, s});
        p.fill(
            capsule({c - s * 0.18f, base - s * 0.3f}, {c - s * 0.18f, base - s * 0.45f}, s * 0.05f),
            g, {0, 0, s, s});
        p.fill(
            capsule({c - s * 0.18f, base - s * 0.3f}, {c - s * 0.05f, base - s * 0.3f}, s * 0.05f),
            g, {0, 0, s, s});
        p.fill(capsule({c + s * 0.17f, base - s * 0.38f}, {c + s * 0.17f, base - s * 0.52f},
                       s * 0.045f),
               g, {0, 0, s, s});
        p.fill(capsule({c + s * 0.17f, base - s * 0.38f}, {c + s * 0.05f, base - s * 0.38f},
                       s * 0.045f),
               g, {0, 0, s, s});
    } else if (kind == "mushroom") {
        p.fill(roundRect(c, base - s * 0.14f, s * 0.07f, s * 0.14f, 8), Color::hex(0xf4ead8),
               {0, 0, s, s});
        // The cap is an ellipse cut flat slightly below its middle: the condition is negative, and
        // so inside, above base - 0.26 s.
        p.fill(intersect(ellipse(c, base - s * 0.28f, s * 0.28f, s * 0.2f),
                         [&](float, float y) { return y - (base - s * 0.26f); }),
               vertical(Color::hex(0xff6a6a), Color::hex(0xc02030), base - s * 0.48f,
                        base - s * 0.26f),
               {0, 0, s, s});
        for (int i = 0; i < 3; ++i)
            disc(p, c - s * 0.14f + static_cast<float>(i) * s * 0.14f,
                 base - s * 0.36f - static_cast<float>(i % 2) * s * 0.05f, s * 0.03f,
                 Color::white());
    } else {  // banner
        line(p, {c - s * 0.1f, base}, {c - s * 0.1f, base - s * 0.8f}, 5, Color::hex(0x6a4a2a));
        poly(p,
             {{c - s * 0.1f, base - s * 0.78f},
              {c + s * 0.3f, base - s * 0.7f},
              {c - s * 0.1f, base - s * 0.56f}},
             Color::hex(0xe23a4a));
    }
}

// White that fades to nothing at the picture's edge, so a tint gives the dot any colour.
void paintFxDot(Picture& p) {
    float c = static_cast<float>(p.width()) / 2;
    disc(p, c, c, c, radial(Color(1, 1, 1, 1), Color(1, 1, 1, 0), c, c, c));
}
void paintFxRing(Picture& p) {
    float c = static_cast<float>(p.width()) / 2;
    // A radius of 0.8 of the half width keeps a margin in which the glow can fade.
    p.glow(ring(circle(c, c, c * 0.8f), c * 0.08f), Color::white(), c * 0.15f,
           {0, 0, 2 * c, 2 * c});
}
void paintShadow(Picture& p) {
    float c = static_cast<float>(p.width()) / 2;
    disc(p, c, c, c, radial(Color(0, 0, 0, 0.45f), Color(0, 0, 0, 0), c, c, c));
}

// Interface pictures ---------------------------------------------------------------------

// A chunky pointer: the tutorial stretches the shaft and draws this head at its tip.
void paintArrowHead(Picture& p) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    // The margin of 0.06 is 7.7 pixels at a width of 128, just enough for the outline of 7.
    std::vector<Vec2> head{{w * 0.06f, h * 0.06f}, {w * 0.94f, h * 0.5f}, {w * 0.06f, h * 0.94f}};
    Shape tri = polygon(head);
    p.fill(offset(tri, 7), kInk, {0, 0, w, h});
    p.fill(tri, vertical(Color::hex(0xfff27a), Color::hex(0xffa000), 0, h), {0, 0, w, h});
    poly(p, {{w * 0.14f, h * 0.2f}, {w * 0.6f, h * 0.45f}, {w * 0.14f, h * 0.45f}},
         Color(1, 1, 1, 0.45f));
}

void paintArrow(Picture& p) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    Shape shaft = roundRect(w * 0.32f, h / 2, w * 0.28f, h * 0.17f, h * 0.08f);
    std::vector<Vec2> head{{w * 0.5f, h * 0.08f}, {w * 0.96f, h * 0.5f}, {w * 0.5f, h * 0.92f}};
    // Shaft and head overlap and are joined before the outline is made. Outlining them one by one
    // would draw an ink line across the arrow where they meet.
    Shape all = unite(shaft, polygon(head));
    p.fill(offset(all, 7), kInk, {0, 0, w, h});
    p.fill(all, vertical(Color::hex(0xfff27a), Color::hex(0xffa000), 0, h), {0, 0, w, h});
    p.fill(roundRect(w * 0.3f, h * 0.43f, w * 0.22f, h * 0.04f, h * 0.04f), Color(1, 1, 1, 0.5f),
           {0, 0, w, h});
}

// The pointer over the multiplier bar: points down at the segment it stands on.
void paintArrowDown(Picture& p) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    Shape shaft = roundRect(w / 2, h * 0.3f, w * 0.2f, h * 0.24f, w * 0.08f);
    Shape head = polygon({{w * 0.06f, h * 0.46f}, {w * 0.94f, h * 0.46f}, {w * 0.5f, h * 0.94f}});
    // As in paintArrow, the union gives both parts one outline and one gradient running through
    // them.
    Shape all = unite(shaft, head);
    p.fill(offset(all, 7), kInk, {0, 0, w, h});
    p.fill(all, vertical(Color::hex(0xfff6a0), Color::hex(0xff9800), 0, h), {0, 0, w, h});
    p.fill(roundRect(w * 0.44f, h * 0.28f, w * 0.05f, h * 0.17f, w * 0.05f), Color(1, 1, 1, 0.55f),
           {0, 0, w, h});
}

// "Watch a video" marker: a red badge with a film camera and the letters AD.
void paintAdBadge(Picture& p, const TextPainter& text) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    Shape badge = roundRect(w / 2, h / 2, w / 2 - 8, h / 2 - 8, h * 0.22f);
    p.fill(offset(badge, 5), Color::hex(0x5a0a1a), {0, 0, w, h});
    p.fill(badge, vertical(Color::hex(0xff6a6a), Color::hex(0xd81b3c), 0, h), {0, 0, w, h});
    Shape body = roundRect(w * 0.4f, h / 2, w * 0.27f, h * 0.26f, h * 0.08f);
    Shape lens = polygon({{w * 0.66f, h / 2}, {w * 0.88f, h * 0.3f}, {w * 0.88f, h * 0.7f}});
    p.fill(unite(body, lens), Color::white(), {0, 0, w, h});
    // The letters use the badge's red on the white camera body and are centred on it at 0.4 of the
    // width, not on the badge. Without a text painter the camera stays blank.
    if (text) text(p, "AD", w * 0.4f, h * 0.5f, h * 0.42f, Color::hex(0xd81b3c));
}

void paintInfo(Picture& p) {
    float s = static_cast<float>(p.width()), c = s / 2;
    disc(p, c, c + 3, s * 0.44f, Color(0, 0, 0, 0.3f));
    disc(p, c, c, s * 0.44f, vertical(Color::white(), Color::hex(0xd6e4ff), 0, s));
    Color blue = Color::hex(0x1e63d6);
    disc(p, c, s * 0.3f, s * 0.075f, blue);
    p.fill(roundRect(c, s * 0.6f, s * 0.065f, s * 0.18f, s * 0.05f), blue, {0, 0, s, s});
}

void paintHeart(Picture& p) {
    float s = static_cast<float>(p.width());
    // Two circles make the lobes and a triangle the point. They overlap, so the union has no gap
    // in the middle.
    Shape heart =
        unite(unite(circle(s * 0.33f, s * 0.38f, s * 0.2f), circle(s * 0.67f, s * 0.38f, s * 0.2f)),
              polygon({{s * 0.15f, s * 0.46f}, {s * 0.85f, s * 0.46f}, {s * 0.5f, s * 0.86f}}));
    p.fill(offset(heart, 4), Color::hex(0x6a0a18), {0, 0, s, s});
    p.fill(heart, vertical(Color::hex(0xff7a8a), Color::hex(0xe0203a), 0, s), {0, 0, s, s});
    oval(p, s * 0.3f, s * 0.32f, s * 0.08f, s * 0.05f, Color(1, 1, 1, 0.7f));
}

void paintSword(Picture& p) {
    float s = static_cast<float>(p.width());
    Vec2 tip{s * 0.86f, s * 0.14f}, guard{s * 0.36f, s * 0.64f}, pommel{s * 0.16f, s * 0.84f};
    // The ink for blade, guard and grip is laid down first and the colours after it, so no part's
    // outline cuts across another part.
    line(p, tip, guard, s * 0.085f, kInk);
    line(p, {s * 0.22f, s * 0.5f}, {s * 0.5f, s * 0.78f}, s * 0.07f, kInk);
    line(p, guard, pommel, s * 0.07f, kInk);
    line(p, tip, guard, s * 0.055f, Color::hex(0xdfe8f2));
    line(p, {s * 0.8f, s * 0.2f}, {s * 0.42f, s * 0.58f}, s * 0.015f, Color::white());
    // The guard crosses the blade at a right angle, and its middle, (0.36, 0.64), is the point
    // named guard.
    line(p, {s * 0.22f, s * 0.5f}, {s * 0.5f, s * 0.78f}, s * 0.045f, Color::hex(0xf4c430));
    line(p, guard, pommel, s * 0.04f, Color::hex(0x8a5a2a));
    disc(p, pommel.x, pommel.y, s * 0.06f, Color::hex(0xf4c430));
}

// A postcard of a scenery block: sky, hills in the block's ground colours and a few props.
void paintMap(Picture& p, int block) {
    // The block's theme supplies the colours; a name without a readable number arrives here as
    // block 0.
    SceneryTheme th = sceneryTheme(block);
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    Shape card = roundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, h * 0.12f);
    p.fill(card, vertical(th.skyTop, th.skyBottom, 0, h * 0.55f), {0, 0, w, h});
    disc(p, w * 0.8f, h * 0.22f, h * 0.1f, withAlpha(Color::hex(0xfff6c0), 0.9f));
    auto hill = [&](float cx, float cy, float rx, float ry, Color c) {
        // Cutting with the card keeps the hills within its rounded corners.
        p.fill(intersect(card, ellipse(cx, cy, rx, ry)), c, {0, 0, w, h});
    };
    hill(w * 0.2f, h * 0.7f, w * 0.45f, h * 0.3f, th.groundDark);
    hill(w * 0.85f, h * 0.72f, w * 0.4f, h * 0.28f, darken(th.groundDark, 0.08f));
    // Negative below 0.66 of the height, so this fills the lower part of the card and covers the
    // feet of the hills.
    p.fill(intersect(card, [&](float, float y) { return h * 0.66f - y; }),
           vertical(th.ground, th.groundDark, h * 0.66f, h), {0, 0, w, h});
    for (int i = 0; i < 4; ++i) {  // little props: rounded crowns on trunks
        float x = w * (0.14f + 0.24f * static_cast<float>(i)),
              y = h * (0.66f + 0.06f * static_cast<float>(i % 2));
        line(p, {x, y}, {x, y - h * 0.12f}, w * 0.012f, darken(th.groundDark, 0.4f));
        disc(p, x, y - h * 0.16f, h * 0.08f, lighten(th.accent, 0.05f));
        disc(p, x - h * 0.02f, y - h * 0.18f, h * 0.03f, Color(1, 1, 1, 0.35f));
    }
    // The white frame goes last and covers the cut edges of sky, hills and ground.
    p.fill(ring(card, 8), Color::white(), {0, 0, w, h});
}

void paintStageDot(Picture& p, int state) {  // 0 ahead, 1 done, 2 current
    float s = static_cast<float>(p.width()), c = s / 2;
    Color face = state == 0 ? Color::hex(0x8a91a6)
                            : (state == 1 ? Color::hex(0x3fc14e) : Color::hex(0xffc61a));
    // Just the current stage glows, and the glow is laid under the dot.
    if (state == 2)
        p.glow(circle(c, c, s * 0.4f), withAlpha(Color::hex(0xfff2a0), 0.8f), s * 0.08f,
               {0, 0, s, s});
    disc(p, c, c + 3, s * 0.4f, darken(face, 0.45f));
    disc(p, c, c, s * 0.4f,
         radial(lighten(face, 0.35f), face, c - s * 0.12f, c - s * 0.14f, s * 0.5f));
    if (state == 1) {
        line(p, {s * 0.32f, s * 0.52f}, {s * 0.45f, s * 0.65f}, s * 0.06f, Color::white());
        line(p, {s * 0.45f, s * 0.65f}, {s * 0.7f, s * 0.36f}, s * 0.06f, Color::white());
    } else if (state == 2) {
        std::vector<Vec2> star;
        for (int i = 0; i < 10; ++i) {
            float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
            float r = i % 2 ? s * 0.1f : s * 0.24f;
            star.push_back({c + std::cos(a) * r, c + std::sin(a) * r});
        }
        poly(p, star, Color::white());
    } else {
        // A stage still ahead gets a small darker dot in place of the tick or the star.
        disc(p, c, c, s * 0.12f, darken(face, 0.2f));
    }
}

// A light bevelled tile; screens tint it with the colour of what it stands for.
void paintTile(Picture& p, bool pill, bool dim) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    float r = pill ? h / 2 - 6 : h * 0.2f;
    Shape base = roundRect(w / 2, h / 2 + 4, w / 2 - 6, h / 2 - 10, r);
    // The face lies 6 pixels higher than the darker base of the same size, and the strip left at
    // the bottom reads as the tile's thickness.
    Shape face = roundRect(w / 2, h / 2 - 2, w / 2 - 6, h / 2 - 10, r);
    float k = dim ? 0.8f : 1.f;
    // Everything is a shade of grey so that a tint sets the colour, and dim lowers the greys to
    // 80% for the inactive look.
    p.fill(base, Color(0.55f * k, 0.55f * k, 0.55f * k, 1), {0, 0, w, h});
    p.fill(face, vertical(Color(k, k, k, 1), Color(0.82f * k, 0.82f * k, 0.82f * k, 1), 0, h),
           {0, 0, w, h});
    p.fill(roundRect(w / 2, h * 0.24f, w / 2 - r * 0.6f - 8, h * 0.08f, h * 0.08f),
           Color(1, 1, 1, 0.35f), {0, 0, w, h});
}

void paintSwitch(Picture& p, bool on) {
    float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
    // This is the track alone, with fully rounded ends because the corner radius equals half its
    // height. The picture contains no knob.
    Shape track = roundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, h / 2 - 4);
    Color c = on ? Color::hex(0x3fc14e) : Color::hex(0x7d8496);
    p.fill(offset(track, 2), darken(c, 0.45f), {0, 0, w, h});
    p.fill(track, vertical(darken(c, 0.2f), lighten(c, 0.15f), 0, h), {0, 0, w, h});
}

}  // namespace

// Returns the finished picture, or nullopt when neither the names here nor paintPvpSprite match.
// Unit kinds are settled by describeSprite first and the remaining names are compared one by one,
// so a new fixed name needs a branch before the last return.
std::optional<Picture> paintSprite(const std::string& fullName, const TextPainter& text) {
    // "<unit>#nobadge": the board's figure, whose level badge the renderer draws at its feet.
    std::string name = fullName;
    bool withBadge = true;
    // The name must be longer than the suffix, so the suffix by itself is not taken for a unit
    // with an empty name. It is cut off before describeSprite sees the name.
    if (name.size() > kNoBadge.size() &&
        name.compare(name.size() - kNoBadge.size(), kNoBadge.size(), kNoBadge) == 0) {
        name.resize(name.size() - kNoBadge.size());
        withBadge = false;
    }
    SpriteInfo info = describeSprite(name);
    // Monsters and warriors are the kinds painted with a removable badge, so the suffix on any
    // other name is refused instead of giving the normal picture.
    if (!withBadge && info.kind != SpriteInfo::Kind::Monster &&
        info.kind != SpriteInfo::Kind::Warrior)
        return std::nullopt;
    switch (info.kind) {
        case SpriteInfo::Kind::Monster: {
            Picture p(kUnitSize, kUnitSize);
            paintMonster(p, info.level, text, withBadge);
            return p;
        }
        case SpriteInfo::Kind::Warrior: {
            Picture p(kUnitSize, kUnitSize);
            paintWarrior(p, info.level, text, withBadge);
            return p;
        }
        case SpriteInfo::Kind::Boss: {
            Picture p(kUnitSize, kUnitSize);
            paintBoss(p, info.level, text);
            return p;
        }
        case SpriteInfo::Kind::Hero: {
            Picture p(kUnitSize, kUnitSize);
            paintHero(p, info.level, text);
            return p;
        }
        case SpriteInfo::Kind::Dragon: {
            Picture p(256, 192);
            // The name "dragon" itself has the wings up; another name of this kind gets them down.
            paintDragon(p, name == "dragon");
            return p;
        }
        default:
            break;
    }
    if (name == "cell" || name == "cell_highlight") {
        Picture p(240, 280);
        paintCell(p, name == "cell_highlight");
        return p;
    }
    if (name == "icon:coin") {
        Picture p(128, 128);
        paintCoin(p);
        return p;
    }
    // "hero_icon:" is 10 characters long and at least one more must follow. The number picks the
    // hero as in paintHero: "hero_icon:2" is the druid, and an unreadable number gives the knight.
    if (name.rfind("hero_icon:", 0) == 0 && name.size() > 10) {
        Picture p(kUnitSize, kUnitSize);
        paintHeroIcon(p, parseLevel(name, 10));
        return p;
    }
    if (name == "icon:shard") {
        Picture p(128, 128);
        paintShard(p);
        return p;
    }
    if (name == "icon:check") {
        Picture p(128, 128);
        paintCheck(p);
        return p;
    }
    if (name == "icon:gem") {
        Picture p(128, 128);
        paintGem(p);
        return p;
    }
    if (name == "icon:ticket") {
        Picture p(128, 128);
        paintTicket(p);
        return p;
    }
    if (name == "icon:settings") {
        Picture p(128, 128);
        paintSettings(p);
        return p;
    }
    if (name == "icon:hand") {
        Picture p(128, 128);
        paintHand(p);
        return p;
    }
    if (name == "icon:star") {
        Picture p(128, 128);
        paintStar(p, Color::hex(0xffc820));
        return p;
    }
    if (name == "icon:cup") {
        Picture p(128, 128);
        paintCup(p);
        return p;
    }
    if (name == "icon:lock") {
        Picture p(128, 128);
        paintLock(p);
        return p;
    }
    if (name == "icon:arrow") {
        Picture p(256, 200);
        paintArrow(p);
        return p;
    }
    if (name == "icon:arrow_head") {
        Picture p(128, 128);
        paintArrowHead(p);
        return p;
    }
    if (name == "icon:arrow_down") {
        Picture p(128, 150);
        paintArrowDown(p);
        return p;
    }
    if (name == "icon:ad") {
        Picture p(160, 128);
        paintAdBadge(p, text);
        return p;
    }
    if (name == "icon:info") {
        Picture p(128, 128);
        paintInfo(p);
        return p;
    }
    if (name == "icon:heart") {
        Picture p(128, 128);
        paintHeart(p);
        return p;
    }
    if (name == "icon:sword") {
        Picture p(128, 128);
        paintSword(p);
        return p;
    }
    if (name.rfind("map:", 0) == 0 && name.size() > 4) {
        Picture p(320, 208);
        paintMap(p, parseLevel(name, 4));
        return p;
    }
    if (name == "stage:ahead" || name == "stage:done" || name == "stage:current") {
        Picture p(128, 128);
        paintStageDot(p, name == "stage:ahead" ? 0 : (name == "stage:done" ? 1 : 2));
        return p;
    }
    if (name == "bar:active" || name == "bar:inactive") {
        Picture p(192, 148);
        paintTile(p, false, name == "bar:inactive");
        return p;
    }
    // Both names give the same light tile; their difference has to come from the tint applied when
    // it is drawn.
    if (name == "button:buy" || name == "button:ad") {
        Picture p(256, 168);
        paintTile(p, false, false);
        return p;
    }
    if (name == "switch:on" || name == "switch:off") {
        Picture p(200, 100);
        paintSwitch(p, name == "switch:on");
        return p;
    }
    // There is no check of what follows the prefix, so an unknown prop is painted as a banner and
    // not reported as missing.
    if (name.rfind("prop:", 0) == 0) {
        Picture p(256, 256);
        paintProp(p, name.substr(5));
        return p;
    }
    if (name == "fx:dot") {
        Picture p(64, 64);
        paintFxDot(p);
        return p;
    }
    if (name == "fx:ring") {
        Picture p(128, 128);
        paintFxRing(p);
        return p;
    }
    if (name == "fx:shadow") {
        Picture p(64, 64);
        paintShadow(p);
        return p;
    }
    if (name == "fx:disc") {
        Picture p(128, 128);
        // A radius of 63 in a picture of 128 leaves one pixel at the edge for smoothing.
        disc(p, 64, 64, 63, Color::white());
        return p;
    }
    if (name == "fx:star") {
        Picture p(64, 64);
        // The same star as icon:star at half the size; its outline stays 3 pixels wide and so
        // looks heavier here.
        paintStar(p, Color::hex(0xfff0a0));
        return p;
    }
    return paintPvpSprite(name, text);
}

}  // namespace ma::render
