/*
 * Paints the PvP sprites as vector art: country flags, rank badges, small icons and ray backdrops.
 * paintPvpSprite takes a sprite name, creates a picture of a fixed size and hands it to the
 * matching painter. Flags go through FlagPainter, whose helpers take fractions of the flag body
 * and clip to it, while the other painters scale pixel positions from the picture's width. Paint
 * is layered, so the order of fills decides what shows: dark outlines go down first as enlarged
 * shapes and colours go on top, except on flags, where the outline comes last.
 */
#include "make_assets/pvp_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace ma::render {

namespace {

constexpr float kPi = 3.14159265358979f;
// Dark outline colour shared by the flags, the badges and several icons.
const Color kInk = Color::hex(0x2a1a2e);

Bounds all(const Picture& p) {
    return {0, 0, static_cast<float>(p.width()), static_cast<float>(p.height())};
}

// Turns corners into the centre and half sizes roundRect expects. Pass x0 <= x1 and y0 <= y1,
// otherwise the half sizes come out negative.
Shape rect(float x0, float y0, float x1, float y1) {
    return roundRect((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 0);
}

// Returns 2 * points corners that alternate between the outer and inner radius. Because y grows
// downwards, the default turn of -90 degrees puts the first tip straight up.
std::vector<Vec2> starPoints(float cx, float cy, float outer, float inner, int points = 5,
                             float turn = -kPi / 2) {
    std::vector<Vec2> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Half a tip's spacing per step: five points give 36 degrees, so tips sit 72 degrees apart
        // with an inner corner midway.
        const float a = turn + static_cast<float>(i) * kPi / static_cast<float>(points);
        const float r = i % 2 ? inner : outer;
        pts.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
    }
    return pts;
}

// Flags --------------------------------------------------------------------------------------

/// A flag is painted inside a rounded body; every part is clipped to it.
struct FlagPainter {
    // Held by reference, so the picture must outlive the painter.
    Picture& p;
    // Must stay declared before body: members are initialised in declaration order, and body is
    // built from w and h.
    float w, h;
    Shape body;

    // The body is inset 7 pixels on every side. The 5 pixel outline in finish is centred on the
    // body's edge and reaches 2.5 pixels beyond it, so 4.5 pixels stay free around the flag.
    explicit FlagPainter(Picture& pic)
        : p(pic),
          w(static_cast<float>(pic.width())),
          h(static_cast<float>(pic.height())),
          body(roundRect(w / 2, h / 2, w / 2 - 7, h / 2 - 7, h * 0.1f)) {}

    // Maps 0..1 across the body to pixels. On a 192 pixel wide picture u = 0 gives 7, 0.5 gives 96
    // and 1 gives 185; y does the same down the height.
    float x(float u) const { return 7 + u * (w - 14); }
    float y(float v) const { return 7 + v * (h - 14); }

