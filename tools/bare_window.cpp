// The bare SDL baseline for the start-up benchmark: a window that presents one frame and
// says when it did.
// With --software it draws the way the game does on a machine without graphics hardware
// (SDL's 2D software renderer, its picture not presented through GL).
// --size WxH opens it at that size (540x960 when not given); --frames N then presents N
// frames more, each copying one window-sized picture, the least a frame of play does (the
// game copies its kept backdrop): its peak memory is the renderer's own in play.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
    bool software = false;
    int width = 540, height = 960, frames = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--software") == 0) {
            software = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 ||
                height <= 0) {
                std::fprintf(stderr, "bare-window: --size takes WxH, as 1080x1920\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d", &frames) != 1 || frames < 0) {
                std::fprintf(stderr, "bare-window: --frames takes a whole number\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "bare-window: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     width, height, SDL_WINDOW_SHOWN);
    if (!w) return 1;
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, software ? SDL_RENDERER_SOFTWARE : 0);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 40, 120, 60, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    // The moment the frame went out, written as the game's log writes it, for the benchmark.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now.tv_sec));
    std::fprintf(stderr, "%s.%03ld [debug] First frame on screen.\n", stamp, now.tv_nsec / 1000000);
    if (frames > 0) {
        SDL_Texture* picture =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
        if (picture) {
            std::vector<Uint32> pixels(static_cast<size_t>(width) * height, 0xff3c783cu);
            SDL_UpdateTexture(picture, nullptr, pixels.data(), width * 4);
            SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
            for (int i = 0; i < frames; ++i) {
                SDL_RenderCopy(r, picture, nullptr, nullptr);
                SDL_RenderPresent(r);
            }
            SDL_DestroyTexture(picture);
        }
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
