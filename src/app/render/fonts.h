#pragma once
// The game's fonts (DejaVu Sans Bold and Regular, Noto Color Emoji when present). Each face
// is opened once and set to the pixel size and outline asked for: a face per size would hold
// its own copy of the font's tables and shaping data for every size the screens use. A
// missing font is logged once and text is then simply not drawn, so a machine without fonts
// still runs the game.
#include <SDL_ttf.h>

#include <string>

namespace ma::render {

class FontLibrary {
public:
    static FontLibrary& instance();
    /// Bold (or regular) DejaVu at a pixel size, with an outline of `outline` pixels; nullptr
    /// when no font file can be opened. The face is shared: it keeps that size and outline
    /// only until the next call asks for others, so render with it before asking again.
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
    struct Face {
        TTF_Font* font = nullptr;
        bool tried = false;
        int pixelSize = 0, outline = 0;
    };
    Face faces_[2];  ///< regular, bold
    TTF_Font* emoji_ = nullptr;
    bool emojiTried_ = false;
};

}  // namespace ma::render