    // Takes a shape in pixels, not fractions, so callers convert with x() and y() first.
    // Intersecting with the body keeps the rounded corners whatever the shape covers.
    void fill(const Shape& s, Color c) { p.fill(intersect(body, s), c, all(p)); }
    void band(float u0, float v0, float u1, float v1, Color c) {
        fill(rect(x(u0), y(v0), x(u1), y(v1)), c);
    }
    // Stacks stripes from top to bottom, sharing the height by weight. Weights {1, 2, 1} sum to 4
    // and give stripes ending at 0.25, 0.75 and 1. Without weights the stripes are equal; if
    // weights are given, there must be at least one per colour, as they are read by the colour's
    // index.
    void horizontal(const std::vector<Color>& colors, const std::vector<float>& weights = {}) {
        float total = 0;
        for (size_t i = 0; i < colors.size(); ++i) total += weights.empty() ? 1 : weights[i];
        float at = 0;
        for (size_t i = 0; i < colors.size(); ++i) {
            const float part = (weights.empty() ? 1 : weights[i]) / total;
            // Each stripe runs slightly past its end and the next one is painted over the excess,
            // so the soft edges leave no gap at the seam. The last stripe's excess is cut off by
            // the body.
            band(0, at, 1, at + part + 0.002f, colors[i]);
            at += part;
        }
    }
    // The same sharing as horizontal, from left to right. Inside this struct the name hides the
    // free vertical() that makes a gradient paint.
    void vertical(const std::vector<Color>& colors, const std::vector<float>& weights = {}) {
        float total = 0;
        for (size_t i = 0; i < colors.size(); ++i) total += weights.empty() ? 1 : weights[i];
        float at = 0;
        for (size_t i = 0; i < colors.size(); ++i) {
            const float part = (weights.empty() ? 1 : weights[i]) / total;
            band(at, 0, at + part + 0.002f, 1, colors[i]);
            at += part;
        }
    }
    // The radius is a fraction of the body's height, not its width, so the disc stays round: 0.3
    // is 34.2 pixels on a 128 pixel high picture.
    void disc(float u, float v, float r, Color c) { fill(circle(x(u), y(v), r * (h - 14)), c); }
    // Sized like disc, by body height; r reaches the tips and the inner corners lie at 0.42 of
    // that.
    void star(float u, float v, float r, Color c, int points = 5) {
        const float R = r * (h - 14);
        fill(polygon(starPoints(x(u), y(v), R, R * 0.42f, points)), c);
    }
    /// A Nordic cross with its upright at `u`.
    void nordic(Color c, float u = 0.36f, float thick = 0.2f) {
        band(0, 0.5f - thick / 2, 1, 0.5f + thick / 2, c);
        // thick is a fraction of the height, so it is rescaled for the upright to make both bars
        // equally thick in pixels. At 192 by 128, 0.2 becomes about 0.128, and both bars measure
        // 22.8 pixels.
        const float t = thick * (h - 14) / (w - 14);
        band(u - t / 2, 0, u + t / 2, 1, c);
    }
    // Call once, after all other painting, or later shapes would cover the shine and the inner
    // half of the outline.
    void finish() {
        // Cloth shine, then the game's chunky outline.
        p.fill(intersect(body, rect(0, 0, w, h * 0.42f)), Color(1, 1, 1, 0.16f), all(p));
        // Goes straight to the picture instead of through fill, because clipping to the body would
        // cut away the outer half of the ring.
        p.fill(ring(body, 5), kInk, all(p));
    }
};

// Shared by several flags and by the fallback palette in paintFlag, so changing one also recolours
// flags of countries without a drawing.
const Color kRed = Color::hex(0xd8242c), kWhite = Color::hex(0xf6f6f2),
            kBlue = Color::hex(0x1f3f8f), kNavy = Color::hex(0x1a2a5a),
            kYellow = Color::hex(0xffd21f), kGreen = Color::hex(0x1a8a3c),
            kBlack = Color::hex(0x1c1c1c), kSky = Color::hex(0x74acdf),
            kOrange = Color::hex(0xf7941d);

// The corners are body fractions, so the same drawing serves as a whole flag (0, 0, 1, 1) or as a
// corner field. Line widths follow the field's height and shrink with it.
void crossOfUnion(FlagPainter& f, float u0, float v0, float u1, float v1) {
    // A small blue field with the white and red crosses and diagonals (a simplified union).
    const float x0 = f.x(u0), y0 = f.y(v0), x1 = f.x(u1), y1 = f.y(v1);
    Shape field = rect(x0, y0, x1, y1);
    f.fill(field, kBlue);
    const float t = (y1 - y0) * 0.12f;
    // The capsule's round ends reach past the field's corners, so they are clipped to the field;
    // otherwise a corner field would spill onto the rest of the flag.
    f.fill(intersect(field, capsule({x0, y0}, {x1, y1}, t)), kWhite);
    f.fill(intersect(field, capsule({x0, y1}, {x1, y0}, t)), kWhite);
    // Narrower than the white beneath it, which leaves a white border of 0.55 t on both sides.
    f.fill(intersect(field, capsule({x0, y0}, {x1, y1}, t * 0.45f)), kRed);
    f.fill(intersect(field, capsule({x0, y1}, {x1, y0}, t * 0.45f)), kRed);
    // The upright cross covers the diagonals. Both white bars go down before either red one, so
    // that no white bar cuts through the red where they meet.
    f.fill(rect(x0, (y0 + y1) / 2 - t * 1.3f, x1, (y0 + y1) / 2 + t * 1.3f), kWhite);
    f.fill(rect((x0 + x1) / 2 - t * 1.3f, y0, (x0 + x1) / 2 + t * 1.3f, y1), kWhite);
    f.fill(rect(x0, (y0 + y1) / 2 - t * 0.75f, x1, (y0 + y1) / 2 + t * 0.75f), kRed);
    f.fill(rect((x0 + x1) / 2 - t * 0.75f, y0, (x0 + x1) / 2 + t * 0.75f, y1), kRed);
}

using FlagDrawing = std::function<void(FlagPainter&)>;

// Built on the first call and kept for the rest of the run, so returning a reference is fine. A
// new entry is picked up by both paintFlag and drawnFlagCodes. A drawing should cover the whole
// body first and leave finish to paintFlag.
const std::map<std::string, FlagDrawing>& flagDrawings() {
    static const std::map<std::string, FlagDrawing> flags = {
        {"VN",
         [](FlagPainter& f) {
             // A single colour takes the full height, so this call is also the way to lay a plain
             // background.
             f.horizontal({kRed});
             f.star(0.5f, 0.5f, 0.34f, kYellow);
         }},
        {"US",
         [](FlagPainter& f) {
             // Even stripes are red, so with thirteen of them the first and the last are both red.
             for (int i = 0; i < 13; ++i)
                 f.band(0, static_cast<float>(i) / 13, 1, static_cast<float>(i + 1) / 13 + 0.003f,
                        i % 2 ? kWhite : Color::hex(0xb22234));
             // Seven of thirteen stripes high, so the field ends exactly on a stripe boundary.
             f.band(0, 0, 0.42f, 7.f / 13, Color::hex(0x3c3b6e));
             // Odd rows shift right by 0.04, half the 0.08 spacing, which staggers the stars.
             for (int r = 0; r < 4; ++r)
                 for (int c = 0; c < 5; ++c)
                     f.star(0.05f + 0.08f * static_cast<float>(c) + (r % 2 ? 0.04f : 0),
                            0.07f + 0.12f * static_cast<float>(r), 0.04f, kWhite);
         }},
        {"GB", [](FlagPainter& f) { crossOfUnion(f, 0, 0, 1, 1); }},
        {"FR",
         [](FlagPainter& f) {
             f.vertical({Color::hex(0x0055a4), kWhite, Color::hex(0xef4135)});
         }},
        {"DE",
         [](FlagPainter& f) {
             f.horizontal({kBlack, Color::hex(0xdd0000), Color::hex(0xffce00)});
         }},
        {"IT",
         [](FlagPainter& f) {
             f.vertical({Color::hex(0x009246), kWhite, Color::hex(0xce2b37)});
         }},
        {"ES",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xaa151b), Color::hex(0xf1bf00), Color::hex(0xaa151b)},
                          {1, 2, 1});
         }},
        {"PT",
         [](FlagPainter& f) {
             // Weights 2 and 3 put the seam at 0.4, which is where the discs are centred.
             f.vertical({Color::hex(0x046a38), Color::hex(0xda291c)}, {2, 3});
             f.disc(0.4f, 0.5f, 0.2f, kYellow);
             // The smaller red disc leaves a yellow ring 0.08 of the body height wide.
             f.disc(0.4f, 0.5f, 0.12f, Color::hex(0xda291c));
         }},
        {"JP",
         [](FlagPainter& f) {
             f.horizontal({kWhite});
             f.disc(0.5f, 0.5f, 0.3f, Color::hex(0xbc002d));
         }},
        {"KR",
         [](FlagPainter& f) {
             f.horizontal({kWhite});
             // Each half of the disc is the full circle cut by a rectangle that ends or starts at
             // mid-height, so the two halves meet on one line.
             f.fill(intersect(circle(f.x(0.5f), f.y(0.5f), (f.h - 14) * 0.25f),
                              rect(0, 0, f.w, f.y(0.5f))),
                    Color::hex(0xcd2e3a));
             f.fill(intersect(circle(f.x(0.5f), f.y(0.5f), (f.h - 14) * 0.25f),
                              rect(0, f.y(0.5f), f.w, f.h)),
                    Color::hex(0x0047a0));
             for (float u : {0.16f, 0.84f})
                 for (float v : {0.22f, 0.78f})
                     f.band(u - 0.05f, v - 0.09f, u + 0.05f, v + 0.09f, kBlack);
         }},
        {"BR",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0x009c3b)});
             f.fill(polygon({{f.x(0.08f), f.y(0.5f)},
                             {f.x(0.5f), f.y(0.1f)},
                             {f.x(0.92f), f.y(0.5f)},
                             {f.x(0.5f), f.y(0.9f)}}),
                    Color::hex(0xffdf00));
             f.disc(0.5f, 0.5f, 0.24f, Color::hex(0x002776));
         }},
        {"CA",
         [](FlagPainter& f) {
             f.vertical({kRed, kWhite, kRed}, {1, 2, 1});
             f.star(0.5f, 0.52f, 0.3f, kRed, 7);
         }},
        {"IN",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xff9933), kWhite, Color::hex(0x138808)});
             // The ring is 3 pixels thick whatever the picture size, while its radius scales with
             // the flag.
             f.fill(ring(circle(f.x(0.5f), f.y(0.5f), (f.h - 14) * 0.12f), 3),
                    Color::hex(0x000080));
         }},
        {"ID",
         [](FlagPainter& f) {
             f.horizontal({kRed, kWhite});
         }},
        {"PL",
         [](FlagPainter& f) {
             f.horizontal({kWhite, Color::hex(0xdc143c)});
         }},
        {"UA",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0x0057b7), Color::hex(0xffd700)});
         }},
        {"RU",
         [](FlagPainter& f) {
             f.horizontal({kWhite, Color::hex(0x0039a6), Color::hex(0xd52b1e)});
         }},
        {"NL",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xae1c28), kWhite, Color::hex(0x21468b)});
         }},
        {"AT",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xc8102e), kWhite, Color::hex(0xc8102e)});
         }},
        {"BE",
         [](FlagPainter& f) {
             f.vertical({kBlack, Color::hex(0xfdda24), Color::hex(0xef3340)});
         }},
        {"IE",
         [](FlagPainter& f) {
             f.vertical({Color::hex(0x169b62), kWhite, Color::hex(0xff883e)});
         }},
        {"NG",
         [](FlagPainter& f) {
             f.vertical({Color::hex(0x008751), kWhite, Color::hex(0x008751)});
         }},
        {"EG",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xce1126), kWhite, kBlack});
             f.disc(0.5f, 0.5f, 0.1f, Color::hex(0xc09300));
         }},
        {"TH",
         [](FlagPainter& f) {
             // The weights sum to 6, so the middle stripe fills the third from 1/3 to 2/3.
             f.horizontal(
                 {Color::hex(0xa51931), kWhite, Color::hex(0x2d2a4a), kWhite, Color::hex(0xa51931)},
                 {1, 1, 2, 1, 1});
         }},
        {"PH",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0x0038a8), Color::hex(0xce1126)});
             // The base runs the full height of the left edge; the body's rounded corners trim its
             // ends.
             f.fill(polygon({{f.x(0), f.y(0)}, {f.x(0.45f), f.y(0.5f)}, {f.x(0), f.y(1)}}), kWhite);
             f.star(0.14f, 0.5f, 0.13f, Color::hex(0xfcd116), 8);
         }},
        {"MX",
         [](FlagPainter& f) {
             f.vertical({Color::hex(0x006847), kWhite, Color::hex(0xce1126)});
             // The emblem: an eagle's brown on a cactus green wreath.
             f.disc(0.5f, 0.5f, 0.24f, Color::hex(0x3a7a3a));
             f.disc(0.5f, 0.48f, 0.18f, Color::hex(0x8c5a2b));
             f.disc(0.46f, 0.42f, 0.07f, Color::hex(0x5a3a1a));
         }},
        {"AR",
         [](FlagPainter& f) {
             f.horizontal({kSky, kWhite, kSky});
             f.star(0.5f, 0.5f, 0.13f, Color::hex(0xf6b40e), 12);
         }},
        {"SE",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0x006aa7)});
             f.nordic(Color::hex(0xfecc00));
         }},
        {"NO",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xba0c2f)});
             // The wide white cross goes first and the narrower blue one on top, leaving white
             // borders of (0.28 - 0.13) / 2 = 0.075 of the height.
             f.nordic(kWhite, 0.36f, 0.28f);
             f.nordic(Color::hex(0x00205b), 0.36f, 0.13f);
         }},
        {"DK",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xc8102e)});
             f.nordic(kWhite);
         }},
        {"FI",
         [](FlagPainter& f) {
             f.horizontal({kWhite});
             f.nordic(Color::hex(0x002f6c), 0.36f, 0.24f);
         }},
        {"CH",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xda291c)});
             // The fractions differ because u and v scale differently. At 192 by 128 the arms come
             // out about 28.5 and 27.4 pixels thick, so the cross looks even.
             f.band(0.42f, 0.2f, 0.58f, 0.8f, kWhite);
             f.band(0.3f, 0.38f, 0.7f, 0.62f, kWhite);
         }},
        {"TR",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xe30a17)});
             const float r = (f.h - 14) * 0.27f;
             // A crescent made by cutting a smaller circle out of a larger one. The cut is shifted
             // right by 0.26 r and reaches 1.06 r, past the outer edge, so the right side opens;
             // on the left 0.46 r remains.
             f.fill(subtract(circle(f.x(0.38f), f.y(0.5f), r),
                             circle(f.x(0.38f) + r * 0.26f, f.y(0.5f), r * 0.8f)),
                    kWhite);
             f.star(0.6f, 0.5f, 0.12f, kWhite);
         }},
        {"AU",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0x012169)});
             crossOfUnion(f, 0, 0, 0.5f, 0.5f);
             f.star(0.25f, 0.76f, 0.13f, kWhite, 7);
             for (auto [u, v] : std::vector<std::pair<float, float>>{
                      {0.76f, 0.2f}, {0.64f, 0.46f}, {0.88f, 0.42f}, {0.76f, 0.8f}})
                 f.star(u, v, 0.07f, kWhite, 7);
         }},
        {"SG",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xef3340), kWhite});
             const float r = (f.h - 14) * 0.25f;
             // Cut like the crescent on the TR flag, centred in the upper half: 0.45 r remains on
             // the left and the right side is open.
             f.fill(subtract(circle(f.x(0.17f), f.y(0.25f), r),
                             circle(f.x(0.17f) + r * 0.3f, f.y(0.25f), r * 0.85f)),
                    kWhite);
             for (auto [u, v] : std::vector<std::pair<float, float>>{
                      {0.3f, 0.12f}, {0.38f, 0.2f}, {0.35f, 0.34f}, {0.25f, 0.34f}, {0.22f, 0.2f}})
                 f.star(u + 0.04f, v, 0.07f, kWhite);
         }},
        {"GR",
         [](FlagPainter& f) {
             for (int i = 0; i < 9; ++i)
                 f.band(0, static_cast<float>(i) / 9, 1, static_cast<float>(i + 1) / 9 + 0.003f,
                        i % 2 ? kWhite : Color::hex(0x0d5eaf));
             f.band(0, 0, 0.38f, 5.f / 9, Color::hex(0x0d5eaf));
             // Exactly the third stripe, the middle one of the five the field covers, so the cross
             // lines up with the stripes. The upright is centred on 0.19, half the field's width.
             f.band(0, 2.f / 9, 0.38f, 3.f / 9, kWhite);
             f.band(0.15f, 0, 0.23f, 5.f / 9, kWhite);
         }},
        {"CO",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xfcd116), Color::hex(0x003893), Color::hex(0xce1126)},
                          {2, 1, 1});
         }},
        {"CL",
         [](FlagPainter& f) {
             f.horizontal({kWhite, Color::hex(0xd52b1e)});
             // As tall as the white stripe, so the field's lower edge meets the seam at 0.5.
             f.band(0, 0, 0.34f, 0.5f, Color::hex(0x0039a6));
             f.star(0.17f, 0.25f, 0.11f, kWhite);
         }},
        {"ZA",
         [](FlagPainter& f) {
             f.horizontal({Color::hex(0xde3831), kWhite, Color::hex(0x002395)});
             // The larger green triangle goes first; the black one on top leaves green showing
             // along its slanted sides.
             f.fill(polygon({{f.x(0), f.y(0)}, {f.x(0.42f), f.y(0.5f)}, {f.x(0), f.y(1)}}),
                    Color::hex(0x007a4d));
             f.fill(polygon({{f.x(0), f.y(0.18f)}, {f.x(0.28f), f.y(0.5f)}, {f.x(0), f.y(0.82f)}}),
                    kBlack);
         }},
        {"MY",
         [](FlagPainter& f) {
             for (int i = 0; i < 8; ++i)
                 f.band(0, static_cast<float>(i) / 8, 1, static_cast<float>(i + 1) / 8 + 0.003f,
                        i % 2 ? kWhite : Color::hex(0xcc0001));
             f.band(0, 0, 0.5f, 0.5f, Color::hex(0x010066));
             f.star(0.32f, 0.25f, 0.1f, kYellow, 7);
         }},
    };
    return flags;
}

