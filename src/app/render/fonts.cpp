#include "app/render/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/log.h"

namespace ma::render {

FontLibrary& FontLibrary::instance() {
    static FontLibrary lib;
    return lib;
}

FontLibrary::~FontLibrary() {
    // Nothing of ours calls TTF_Quit, so the library is still up at exit; close only while it
    // is, since closing after a quit would touch freed state.
    if (!TTF_WasInit()) return;
    for (Face& face : faces_) {
        if (face.font) TTF_CloseFont(face.font);
        face = Face{};
    }
    if (emoji_) TTF_CloseFont(emoji_);
    emoji_ = nullptr;
}

std::string FontLibrary::fontPath(const std::string& fileName) {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("MA_FONT_DIR")) dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/share/fonts/truetype/noto");
    dirs.emplace_back("/usr/share/fonts/dejavu");
    dirs.emplace_back("/usr/share/fonts/TTF");
    for (auto& d : dirs) {
        std::error_code ec;
        auto p = std::filesystem::path(d) / fileName;
        if (std::filesystem::exists(p, ec)) return p.string();
    }
    return {};
}

bool FontLibrary::init() {
    if (initTried_) return initOk_;
    initTried_ = true;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::warning(std::string("Text is not drawn: the font library did not start (") +
                     TTF_GetError() + ").");
        return false;
    }
    initOk_ = true;
    return true;
}

bool FontLibrary::available() {
    return font(32) != nullptr;
}

TTF_Font* FontLibrary::font(int pixelSize, bool bold, int outline) {
    if (!init()) return nullptr;
    pixelSize = std::max(4, std::min(pixelSize, 400));
    outline = std::max(outline, 0);
    Face& face = faces_[bold ? 1 : 0];
    if (!face.tried) {
        face.tried = true;
        std::string path = fontPath(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
        face.font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixelSize);
        if (!face.font && !warned_) {
            warned_ = true;
            log::warning(
                "Text is not drawn: DejaVu Sans was not found (install fonts-dejavu-core or set "
                "MA_FONT_DIR).");
        }
        if (face.font) TTF_SetFontHinting(face.font, TTF_HINTING_LIGHT);
        face.pixelSize = pixelSize;
    }
    if (!face.font) return nullptr;
    // Each change empties the face's glyph cache; text is turned into textures once, so
    // the glyphs are rarely wanted again at the same size anyway.
    if (face.pixelSize != pixelSize && TTF_SetFontSize(face.font, pixelSize) == 0)
        face.pixelSize = pixelSize;
    if (face.outline != outline) {
        TTF_SetFontOutline(face.font, outline);
        face.outline = outline;
    }
    return face.font;
}

TTF_Font* FontLibrary::emoji() {
    if (emojiTried_ || !init()) return emoji_;
    emojiTried_ = true;
    std::string path = fontPath("NotoColorEmoji.ttf");
    if (!path.empty()) emoji_ = TTF_OpenFont(path.c_str(), 109);  // the font's one bitmap strike
    if (!emoji_) log::debug("Colour emoji font not available; icons are painted instead.");
    return emoji_;
}

}  // namespace ma::render
