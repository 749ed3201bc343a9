#pragma once
// The software path on a large window: the frame is painted at the window's size divided by
// a whole factor and scaled up once onto the window. Painting is what the software path
// spends its time and memory on (every kept picture is kept at its drawn size), and both
// fall with the square of the factor; the one scale-up costs far less than the painting it
// saves.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/render/band_pool.h"
#include "app/render/blit.h"
#include "engine/math.h"

namespace ma {
class Camera;
class World;
}  // namespace ma

namespace ma::render {

class Renderer;

/// The smallest picture painted before scaling up: the game's own window size, where every
/// text and figure is drawn to be read.
inline constexpr int kSmallestPaintWidth = 540;
inline constexpr int kSmallestPaintHeight = 960;

/// How many times smaller than a target of `width` x `height` the software path paints: the
/// largest whole factor that leaves the painted picture at least 540 x 960 (2 for a 1080 x
/// 1920 window, 1 for anything smaller than twice that), or 1 when `fullSize` is asked. A
/// rule of sizes alone, not of timing: the same window always looks the same.
int paintFactor(int width, int height, bool fullSize = false);

/// How the painted picture is scaled up: each painted pixel repeated (`Nearest`), or
/// bilinear between the painted pixel centres, the edges held (`Smooth`).
enum class ScaleFilter { Nearest, Smooth };

/// Fills `out` from `in` scaled up `factor` times (1 to 8), every byte of a pixel alike (the
/// channel order does not matter). Output pixel (x, y) takes input point
/// ((x + 0.5) / factor - 0.5, (y + 0.5) / factor - 0.5); smooth sampling weighs the four
/// input pixels around it in whole steps of 1 / (2 factor) along each axis, rounded to the
/// nearest byte. `out` may be up to `factor - 1` pixels narrower or lower than `factor` times
/// `in` (a target not a whole multiple): the right and bottom edges are cut off. Rows are
/// shared out on `pool`.
void scaleUp(BandPool& pool, PixelImage in, PixelImage out, int factor, ScaleFilter filter);

/// As scaleUp, writing only the output pixels inside `areas` (cut to `out`; each its own
/// piece of work on `pool`, so they should not overlap).
void scaleUpAreas(BandPool& pool, PixelImage in, PixelImage out, int factor, ScaleFilter filter,
                  const std::vector<PixelRect>& areas);

/// The widest vector instructions scaleUp may use, in bytes: 32 (AVX2 where the CPU has it,
/// the default), 16 (SSE2) or 0 (plain code). Every width gives the same pixels; tests and
/// benchmarks pick each in turn. Returns the limit before.
int limitScaleUpVectors(int bytes);

/// A frame painted by the software backend on a surface of its own, at the target's size
/// divided by `factor` (rounded up), and scaled up onto the target: the desktop window of a
/// machine without a graphics card, when the window is large.
class ScaledFrame {
public:
    /// For a target of `width` x `height` pixels in `format` (a 32-bit one).
    ScaledFrame(int factor, int width, int height, uint32_t format);
    ~ScaledFrame();
    ScaledFrame(const ScaledFrame&) = delete;
    ScaledFrame& operator=(const ScaledFrame&) = delete;

    /// Empty when the painting surface and its renderer were made, else why not.
    const std::string& error() const { return error_; }
    /// Whether this serves a target of that size and format with that factor.
    bool serves(int factor, int width, int height, uint32_t format) const;
    int factor() const { return factor_; }
    /// What paints the small picture (preload through it as through a window's).
    Renderer& renderer() { return *renderer_; }
    /// The painted picture (valid after draw).
    SDL_Surface* painted() const { return small_; }
    /// Paints the frame at the small size; `shake` moves it by canvas pixels.
    void draw(const World& world, const Camera& camera, Vec2 shake = {});
    /// Scales the painted frame up onto `target` (of the size and format given at start;
    /// false, and nothing written, for any other). A target it scaled the last frame onto
    /// gets only the parts whose painted pixels changed since (the rest already shows
    /// them); another target, or the same after forget(), gets all of it.
    bool scaleOnto(SDL_Surface* target, ScaleFilter filter = ScaleFilter::Smooth);
    /// The parts of the target the last scaleOnto wrote, in target pixels (the whole target
    /// when it wrote all of it): what has to be shown anew. None when nothing changed.
    const std::vector<SDL_Rect>& written() const { return written_; }
    /// Makes the next scaleOnto write the whole target: what it holds was changed or lost.
    void forget() { lastTarget_ = nullptr; }

private:
    /// Compares the painted frame with the one scaled before and keeps the new pixels;
    /// fills need_ with the tiles of the target whose pixels that changes.
    void findChanges();
    /// The target's parts from need_: areas_ to scale, written_ to show.
    void collectAreas();

    int factor_, width_, height_;
    uint32_t format_;
    SDL_Surface* small_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::string error_;
    // What the target was last given: its surface and pixels (a surface made anew in the
    // same place has other pixels), the filter and the painted frame it was scaled from.
    SDL_Surface* lastTarget_ = nullptr;
    void* lastPixels_ = nullptr;
    ScaleFilter lastFilter_ = ScaleFilter::Smooth;
    std::vector<uint32_t> before_;
    // Tiles of kTileW x kTileH painted pixels (their scale-up on the target) that need
    // scaling: one byte each, row by row.
    std::vector<uint8_t> need_;
    std::vector<PixelRect> areas_;
    std::vector<SDL_Rect> written_;
};

}  // namespace ma::render
