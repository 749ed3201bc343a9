/*
 * Finds, decodes and writes the game's PNG pictures and hands them out by name. ArtFiles reads an
 * index of picture sizes once, then load() returns a picture that the worker has already decoded
 * or reads it on the spot; a broken file becomes a grey placeholder of its indexed size.
 * prefetch() starts one worker that decodes names in order, a few ahead of load(). The two threads
 * share `pending_`, `ready_` and `stop_` under `mutex_`, while files are read and decoded outside
 * it. gameArt() and useArtFolder() manage the one shared instance.
 */
#include "app/render/art_files.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/data_files.h"
#include "engine/log.h"

namespace ma::render {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores numbers with the highest byte first: 00 00 02 00 gives 512. The casts come before the
// shifts so that a high first byte does not shift into the sign of an int.
uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. The
// error texts are sentence endings: fallback() puts the file's path in front of them.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = "is missing";
        return std::nullopt;
    }
    if (size > kMaxArtFileBytes) {
        error = "is " + std::to_string(size >> 20) + " MB, more than a picture may take (" +
                std::to_string(kMaxArtFileBytes >> 20) + " MB)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

// Empty until gameArt() or useArtFolder() fills it; being local to the function, it is built on
// first use.
std::unique_ptr<ArtFiles>& current() {
    static std::unique_ptr<ArtFiles> art;
    return art;
}

}  // namespace

// "ground:3" becomes ground_3.png, and "flag:" becomes flag.png because trailing underscores are
// cut. Dots and slashes turn into dashes, so "../x" gives ---x.png. Different names can share a
// file: "a:b" and "a#b" both give a_b.png.
std::string artFileName(const std::string& name) {
    std::string file = name;
    std::replace(file.begin(), file.end(), ':', '_');
    std::replace(file.begin(), file.end(), '#', '_');
    // Nothing that leaves the folder or hides a file: the names are the game's own, but a
    // sprite name may come from saved or downloaded data (a country code).
    for (char& c : file)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) c = '-';
    while (!file.empty() && file.back() == '_') file.pop_back();
    return file + ".png";
}

std::string outlineArtName(const std::string& name) {
    return "outline:" + name;
}

std::string groundArtName(int theme) {
    return "ground:" + std::to_string(theme);
}

// Half-transparent mid grey. Sides are clamped to at least 1, so there is always a pixel; 2 by 3
// gives 24 bytes.
ArtPicture placeholderPicture(int w, int h) {
    ArtPicture p;
    p.w = std::clamp(w, 1, kMaxArtSide);
    p.h = std::clamp(h, 1, kMaxArtSide);
    p.pixels.resize(static_cast<size_t>(p.w) * p.h * 4);
    for (size_t i = 0; i < p.pixels.size(); i += 4) {
        p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = 128;
        p.pixels[i + 3] = 128;
    }
    return p;
}

// Byte 12 starts the header chunk's type, 16 its width and 20 its height, so the 24-byte minimum
// keeps these reads in range. The sides are checked before any pixels are allocated, so a small
// file that claims a huge size is refused cheaply.
std::optional<ArtPicture> decodePng(const std::vector<uint8_t>& bytes, std::string& error) {
    // The signature and the header chunk (its width and height) come first in every PNG.
    if (bytes.size() < 24 ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR") {
        error = "is not a PNG file";
        return std::nullopt;
    }
    const uint32_t w = bigEndian32(&bytes[16]), h = bigEndian32(&bytes[20]);
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxArtSide) ||
        h > static_cast<uint32_t>(kMaxArtSide)) {
        error = "is " + std::to_string(w) + " × " + std::to_string(h) +
                " pixels; a picture may be at most " + std::to_string(kMaxArtSide) + " × " +
                std::to_string(kMaxArtSide);
        return std::nullopt;
    }
    // libpng's own reader turns every PNG kind (palette, grey, 16-bit, with or without
    // alpha) into 8-bit RGBA and reports a damaged file in `message` instead of jumping out.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("is a damaged PNG file (") + image.message + ")";
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    ArtPicture p;
    p.w = static_cast<int>(image.width);
    p.h = static_cast<int>(image.height);
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    // The buffer must match the checked header size before libpng writes into it; the 0 stride
    // means rows without padding. If one of the size comparisons fails, libpng has left no
    // message, so the text below supplies one.
    if (p.w != static_cast<int>(w) || p.h != static_cast<int>(h) ||
        p.pixels.size() != static_cast<size_t>(p.w) * p.h * 4 ||
        !png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) {
        error = std::string("is a damaged PNG file (") +
                (image.message[0] ? image.message : "its header does not match its data") + ")";
        png_image_free(&image);
        return std::nullopt;
    }
    return p;
}

bool encodePng(const ArtPicture& picture, const std::string& path, std::string& error) {
    // libpng gets only a pointer and trusts the sides, so a shorter buffer would be read past its
    // end.
    if (picture.w <= 0 || picture.h <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.w) * picture.h * 4) {
        error = "the picture for " + path + " has no pixels of its size";
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.w);
    image.height = static_cast<png_uint_32>(picture.h);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr)) {
        error = "could not write " + path + " (" + image.message + ")";
        return false;
    }
    return true;
}

