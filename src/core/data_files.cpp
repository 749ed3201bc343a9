#include "core/data_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"

#ifndef MA_SOURCE_DATA_DIR
#define MA_SOURCE_DATA_DIR "data"
#endif

namespace ma::data_files {

namespace fs = std::filesystem;

std::string directory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The installed layout: <prefix>/bin/merge-arena beside <prefix>/share/merge-arena/data.
        fs::path installed = exe.parent_path().parent_path() / "share" / "merge-arena" / "data";
        if (fs::is_directory(installed, ec)) return installed.string();
    }
    // A variable set to an empty text counts as unset, so the compiled-in folder is used.
    if (const char* env = std::getenv("MERGE_ARENA_DATA"); env && *env) return env;
    return MA_SOURCE_DATA_DIR;
}

std::string path(std::string_view fileName) {
    return (fs::path(directory()) / fs::path(std::string(fileName))).string();
}

std::string fileUrl(const std::string& localPath) {
    std::error_code ec;
    fs::path abs = fs::absolute(localPath, ec);
    std::string p = ec ? localPath : abs.string();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The unsigned type keeps bytes above 127 positive, as isalnum and the hex index c >> 4 need;
    // a space (0x20) becomes %20.
    for (unsigned char c : p) {
        bool safe = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (safe) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::optional<std::string> readTextFile(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        log::error("Could not open the data file " + filePath + ": " + std::strerror(errno) + ".");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file sets failbit on text, which is not tested, so the result is an empty string.
    text << in.rdbuf();
    if (in.bad()) {
        log::error("Could not read the data file " + filePath + ".");
        return std::nullopt;
    }
    return text.str();
}

}  // namespace ma::data_files
