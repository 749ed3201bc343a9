#include "app/render/art_files.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/desktop/clip_audio.h"
#include "app/render/unit_art.h"
#include "core/data_files.h"
#include "engine/log.h"
#include "make_assets/assets.h"
#include "support/folder_test.h"

namespace ma::render {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}
int linesMentioning(const std::string& text) {
    int n = 0;
    for (const auto& line : log::recentLines()) n += line.find(text) != std::string::npos;
    return n;
}

TEST(ArtFileName, KeepsTheNameReadableAndInsideTheFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"unit:m5", "unit_m5.png"},
        {"unit:m5#nobadge", "unit_m5_nobadge.png"},
        {"outline:unit:s11#nobadge", "outline_unit_s11_nobadge.png"},
        {"flag:", "flag.png"},
        {"flag:VN", "flag_VN.png"},
        {"ground:3", "ground_3.png"},
        // A country code from saved or downloaded data never reaches another folder.
        {"flag:../../etc/passwd", "flag_------etc-passwd.png"},
        {"flag:/x", "flag_-x.png"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(artFileName(name), file) << name;
}

// A copy of the game's art folder the test may spoil.
class ArtFolder : public testing_support::FolderTest {
protected:
    ArtFolder() : FolderTest("ma-art-") {}
    void SetUp() override {
        FolderTest::SetUp();
        art_ = dir_ / "art";
        fs::copy(data_files::path("art"), art_, fs::copy_options::recursive);
    }
    fs::path art_;
};

TEST_F(ArtFolder, AnUnusableFileGivesOneLogLineAndAGreyPlaceholderOfTheIndexedSize) {
    const std::vector<uint8_t> good = readBytes(art_ / "icon_coin.png");
    ASSERT_GT(good.size(), 100u);
    // A header claiming 100000 × 100000 pixels: refused before anything is decoded.
    std::vector<uint8_t> huge = good;
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xa0;
    huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xa0;
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> bytes;  // nullopt: no file at all
        const char* reason;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "is missing"},
        {"empty", std::vector<uint8_t>{}, "is not a PNG file"},
        {"not a PNG", bytesOf("<svg>a picture, but not one the game reads</svg>"),
         "is not a PNG file"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 200), "damaged PNG"},
        {"huge", huge, "100000 × 100000"},
    };
    for (const Case& c : cases) {
        log::clearRecent();
        fs::remove(art_ / "icon_coin.png");
        if (c.bytes) writeBytes(art_ / "icon_coin.png", *c.bytes);
        ArtFiles art(art_.string());
        for (int i = 0; i < 2; ++i) {
            auto pic = art.load("icon:coin");
            ASSERT_TRUE(pic) << c.what;
            EXPECT_EQ(pic->w, 128) << c.what;
            EXPECT_EQ(pic->h, 128) << c.what;
            const ArtPicture grey = placeholderPicture(128, 128);
            EXPECT_EQ(pic->pixels, grey.pixels) << c.what;
        }
        EXPECT_EQ(linesMentioning("icon_coin.png"), 1) << c.what << ": one line, not one a load";
        EXPECT_EQ(linesMentioning(c.reason), 1) << c.what;
        EXPECT_EQ(linesMentioning("placeholder of 128 × 128"), 1) << c.what;
        // The other pictures are not touched.
        auto gem = art.load("icon:gem");
        ASSERT_TRUE(gem);
        EXPECT_NE(gem->pixels, placeholderPicture(gem->w, gem->h).pixels);
    }
    const ArtPicture grey = placeholderPicture(3, 2);
    ASSERT_EQ(grey.pixels.size(), 3u * 2 * 4);
    EXPECT_EQ(grey.pixels[0], 128);
    EXPECT_EQ(grey.pixels[3], 128) << "half covered, so what is behind still shows";
}

TEST_F(ArtFolder, AReplacedFileIsReadAtItsOwnSize) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(s);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 250, 10, 20, 255));
    ASSERT_EQ(IMG_SavePNG(s, (art_ / "icon_gem.png").c_str()), 0);
    SDL_FreeSurface(s);
    ArtFiles art(art_.string());
    auto pic = art.load("icon:gem");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->w, 40);
    EXPECT_EQ(pic->h, 30);
    EXPECT_EQ(pic->pixels[0], 250);
    EXPECT_EQ(pic->pixels[1], 10);
    EXPECT_EQ(pic->pixels[3], 255);
    EXPECT_EQ(linesMentioning("icon_gem"), 0);
}

TEST_F(ArtFolder, WithoutItsIndexPicturesAreStillReadByName) {
    struct Case {
        const char* what;
        std::optional<std::string> index;
        const char* line;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "is missing"},
        {"not JSON", std::string("{\"pictures\": [1, 2"), "is damaged"},
        {"no pictures", std::string("{\"sounds\": {}}"), "is damaged"},
    };
    for (const Case& c : cases) {
        log::clearRecent();
        fs::remove(art_ / kArtIndexFile);
        if (c.index) std::ofstream(art_ / kArtIndexFile) << *c.index;
        ArtFiles art(art_.string());
        EXPECT_EQ(linesMentioning(c.line), 1) << c.what;
        EXPECT_TRUE(art.names().empty()) << c.what;
        auto coin = art.load("icon:coin");
        ASSERT_TRUE(coin) << c.what;
        EXPECT_EQ(coin->w, 128) << c.what;
        // Without the index there is no size for a placeholder: a lost file is not drawn.
        fs::remove(art_ / "icon_gem.png");
        EXPECT_FALSE(art.load("icon:gem")) << c.what;
        fs::copy_file(data_files::path("art/icon_gem.png"), art_ / "icon_gem.png");
    }
    // An entry without a usable size is left out with a line of its own.
    log::clearRecent();
    std::ofstream(art_ / kArtIndexFile)
        << R"({"pictures": {"icon:coin": [128, 128], "icon:gem": [0, 5], "icon:cup": "big"}})";
    ArtFiles art(art_.string());
    EXPECT_EQ(art.names(), std::vector<std::string>{"icon:coin"});
    EXPECT_EQ(linesMentioning("no usable size"), 2);
}

