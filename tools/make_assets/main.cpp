// merge-arena-make-assets: paints every picture and synthesises every sound of the game into
// the data folder (art/*.png, art/index.json, sounds/*.wav). Run from the source tree:
//   build/merge-arena-make-assets data
#include <cstdio>
#include <string>

#include "make_assets/assets.h"

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "data";
    std::string error;
    auto files = ma::assets::writeAssets(dir, error);
    for (const auto& f : files) std::printf("%s\n", f.c_str());
    if (!error.empty()) {
        std::fprintf(stderr, "merge-arena-make-assets: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "merge-arena-make-assets: %zu files written under %s\n", files.size(),
                 dir.c_str());
    return 0;
}