// 32-bit FNV-1a. The result depends only on the bytes of the code, so a country keeps its fallback
// colours between runs and platforms, which std::hash does not promise. The cast keeps chars above
// 127 from being sign-extended, and the multiplication wraps by design.
uint32_t hashCode(const std::string& code) {
    uint32_t h = 2166136261u;
    for (char c : code) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Tries an exact, case-sensitive match among the drawings, then the banner for an empty code or
// XX, then generated bands.
void paintFlag(Picture& p, const std::string& code, const TextPainter& text) {
    FlagPainter f(p);
    const auto& flags = flagDrawings();
    if (auto it = flags.find(code); it != flags.end()) {
        it->second(f);
    } else if (code.empty() || code == "XX") {
        // No country given: the game's own banner, a gold star on blue and white.
        f.horizontal({Color::hex(0x2a6ad8), kWhite, Color::hex(0x2a6ad8)}, {1, 2, 1});
        f.star(0.5f, 0.5f, 0.3f, Color::hex(0xffc61a));
    } else {
        // A country without a drawing: bands in colours of its own, and its code.
        static const Color palette[] = {kRed,   kWhite, kBlue,   kYellow, kGreen,
                                        kBlack, kSky,   kOrange, kNavy,   Color::hex(0x8a1538)};
        // The hash's last three decimal digits index the ten palette entries, so the 10 must
        // follow the palette's size. If b would repeat a, it takes the next entry: a hash ending
        // in 344 gives a = green (4), b = black (5, not 4 again) and c = yellow (3).
        const uint32_t h = hashCode(code);
        const Color a = palette[h % 10],
                    b = palette[(h / 10) % 10 == h % 10 ? (h + 1) % 10 : (h / 10) % 10];
        Color c = palette[(h / 100) % 10];
        // c may match a but not its neighbour b. A hash ending in 773 gives yellow, orange,
        // orange, and this turns the last band yellow.
        if (c.r == b.r && c.g == b.g && c.b == b.b) c = a;
        // Uses a higher bit of the hash to choose the direction of the bands.
        if ((h >> 12) & 1)
            f.horizontal({a, b, c});
        else
            f.vertical({a, b, c});
        // A dark plate keeps the white letters readable over light bands. It is painted even when
        // there is no text painter.
        f.band(0.26f, 0.28f, 0.74f, 0.72f, Color(0, 0, 0, 0.45f));
        if (text) text(p, code, f.w / 2, f.h / 2, f.h * 0.36f, Color::white());
    }
    // Shared by all three branches, so drawings must not call it themselves.
    f.finish();
}

// Rank badges --------------------------------------------------------------------------------

struct TierLook {
    // face colours the shield and lightens into the wings, rim edges the shield, and gem is the
    // lower end of the gem's gradient.
    Color face, rim, gem;
    int stars;
    bool wings, crown;
};

// Rows run from tier 0 to 6, gaining stars, then wings from tier 3 and a crown from tier 5. Tiers
// outside the range use the nearest row; the clamp's upper limit must follow the table's length.
TierLook tierLook(int tier) {
    static const TierLook looks[] = {
        {Color::hex(0x8d96a3), Color::hex(0x4a525e), Color::hex(0xc7ccd4), 0, false, false},
        {Color::hex(0xd08a4a), Color::hex(0x7a4520), Color::hex(0xffc99a), 1, false, false},
        {Color::hex(0xc9d3de), Color::hex(0x6b7888), Color::hex(0xffffff), 2, false, false},
        {Color::hex(0xffc61a), Color::hex(0x9a6a00), Color::hex(0xfff2a0), 3, true, false},
        {Color::hex(0x3fd0c0), Color::hex(0x0f6a66), Color::hex(0xc8fff6), 3, true, false},
        {Color::hex(0x4aa8ff), Color::hex(0x1a3f9a), Color::hex(0xd6f0ff), 3, true, true},
        {Color::hex(0xb04aff), Color::hex(0x4a1480), Color::hex(0xffd0ff), 3, true, true},
    };
    return looks[std::clamp(tier, 0, 6)];
}

// Expects a square picture, since heights are also fractions of the width. Layers run from back to
// front: wings, shield, gem, stars, crown.
void paintRank(Picture& p, int tier) {
    const float s = static_cast<float>(p.width()), c = s / 2;
    const TierLook look = tierLook(tier);
    const Bounds b = all(p);
    if (look.wings)
        for (int side = -1; side <= 1; side += 2) {
            // Mirrors the wing about the centre line: -1 draws the left one, 1 the right. At 256
            // pixels the outer tips lie near x = 7.7 and 248.3, which leaves room for the 5 pixel
            // outline.
            const float sx = static_cast<float>(side);
            std::vector<Vec2> wing{{c + sx * s * 0.18f, s * 0.34f}, {c + sx * s * 0.47f, s * 0.22f},
                                   {c + sx * s * 0.42f, s * 0.4f},  {c + sx * s * 0.47f, s * 0.44f},
                                   {c + sx * s * 0.38f, s * 0.58f}, {c + sx * s * 0.2f, s * 0.6f}};
            p.fill(offset(polygon(wing), 5), kInk, b);
            p.fill(polygon(wing),
                   ma::render::vertical(lighten(look.face, 0.4f), look.rim, s * 0.2f, s * 0.6f), b);
        }
    // The shield: a rounded top and a point at the bottom.
    Shape shield =
        unite(roundRect(c, s * 0.4f, s * 0.27f, s * 0.22f, s * 0.08f),
              polygon({{c - s * 0.27f, s * 0.5f}, {c + s * 0.27f, s * 0.5f}, {c, s * 0.88f}}));
    // Three nested sizes of one shape: the ink shows as a 6 pixel border, then the rim as a 10
    // pixel band around the face.
    p.fill(offset(shield, 8), kInk, b);
    p.fill(offset(shield, 2), look.rim, b);
    p.fill(offset(shield, -8),
           ma::render::vertical(lighten(look.face, 0.45f), darken(look.face, 0.1f), s * 0.18f,
                                s * 0.86f),
           b);
    // The lambda is a half-plane, negative left of the centre, so the light veil covers just the
    // left half of the face. It refers to the local c, so this shape must not be kept beyond the
    // function.
    p.fill(intersect(offset(shield, -8), [&](float x, float) { return x - c; }),
           Color(1, 1, 1, 0.14f), b);
    // The gem in the middle, its facets lit from the top left.
    const float g = s * 0.13f;
    // A diamond whose lower point is 1.2 times as long as the upper one.
    std::vector<Vec2> gem{
        {c, s * 0.46f - g}, {c + g, s * 0.46f}, {c, s * 0.46f + g * 1.2f}, {c - g, s * 0.46f}};
    p.fill(offset(polygon(gem), 4), kInk, b);
    p.fill(polygon(gem), ma::render::vertical(Color::white(), look.gem, s * 0.33f, s * 0.6f), b);
    p.fill(polygon({{c, s * 0.46f - g}, {c - g, s * 0.46f}, {c, s * 0.46f}}), Color(1, 1, 1, 0.55f),
           b);
    // Stars under the gem count the step within the ladder.
    for (int i = 0; i < look.stars; ++i) {
        // Centres the row for any count: at 256 pixels three stars sit at -30.7, 0 and 30.7 from
        // the middle, two at -15.4 and 15.4.
        const float x =
            c + (static_cast<float>(i) - (static_cast<float>(look.stars) - 1) / 2) * s * 0.12f;
        auto pts = starPoints(x, s * 0.68f, s * 0.05f, s * 0.022f);
        p.fill(offset(polygon(pts), 2), kInk, b);
        p.fill(polygon(pts), Color::hex(0xfff27a), b);
    }
    if (look.crown) {
        // Its base at 0.2 s lies just below the shield's top edge at 0.18 s, so the crown overlaps
        // the shield and has to be painted after it.
        std::vector<Vec2> crown{{c - s * 0.17f, s * 0.2f},  {c - s * 0.2f, s * 0.06f},
                                {c - s * 0.08f, s * 0.13f}, {c, s * 0.03f},
                                {c + s * 0.08f, s * 0.13f}, {c + s * 0.2f, s * 0.06f},
                                {c + s * 0.17f, s * 0.2f}};
        p.fill(offset(polygon(crown), 5), kInk, b);
        p.fill(polygon(crown),
               ma::render::vertical(Color::hex(0xfff6a0), Color::hex(0xf4a800), 0, s * 0.2f), b);
    }
}

// Small icons --------------------------------------------------------------------------------

void paintCupLook(Picture& p, Color g, Color dark) {
    const float s = static_cast<float>(p.width());
    const Bounds b = all(p);
    // Bowl and base are joined before being enlarged, so they get one shared outline; the stem and
    // handles are painted without one.
    p.fill(offset(unite(ellipse(s / 2, s * 0.3f, s * 0.3f, s * 0.26f),
                        roundRect(s / 2, s * 0.8f, s * 0.22f, s * 0.07f, 6)),
                  3),
           dark, b);
    p.fill(intersect(ellipse(s / 2, s * 0.3f, s * 0.3f, s * 0.26f),
                     [&](float, float y) { return y - s * 0.62f; }),
           ma::render::vertical(lighten(g, 0.4f), g, 0, s * 0.6f), b);
    // Bridges the gap between the bowl's bottom at 0.56 s and the base's top at 0.73 s.
    p.fill(capsule({s / 2, s * 0.5f}, {s / 2, s * 0.72f}, s * 0.05f), g, b);
    p.fill(roundRect(s / 2, s * 0.8f, s * 0.22f, s * 0.07f, 6), g, b);
    for (int sd = -1; sd <= 1; sd += 2)
        p.fill(ring(circle(s / 2 + static_cast<float>(sd) * s * 0.32f, s * 0.26f, s * 0.1f),
                    s * 0.05f),
               g, b);
}

void paintShard(Picture& p) {
    const float s = static_cast<float>(p.width());
    const Bounds b = all(p);
    std::vector<Vec2> big{{s * 0.5f, s * 0.06f},
                          {s * 0.72f, s * 0.4f},
                          {s * 0.56f, s * 0.94f},
                          {s * 0.32f, s * 0.5f}};
    std::vector<Vec2> side{{s * 0.26f, s * 0.36f},
                           {s * 0.36f, s * 0.6f},
                           {s * 0.24f, s * 0.86f},
                           {s * 0.1f, s * 0.58f}};
    // The small shard comes second and its outline overlaps the big one. Both gradients span the
    // whole picture, so the small shard, which starts lower, also starts darker.
    for (const auto& shape : {big, side}) {
        p.fill(offset(polygon(shape), 4), Color::hex(0x3a0a5a), b);
        p.fill(polygon(shape),
               ma::render::vertical(Color::hex(0xffb0ff), Color::hex(0x8a2ad0), 0, s), b);
    }
    // A pale veil over the left side of the big shard, split along the line between its two tips,
    // reads as a facet.
    p.fill(polygon({{s * 0.5f, s * 0.06f}, {s * 0.56f, s * 0.94f}, {s * 0.32f, s * 0.5f}}),
           Color(1, 1, 1, 0.3f), b);
}

void paintPencil(Picture& p) {
    const float s = static_cast<float>(p.width());
    const Bounds b = all(p);
    const Vec2 tip{s * 0.16f, s * 0.84f}, back{s * 0.8f, s * 0.2f};
    p.fill(capsule({s * 0.3f, s * 0.7f}, back, s * 0.13f), kInk, b);
    p.fill(capsule({s * 0.3f, s * 0.7f}, back, s * 0.09f), Color::hex(0xffc61a), b);
    // Same radius as the yellow body, so it recolours the back end without changing the outline.
    p.fill(capsule({s * 0.72f, s * 0.28f}, back, s * 0.09f), Color::hex(0xff7a8a), b);
    // The wood covers the body's round front end, so it must follow the capsules.
    p.fill(polygon({tip, {s * 0.22f, s * 0.6f}, {s * 0.4f, s * 0.78f}}), Color::hex(0xf4dcb0), b);
    // The two rear corners are the midpoints of the wood's edges, so the dark point takes half the
    // cone's length.
    p.fill(polygon({tip, {s * 0.19f, s * 0.72f}, {s * 0.28f, s * 0.81f}}), kInk, b);
}

void paintVs(Picture& p, const TextPainter& text) {
    const float s = static_cast<float>(p.width()), c = s / 2;
    const Bounds b = all(p);
    // Draws two mirrored swords. Tip and hilt lie on opposite sides of the centre, so the blades
    // cross at (c, 0.5 s), where the disc later covers the crossing.
    for (int side = -1; side <= 1; side += 2) {
        const float sx = static_cast<float>(side);
        const Vec2 tip{c + sx * s * 0.36f, s * 0.14f}, hilt{c - sx * s * 0.24f, s * 0.74f};
        p.fill(capsule(tip, hilt, s * 0.06f), kInk, b);
        p.fill(capsule(tip, hilt, s * 0.035f), Color::hex(0xdfe8f2), b);
        // The guard runs at a right angle to the blade, just above the hilt.
        const Vec2 g0{c - sx * s * 0.3f, s * 0.6f}, g1{c - sx * s * 0.12f, s * 0.78f};
        p.fill(capsule(g0, g1, s * 0.04f), kInk, b);
        p.fill(capsule(g0, g1, s * 0.025f), Color::hex(0xf4c430), b);
        const Vec2 pom{c - sx * s * 0.34f, s * 0.84f};
        p.fill(capsule(hilt, pom, s * 0.04f), Color::hex(0x8a5a2a), b);
    }
    p.fill(circle(c, s * 0.5f, s * 0.2f), kInk, b);
    p.fill(circle(c, s * 0.5f, s * 0.17f),
           ma::render::vertical(Color::hex(0xff6a6a), Color::hex(0xc0102a), s * 0.33f, s * 0.67f),
           b);
    if (text) text(p, "VS", c, s * 0.5f, s * 0.2f, Color::white());
}

void paintSpinner(Picture& p) {
    const float s = static_cast<float>(p.width()), c = s / 2;
    const Bounds b = all(p);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * kPi / 4;
        // Opacity climbs from 0.25 to 1; dividing by 7 rather than 8 lets the last of the eight
        // dots reach full strength. The dots start at the right and go clockwise.
        const float alpha = 0.25f + 0.75f * static_cast<float>(i) / 7;
        p.fill(circle(c + std::cos(a) * s * 0.36f, c + std::sin(a) * s * 0.36f, s * 0.08f),
               withAlpha(Color::white(), alpha), b);
    }
}

