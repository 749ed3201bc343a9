#pragma once
// The game's fonts (DejaVu Sans Bold and Regular, Noto Color Emoji when present), opened
// once per pixel size. A missing font is logged once and text is then simply not drawn, so a
// machine without fonts still runs the game.
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

namespace ma::render {

class FontLibrary {
public:
    static FontLibrary& instance();
    /// Bold (or regular) DejaVu at a pixel size, with an outline of `outline` pixels; nullptr
    /// when no font file can be opened.
    TTF_Font* font(int pixelSize, bool bold = true, int outline = 0);
    /// The colour emoji font at its one bitmap size, or nullptr.
    TTF_Font* emoji();
    bool available();
    /// Directory searched first (tests and packaged builds); the system folders follow.
    static std::string fontPath(const std::string& fileName);

private:
    FontLibrary() = default;
    ~FontLibrary();
    bool init();
    bool initTried_ = false;
    bool initOk_ = false;
    bool warned_ = false;
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts_;
    TTF_Font* emoji_ = nullptr;
    bool emojiTried_ = false;
};

}  // namespace ma::render
