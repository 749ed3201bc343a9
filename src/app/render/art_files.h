#pragma once
// The game's pictures as files: one PNG per picture name in the data folder's art folder,
// with an index (`index.json`) of every name the game has a picture for and its size. The
// asset tool (`tools/make_assets`) writes them; an artist may replace any file, and the game
// shows it at its next start with no rebuild. A file that is missing, damaged or too large
// gets one log line and a neutral grey placeholder of the indexed size, and the game goes on.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ma::render {

/// A decoded picture: straight-alpha RGBA8, rows top to bottom (byte order R, G, B, A).
struct ArtPicture {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
};

/// Longest side a picture file may have: a larger one is refused before it is decoded (a
/// 4096 × 4096 picture already takes 64 MB; the game's largest is 512 × 512).
inline constexpr int kMaxArtSide = 4096;
/// Picture files longer than this are refused unread.
inline constexpr uint64_t kMaxArtFileBytes = uint64_t{16} << 20;

/// The file of a picture name: ':' and '#' become '_' ("unit:m5#nobadge" is
/// "unit_m5_nobadge.png", "flag:" is "flag.png").
std::string artFileName(const std::string& name);
/// The picture name of a figure's glowing outline, and of a scenery block's ground tile.
std::string outlineArtName(const std::string& name);
std::string groundArtName(int theme);
/// The name of the index file in the art folder.
inline constexpr const char* kArtIndexFile = "index.json";

/// A picture of the given size in one neutral grey, half covered: what stands in for a
/// picture whose file cannot be used.
ArtPicture placeholderPicture(int w, int h);
/// Decodes a PNG file's bytes; nullopt with the reason in `error` for anything else, a
/// damaged file or one larger than kMaxArtSide (checked from its header, before decoding).
std::optional<ArtPicture> decodePng(const std::vector<uint8_t>& bytes, std::string& error);
/// Writes 8-bit RGBA pixels as a PNG file; false with a sentence in `error` if it cannot.
bool encodePng(const ArtPicture& picture, const std::string& path, std::string& error);

/// The pictures of one art folder.
class ArtFiles {
public:
    explicit ArtFiles(std::string folder);
    ~ArtFiles();
    ArtFiles(const ArtFiles&) = delete;
    ArtFiles& operator=(const ArtFiles&) = delete;
    const std::string& folder() const { return folder_; }

    /// The picture of a name, read from its file now. A name of the index whose file cannot
    /// be used gives the placeholder at the indexed size (one log line per name); a name the
    /// index does not have gives its file if there is one, else nullopt. A country flag
    /// without a picture of its own ("flag:QZ") shows the flag of no country ("flag:").
    std::optional<ArtPicture> load(const std::string& name);
    /// Starts reading and decoding these pictures on a worker thread, in this order and a
    /// few ahead of what is taken (once per folder); `load` then takes a picture the worker
    /// has ready instead of reading it.
    void prefetch(std::vector<std::string> names);
    /// False while the worker has yet to read this picture; true otherwise (also for a name
    /// it was not given, or with no worker).
    bool prefetched(const std::string& name);
    /// Every name of the index, sorted.
    std::vector<std::string> names() const;
    /// The indexed size of a name, or nullopt.
    std::optional<std::pair<int, int>> indexedSize(const std::string& name) const;

private:
    /// A picture as read from its file, or why it could not be; `known` is false for a name
    /// with neither an index entry nor a file. Reads nothing but the index: safe on the worker.
    struct Read {
        bool known = true;
        std::optional<ArtPicture> picture;
        std::string error;
    };
    Read read(const std::string& name) const;
    std::optional<ArtPicture> fallback(const std::string& name, const std::string& why);

    std::string folder_;
    std::map<std::string, std::pair<int, int>> index_;  // written only by the constructor
    std::set<std::string> warned_;                      // main thread only
    static constexpr size_t kReadAhead = 4;             ///< decoded pictures the worker may hold
    std::mutex mutex_;                                  // guards ready_, pending_ and stop_
    std::condition_variable taken_;                     // a picture was taken, or stop_ set
    std::map<std::string, Read> ready_;
    std::set<std::string> pending_;
    bool stop_ = false;
    std::thread worker_;
};

/// The game's pictures: the art folder of the data folder, opened at first use.
ArtFiles& gameArt();
/// Reads the pictures of another folder from now on (a test's, an artist's trial folder);
/// the renderers made after this call draw them.
void useArtFolder(const std::string& folder);

}  // namespace ma::render