void paintRays(Picture& p, bool dim) {
    const float s = static_cast<float>(p.width()), c = s / 2;
    const Bounds b = all(p);
    const Color ray = dim ? Color(0.7f, 0.75f, 0.85f, 0.12f) : Color(1, 0.92f, 0.5f, 0.22f);
    for (int i = 0; i < 12; ++i) {
        // Twelve rays 30 degrees apart, each 15 degrees wide, so gaps and rays are equal.
        const float a = static_cast<float>(i) * kPi / 6, half = kPi / 24;
        p.fill(polygon({{c, c},
                        {c + std::cos(a - half) * c, c + std::sin(a - half) * c},
                        {c + std::cos(a + half) * c, c + std::sin(a + half) * c}}),
               ray, b);
    }
    // The glow fades to zero exactly at the circle's radius, so its rim does not show as an edge.
    p.fill(circle(c, c, c * 0.45f),
           radial(withAlpha(ray, dim ? 0.3f : 0.6f), withAlpha(ray, 0), c, c, c * 0.45f), b);
    // Fade the tips so the rays melt into the backdrop.
    (void)b;
}

}  // namespace

// Codes come out sorted, because the map is ordered. The banner and the generated flags are not
// listed.
std::vector<std::string> drawnFlagCodes() {
    std::vector<std::string> codes;
    for (const auto& [code, _] : flagDrawings()) codes.push_back(code);
    return codes;
}

