#pragma once
// Many pictures in a few large textures: SDL's renderer sends consecutive draws from one
// texture with one blend mode to the graphics card as one batch, and a change of texture
// ends a batch. On Mesa's llvmpipe each batch costs tens of microseconds however little it
// draws, so a frame of a few hundred pictures, texts and fills drawn one texture each spends
// most of its time changing textures. Each page also holds a small white patch, so flat
// fills can be drawn as textured triangles of the page they sit between.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ma::render {

class TexturePages {
public:
    /// At most `maxPages` pages of `pageSize` pixels square (or the renderer's largest
    /// texture, when smaller), made in the format SDL gives a texture of an RGBA picture on
    /// `renderer`, so a picture copied from a page blends exactly as it would from a
    /// texture of its own.
    TexturePages(SDL_Renderer* renderer, int pageSize, int maxPages);
    ~TexturePages();
    TexturePages(const TexturePages&) = delete;
    TexturePages& operator=(const TexturePages&) = delete;

    /// Where a picture was put: its page and the page position of its top-left pixel.
    struct Place {
        SDL_Texture* texture = nullptr;
        int x = 0, y = 0;
        int slot = -1;  // for release()
    };
    /// Copies a w x h picture (straight RGBA, 8 bits a channel, `pitch` bytes a row) into a
    /// page, with its edge pixels repeated one pixel round it, so filtering at its edges
    /// reads what a texture of its own would (SDL clamps at a texture's edge). Empty when it
    /// does not fit a page, or the pages are full and no more may be made. `reusable`: the place
    /// may be let go (texts), and a later picture of at most its size may take it.
    std::optional<Place> add(const uint8_t* rgba, int pitch, int w, int h, bool reusable = false);
    /// Lets a reusable place go.
    void release(const Place& place);

    /// The texture coordinates (0..1) of the middle of the white patch, the same on every
    /// page.
    SDL_FPoint white() const;
    int pageSize() const { return size_; }
    int pages() const { return static_cast<int>(pages_.size()); }
    int64_t bytes() const;

private:
    struct Span {
        int x = 0, y = 0, w = 0;  // columns x .. x + w - 1 are free from row y down
    };
    struct Page {
        SDL_Texture* texture = nullptr;
        std::vector<Span> skyline;  // left to right, covering the page's width
    };
    struct Slot {
        int page = 0, x = 0, y = 0, w = 0, h = 0;
        bool free = false;
    };
    std::optional<Slot> pack(int w, int h);
    std::optional<Slot> packOn(int page, int w, int h);
    bool newPage();

    SDL_Renderer* sdl_;
    int size_ = 0;
    int maxPages_ = 0;
    uint32_t format_ = SDL_PIXELFORMAT_ARGB8888;
    std::vector<Page> pages_;
    std::vector<Slot> slots_;  // reusable ones
    std::vector<uint8_t> scratch_, converted_;
};

}  // namespace ma::render