// The index maps each name to [width, height]. Without a usable index the object still works:
// `index_` stays empty and read() goes by file names alone.
ArtFiles::ArtFiles(std::string folder) : folder_(std::move(folder)) {
    const std::string indexPath = (fs::path(folder_) / kArtIndexFile).string();
    std::ifstream in(indexPath, std::ios::binary);
    if (!in) {
        log::error("The picture index " + indexPath +
                   " is missing; pictures are read by their file names, without placeholders.");
        return;
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends in
    // the "damaged" branch.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    const auto* pictures = doc.is_object() && doc.contains("pictures") ? &doc["pictures"] : nullptr;
    if (!pictures || !pictures->is_object()) {
        log::error("The picture index " + indexPath +
                   " is damaged; pictures are read by their file names, without placeholders.");
        return;
    }
    for (const auto& [name, size] : pictures->items()) {
        if (size.is_array() && size.size() == 2 && size[0].is_number_integer() &&
            size[1].is_number_integer()) {
            const int w = size[0].get<int>(), h = size[1].get<int>();
            if (w > 0 && h > 0 && w <= kMaxArtSide && h <= kMaxArtSide) {
                index_[name] = {w, h};
                continue;
            }
        }
        log::error("The picture index " + indexPath + " gives \"" + name +
                   "\" no usable size; it is left out.");
    }
}

std::optional<ArtPicture> ArtFiles::fallback(const std::string& name, const std::string& why) {
    auto it = index_.find(name);
    // insert() reports true only the first time, so a picture that is asked for again is logged
    // once.
    if (warned_.insert(name).second)
        log::error("Picture file " + (fs::path(folder_) / artFileName(name)).string() + " " + why +
                   (it != index_.end()
                        ? "; drawing a grey placeholder of " + std::to_string(it->second.first) +
                              " × " + std::to_string(it->second.second) + " instead."
                        : "; it is not drawn."));
    if (it == index_.end()) return std::nullopt;
    return placeholderPicture(it->second.first, it->second.second);
}

// Runs on both the worker and the loading thread without the lock. It uses only `folder_` and
// `index_`, which stay unchanged after the constructor. A name with neither an index entry nor a
// file is unknown, not an error; an indexed name whose file is gone stays known and gets the "is
// missing" error.
ArtFiles::Read ArtFiles::read(const std::string& name) const {
    Read r;
    const fs::path file = fs::path(folder_) / artFileName(name);
    std::error_code ec;
    if (index_.count(name) == 0 && !fs::exists(file, ec)) {
        r.known = false;
        return r;
    }
    auto bytes = readFile(file.string(), r.error);
    if (bytes) r.picture = decodePng(*bytes, r.error);
    return r;
}

std::optional<ArtPicture> ArtFiles::load(const std::string& name) {
    std::optional<Read> r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = ready_.find(name); it != ready_.end()) {
            r = std::move(it->second);
            ready_.erase(it);
            // Taking a picture frees a place in `ready_`, which the worker may be waiting for.
            taken_.notify_one();
        } else {
            pending_.erase(name);  // read here and now: the worker's copy would never be taken
        }
    }
    if (!r) r = read(name);
    if (!r->known) {
        // A flag without a picture of its own falls back to the general "flag:" picture; the
        // second test stops the call from repeating itself when that one is unknown too.
        if (name.rfind("flag:", 0) == 0 && name != "flag:") return load("flag:");
        return std::nullopt;
    }
    if (!r->picture) return fallback(name, r->error);
    return std::move(r->picture);
}

void ArtFiles::prefetch(std::vector<std::string> names) {
    // The thread stays joinable until the destructor joins it, so only the first call starts a
    // prefetch and later lists are ignored.
    if (worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Filled before the thread starts, so prefetched() reports these names as waiting from the
        // outset.
        pending_.insert(names.begin(), names.end());
    }
    worker_ = std::thread([this, names = std::move(names)] {
        for (const std::string& name : names) {
            {
                // A few pictures ahead of the frames that take them, so the decoded pixels
                // waiting for their textures never add up to much memory.
                std::unique_lock<std::mutex> lock(mutex_);
                taken_.wait(lock, [&] { return stop_ || ready_.size() < kReadAhead; });
                if (stop_) return;
                // Either load() has already read this one itself, or the name stood in the list
                // twice.
                if (pending_.count(name) == 0) continue;
            }
            Read r = read(name);
            std::lock_guard<std::mutex> lock(mutex_);
            // If load() asked for the name during the read, it has erased it from `pending_`, and
            // this copy is dropped.
            if (pending_.erase(name)) ready_.emplace(name, std::move(r));
        }
    });
}

// True means the worker has nothing left to do for the name, which also holds for a name that was
// never queued or was already taken.
bool ArtFiles::prefetched(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.count(name) == 0;
}

ArtFiles::~ArtFiles() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot check the flag, miss the wake-up and then sleep
        // forever. A read in progress is finished before the join returns.
        stop_ = true;
    }
    taken_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// Lists the index only; a picture that exists just as a file is not included.
std::vector<std::string> ArtFiles::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : index_) out.push_back(name);
    return out;
}

std::optional<std::pair<int, int>> ArtFiles::indexedSize(const std::string& name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

ArtFiles& gameArt() {
    auto& art = current();
    if (!art) art = std::make_unique<ArtFiles>(data_files::path("art"));
    return *art;
}

// Replacing the instance destroys the previous one, which waits for its worker, and ends the life
// of any reference obtained from gameArt() before.
void useArtFolder(const std::string& folder) {
    current() = std::make_unique<ArtFiles>(folder);
}

}  // namespace ma::render