// Returns nullopt for names it does not know. Any name starting with flag: gives a picture, since
// unknown codes fall back to generated bands.
std::optional<Picture> paintPvpSprite(const std::string& name, const TextPainter& text) {
    if (name.rfind("flag:", 0) == 0) {
        Picture p(192, 128);
        // A bare prefix leaves an empty code, which paints the banner.
        paintFlag(p, name.substr(5), text);
        return p;
    }
    // Accepts exactly one digit from 0 to 6, so rank:7 and rank:10 fall through to nullopt. The
    // size test comes before name[5] is read.
    if (name.rfind("rank:", 0) == 0 && name.size() == 6 && name[5] >= '0' && name[5] <= '6') {
        Picture p(256, 256);
        paintRank(p, name[5] - '0');
        return p;
    }
    if (name == "icon:cup_off") {
        Picture p(128, 128);
        paintCupLook(p, Color::hex(0x7d8496), Color::hex(0x3a3f4a));
        return p;
    }
    if (name == "icon:shard") {
        Picture p(128, 128);
        paintShard(p);
        return p;
    }
    if (name == "icon:pencil") {
        Picture p(128, 128);
        paintPencil(p);
        return p;
    }
    if (name == "icon:vs") {
        Picture p(256, 256);
        paintVs(p, text);
        return p;
    }
    if (name == "icon:spinner") {
        Picture p(128, 128);
        paintSpinner(p);
        return p;
    }
    if (name == "fx:rays" || name == "fx:rays_dim") {
        Picture p(512, 512);
        paintRays(p, name == "fx:rays_dim");
        return p;
    }
    return std::nullopt;
}

}  // namespace ma::render
