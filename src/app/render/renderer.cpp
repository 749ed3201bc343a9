#include "app/render/renderer.h"

#include "app/render/art_files.h"
#include "app/render/fonts.h"
#include "app/render/sdl_backend.h"
#include "app/render/software_backend.h"
#include "app/render/unit_art.h"
#include "engine/ui_hit_test.h"

namespace ma::render {

Renderer::Renderer(SDL_Renderer* renderer, uint32_t targetFormat)
    : sdl_(renderer), targetFormat_(targetFormat) {
    if (SoftwareBackend::canDraw(renderer)) {
        auto software = std::make_unique<SoftwareBackend>(renderer, targetFormat);
        software_ = software.get();
        backend_ = std::move(software);
    } else {
        backend_ = std::make_unique<SdlBackend>(renderer, targetFormat);
    }
}

Renderer::~Renderer() = default;

void Renderer::setTargetSurface(SDL_Surface* surface) {
    if (software_) software_->setTargetSurface(surface);
}

void Renderer::setDrawThreads(int threads) {
    if (software_) software_->setDrawThreads(threads);
}

void Renderer::setExactFrames(bool exact) {
    if (software_) software_->setExactFrames(exact);
}

BandPool* Renderer::drawingPool() {
    return software_ ? &software_->drawingPool() : nullptr;
}

void Renderer::keepStillItems(bool keep) {
    // Without the software backend, the backend is the graphics card's.
    if (!software_) static_cast<SdlBackend&>(*backend_).keepStillItems(keep);
}

void Renderer::useSdlCopies(Textures textures) {
    software_ = nullptr;
    auto card = std::make_unique<SdlBackend>(sdl_, targetFormat_);
    if (textures == Textures::Apart) card->keepTexturesApart();
    if (textures == Textures::SharedWithFills) card->fillFromSharedTextures();
    backend_ = std::move(card);
    preloadQueue_.clear();
    preloadIndex_ = 0;
}

void Renderer::preload() {
    while (preloadNext()) {
    }
}

bool Renderer::preloadNext() {
    // One picture per call: the desktop loop loads the rest after its first frame, so the
    // window shows at once and every picture is ready before a stage needs it.
    if (preloadQueue_.empty() && preloadIndex_ == 0) {
        FontLibrary::instance().available();
        for (std::string& name : preloadedSpriteNames())
            preloadQueue_.push_back({std::move(name), false});
        for (std::string& name : preloadedOutlineNames())
            preloadQueue_.push_back({std::move(name), true});
        std::vector<std::string> files;
        for (const auto& [name, outline] : preloadQueue_)
            files.push_back(outline ? outlineArtName(name) : name);
        gameArt().prefetch(std::move(files));
    }
    if (preloadIndex_ >= preloadQueue_.size()) return false;
    // The files are read and decoded on a worker: a frame makes the texture of one picture
    // that is ready, and waits for none.
    const auto& [name, outline] = preloadQueue_[preloadIndex_];
    if (!gameArt().prefetched(outline ? outlineArtName(name) : name)) return true;
    ++preloadIndex_;
    backend_->preload(name, outline);
    return preloadIndex_ < preloadQueue_.size();
}

void Renderer::drawFrame(const World& world, const Camera& camera, int tw, int th, Vec2 shake) {
    FrameTarget target{tw, th, Viewport::fit(tw, th, uiBelowCanvasStrip(world)), shake};
    backend_->beginFrame(target);
    walk_.walk(world, camera, {target.fit.scale, backend_->keepsPictures()}, *backend_, scene_);
    backend_->drawScene(scene_);
}

}  // namespace ma::render
