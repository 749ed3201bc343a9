// The bare SDL baseline for the start-up benchmark: a window that presents one frame and
// says when it did.
// With --software it draws the way the game does on a machine without graphics hardware
// (SDL's 2D software renderer, its picture not presented through GL).
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540,
                                     960, SDL_WINDOW_SHOWN);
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
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
