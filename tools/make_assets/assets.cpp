/*
 * Turns picture names into painted pixels and sound kinds into WAV bytes, and saves both under a
 * data folder with an index of picture sizes. `pictureNames` settles what is made, `paintPicture`
 * sends each name to the outline, ground or sprite painter, and `writeAssets` walks the list,
 * saving each picture and adding its index entry as it goes. The old index is read before anything
 * is written, because entries for pictures outside the list are carried over from it. The new
 * index goes out only after every painted picture has been saved.
 */
#include "make_assets/assets.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/desktop/clip_audio.h"
#include "app/render/art_files.h"
#include "app/render/fonts.h"
#include "app/render/unit_art.h"
#include "make_assets/pvp_art.h"
#include "make_assets/synth.h"
#include "make_assets/unit_paint.h"

namespace ma::assets {

namespace fs = std::filesystem;
using ma::Color;
using render::ArtPicture;
using render::Picture;

namespace {

// Renders text with the game font into a picture (the level badges, the flag codes).
void paintText(Picture& p, const std::string& text, float cx, float cy, float size, Color c) {
    // The size loses its fraction here. Without a font the picture is left as it was, and no error
    // is reported.
    TTF_Font* f = render::FontLibrary::instance().font(static_cast<int>(size));
    if (!f) return;
    // Drawn in white because `blendRgba8` multiplies by the tint: white times `c` gives exactly
    // `c`, and the glyph's alpha supplies the soft edges.
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return;
    // `blendRgba8` reads bytes in the order red, green, blue, alpha, which RGBA32 guarantees on
    // any byte order; the surface SDL_ttf returns is laid out differently.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return;
    // `cx` and `cy` are the middle of the text, so half its size is taken off. The pitch is passed
    // along because surface rows may be padded.
    p.blendRgba8(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch,
                 static_cast<int>(cx - static_cast<float>(rgba->w) / 2),
                 static_cast<int>(cy - static_cast<float>(rgba->h) / 2), c);
    SDL_FreeSurface(rgba);
}

// A scenery block's ground: a tile that repeats without seams.
Picture paintGround(int block) {
    render::SceneryTheme th = render::sceneryTheme(block);
    Picture p(256, 256);
    // A distance of -1000 is deep inside everywhere, so every pixel gets the ground colour at full
    // coverage.
    p.fill([](float, float) { return -1000.f; }, th.ground, {0, 0, 256, 256});
    // The seed depends on the block alone, so a block gets the same tile on every run: block 0
    // starts from 1234, block 1 from 1311.
    uint32_t seed = 1234u + static_cast<uint32_t>(block) * 77u;
    auto rnd = [&]() {
        // Relies on unsigned arithmetic wrapping at 32 bits. The result uses bits 8 to 23, since
        // the lowest bits of such a generator repeat quickly, and runs from 0 to 1 with both ends
        // possible.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.f;
    };
    // Blotches wrap around the tile edges so tiles join without seams.
    for (int i = 0; i < 40; ++i) {
        // The calls to `rnd` form one sequence: adding, dropping or reordering one changes every
        // later mark on the tile.
        float x = rnd() * 256, y = rnd() * 256, r = 10 + rnd() * 30;
        Color c = render::withAlpha(rnd() < 0.5f ? th.groundDark : th.accent, 0.18f);
        // Draws each blotch nine times, one tile apart. At x = 250 with r = 30 it reaches 280, and
        // the copy at x = -6 paints the missing part up to 24 on the left edge. Copies that fall
        // outside cost little, as `fill` clips their bounds.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                float ox = x + static_cast<float>(dx) * 256, oy = y + static_cast<float>(dy) * 256;
                p.fill(render::ellipse(ox, oy, r, r * 0.7f), c,
                       {ox - r - 2, oy - r - 2, ox + r + 2, oy + r + 2});
            }
    }
    for (int i = 0; i < 60; ++i) {
        float x = 8 + rnd() * 240, y = 8 + rnd() * 240;
        Color c = render::withAlpha(rnd() < 0.6f ? th.groundDark : th.accent, 0.55f);
        // The tip lies 7 to 12 pixels above the foot and at most 3 to either side, so the bounds
        // hold the whole stroke with its 1.3 radius.
        p.fill(render::capsule({x, y}, {x - 3 + rnd() * 6, y - 7 - rnd() * 5}, 1.3f), c,
               {x - 10, y - 16, x + 10, y + 4});
    }
    return p;
}

ArtPicture toArt(const Picture& p) {
    return ArtPicture{p.toRgba8(), p.width(), p.height()};
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// never scanned.
bool hasPrefix(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool writePng(const ArtPicture& p, const std::string& path, std::string& error) {
    return render::encodePng(p, path, error);
}

// Every name once, in the order first given.
void addUnique(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

// Each name listed here must be one `paintPicture` can paint, or `writeAssets` stops at it. The
// list also decides which entries of an old index count as not made by the tool.
std::vector<std::string> pictureNames() {
    std::vector<std::string> names;
    for (const std::string& n : render::preloadedSpriteNames()) addUnique(names, n);
    // The pictures the screens ask for when they open, beside the preloaded ones.
    for (int i = 0; i < 4; ++i) {
        addUnique(names, "hero:" + std::to_string(i));
        addUnique(names, "hero_icon:" + std::to_string(i));
    }
    for (int m = 0; m < 6; ++m) addUnique(names, "map:" + std::to_string(m));
    for (const char* n :
         {"stage:ahead", "stage:done", "stage:current", "bar:active", "bar:inactive", "button:buy",
          "button:ad", "switch:on", "switch:off", "icon:arrow", "icon:shard", "flag:"})
        addUnique(names, n);
    for (const std::string& code : render::drawnFlagCodes()) addUnique(names, "flag:" + code);
    for (const std::string& n : render::preloadedOutlineNames())
        addUnique(names, render::outlineArtName(n));
    for (int t = 0; t < render::sceneryThemeCount(); ++t)
        addUnique(names, render::groundArtName(t));
    return names;
}

std::optional<ArtPicture> paintPicture(const std::string& name) {
    // The prefix comes from `outlineArtName` itself, so what is cut off below matches what
    // `pictureNames` put on.
    const std::string outline = render::outlineArtName("");
    if (hasPrefix(name, outline)) {
        // The glow around a figure on the board when a merge is possible.
        auto pic = render::paintSprite(name.substr(outline.size()), {});
        if (!pic) return std::nullopt;
        // The halo has the same size as the figure's picture, so any part of it beyond the edge is
        // lost.
        return toArt(pic->outline(Color::hex(0xfff27a), 7, 3));
    }
    for (int t = 0; t < render::sceneryThemeCount(); ++t)
        if (name == render::groundArtName(t)) return toArt(paintGround(t));
    auto pic = render::paintSprite(name, paintText);
    if (!pic) return std::nullopt;
    return toArt(*pic);
}

std::vector<uint8_t> makeSoundFile(AudioType kind) {
    // Made at the synthesis rate and halved: what the device plays, without aliasing.
    return desktop::encodeWav(desktop::halveRate(desktop::synthesiseClip(kind)),
                              desktop::kPlaybackRate);
}

// `error` is never cleared here, so a caller who tells failure by its text must pass in an empty
// string.
std::vector<std::string> writeAssets(const std::string& dataDir, std::string& error) {
    std::vector<std::string> written;
    const fs::path art = fs::path(dataDir) / "art", sounds = fs::path(dataDir) / "sounds";
    std::error_code ec;
    fs::create_directories(art, ec);
    fs::create_directories(sounds, ec);
    if (ec) {
        error = "could not create the folders under " + dataDir + ": " + ec.message();
        return written;
    }
    // Pictures of the index that the tool does not paint (drawn by hand) keep their entry
    // while their file is there.
    std::vector<std::pair<std::string, std::pair<int, int>>> kept;
    if (fs::exists(art / render::kArtIndexFile, ec)) {
        const render::ArtFiles old(art.string());
        const auto made = pictureNames();
        // Keeps an entry only if the tool does not paint the name and its file still exists. A
        // name that has been taken out of `pictureNames` therefore stays indexed until its file is
        // deleted.
        for (const std::string& name : old.names())
            if (std::find(made.begin(), made.end(), name) == made.end() &&
                fs::exists(art / render::artFileName(name), ec))
                kept.emplace_back(name, *old.indexedSize(name));
    }

    // The JSON is put together by hand and names go in unescaped, so a name must contain no quote
    // or backslash.
    std::string index = "{\n  \"pictures\": {";
    bool first = true;
    for (const std::string& name : pictureNames()) {
        auto pic = paintPicture(name);
        // Returning here leaves an existing index untouched, although some pictures may already be
        // new.
        if (!pic) {
            error = "the art paints nothing for \"" + name + "\"";
            return written;
        }
        const std::string file = (art / render::artFileName(name)).string();
        if (!writePng(*pic, file, error)) return written;
        written.push_back(file);
        index += std::string(first ? "" : ",") + "\n    \"" + name + "\": [" +
                 std::to_string(pic->w) + ", " + std::to_string(pic->h) + "]";
        first = false;
    }
    for (const auto& [name, size] : kept) {
        // Can start with a comma because `pictureNames` is never empty, so a painted entry always
        // comes before.
        index += ",\n    \"" + name + "\": [" + std::to_string(size.first) + ", " +
                 std::to_string(size.second) + "]";
    }
    index += "\n  }\n}\n";
    const std::string indexFile = (art / render::kArtIndexFile).string();
    std::ofstream(indexFile, std::ios::binary) << index;
    written.push_back(indexFile);

    // Starts at 1: the kind with value 0 gets no file.
    for (int k = 1; k < kAudioTypeCount; ++k) {
        const auto kind = static_cast<AudioType>(k);
        const std::string file = (sounds / desktop::soundFileName(kind)).string();
        const auto wav = makeSoundFile(kind);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()),
                  static_cast<std::streamsize>(wav.size()));
        if (!out) {
            error = "could not write " + file;
            return written;
        }
        written.push_back(file);
    }
    return written;
}

}  // namespace ma::assets