// The pictures loaded after the first frame are read and decoded on a worker; what `load`
// gives is the same as reading the file then, bad files included.
TEST_F(ArtFolder, PicturesReadAheadOnTheWorkerAreTheFilesPictures) {
    std::ofstream(art_ / "icon_gem.png") << "not a picture";
    const std::vector<std::string> names{"icon:coin", "icon:gem",     "unit:m3", "fx:rays",
                                         "flag:VN",   "icon:nothing", "unit:m3"};
    ArtFiles direct(art_.string());
    std::vector<std::optional<ArtPicture>> want;
    for (const auto& n : names) want.push_back(direct.load(n));
    log::clearRecent();

    ArtFiles ahead(art_.string());
    ahead.prefetch(names);
    // One asked for at once is read at once, whether or not the worker got to it.
    auto coin = ahead.load("icon:coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->pixels, want[0]->pixels);
    // Taken in order as they are ready, the way the renderer takes them after the first frame.
    for (size_t i = 1; i < names.size(); ++i) {
        for (int k = 0; k < 5000 && !ahead.prefetched(names[i]); ++k) SDL_Delay(1);
        ASSERT_TRUE(ahead.prefetched(names[i])) << names[i];
        auto got = ahead.load(names[i]);
        ASSERT_EQ(got.has_value(), want[i].has_value()) << names[i];
        if (got) {
            EXPECT_TRUE(got->pixels == want[i]->pixels) << names[i];
        }
    }
    EXPECT_EQ(linesMentioning("icon_gem.png"), 1) << "the bad file is told once, when it is used";
    EXPECT_TRUE(ahead.prefetched("icon:heart")) << "a name it was not given waits for nothing";

    // Nothing taken: the worker stops a few pictures ahead (their pixels are all it holds),
    // and is let go while it waits.
    {
        ArtFiles busy(art_.string());
        const std::vector<std::string> all = busy.names();
        busy.prefetch(all);
        auto done = [&] {
            return std::count_if(all.begin(), all.end(),
                                 [&](const std::string& n) { return busy.prefetched(n); });
        };
        for (int k = 0; k < 5000 && done() < 4; ++k) SDL_Delay(1);
        SDL_Delay(100);
        EXPECT_EQ(done(), 4);
    }
}

TEST(GameArt, EveryPictureTheGameAsksForIsAFileOfItsIndexedSize) {
    log::clearRecent();
    ArtFiles art(data_files::path("art"));
    std::vector<std::string> wanted = preloadedSpriteNames();
    for (const std::string& n : preloadedOutlineNames()) wanted.push_back(outlineArtName(n));
    for (int t = 0; t < sceneryThemeCount(); ++t) wanted.push_back(groundArtName(t));
    for (const char* n : {"hero:0", "hero:3", "hero_icon:3", "map:5", "stage:current", "button:ad",
                          "switch:off", "icon:arrow", "flag:", "flag:VN"})
        wanted.emplace_back(n);
    for (const std::string& name : wanted) {
        auto size = art.indexedSize(name);
        ASSERT_TRUE(size) << name << " is not in the index";
        auto pic = art.load(name);
        ASSERT_TRUE(pic) << name;
        EXPECT_EQ(pic->w, size->first) << name;
        EXPECT_EQ(pic->h, size->second) << name;
        EXPECT_NE(pic->pixels, placeholderPicture(pic->w, pic->h).pixels) << name;
    }
    EXPECT_TRUE(log::recentLines().empty()) << log::recentLines().front();
    // A country without a picture of its own shows the flag of no country; a name the art
    // does not know has no picture.
    EXPECT_EQ(art.load("flag:QZ")->pixels, art.load("flag:")->pixels);
    EXPECT_FALSE(art.load("icon:nothing"));
    EXPECT_FALSE(art.load("unit:m12"));
}

// The files in the data folder are what the tool makes from the art's code: a change to
// the painting or the synthesis that is not followed by `cmake --build build --target
// assets` fails here, and so does a file an artist replaced without changing the code
// (keep this test in step by regenerating, or by removing the painted picture's code).
TEST(GameArt, TheCommittedFilesAreWhatTheAssetToolMakes) {
    ArtFiles art(data_files::path("art"));
    const std::vector<std::string> names = assets::pictureNames();
    for (const std::string& name : art.names())
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            // Drawn by hand: a file of its indexed size.
            auto file = art.load(name);
            ASSERT_TRUE(file) << name;
            EXPECT_EQ(std::pair(file->w, file->h), *art.indexedSize(name)) << name;
            EXPECT_NE(file->pixels, placeholderPicture(file->w, file->h).pixels) << name;
        }
    for (const std::string& name : names) {
        EXPECT_TRUE(art.indexedSize(name)) << name << " is not in the index";
        auto painted = assets::paintPicture(name);
        ASSERT_TRUE(painted) << name;
        auto file = art.load(name);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->w, painted->w) << name;
        EXPECT_EQ(file->h, painted->h) << name;
        EXPECT_TRUE(file->pixels == painted->pixels) << name << " differs from its painting";
    }
    for (int k = 1; k < kAudioTypeCount; ++k) {
        const auto kind = static_cast<AudioType>(k);
        const std::string file = data_files::path("sounds/" + desktop::soundFileName(kind));
        EXPECT_TRUE(readBytes(file) == assets::makeSoundFile(kind)) << file;
    }
}

}  // namespace
}  // namespace ma::render
