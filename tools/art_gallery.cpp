// merge-arena-gallery: writes review pictures of the renderer and the art into a folder.
#include <cstdio>

#include "app/render/gallery.h"

int main(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : "screenshots";
    auto files = ma::render::writeArtGallery(dir);
    for (auto& f : files) std::printf("%s\n", f.c_str());
    return files.empty() ? 1 : 0;
}
