#pragma once
// Where the game's built-in data files (configuration texts, level catalogue) are found at
// run time, and reading them.
#include <optional>
#include <string>
#include <string_view>

namespace ma::data_files {

/// The data folder: share/merge-arena/data beside the executable's bin folder (the
/// installed layout), else $MERGE_ARENA_DATA when set, else the source tree's data folder.
std::string directory();
/// Path of a file in the data folder.
std::string path(std::string_view fileName);
/// file:// URL of a local path (characters outside the URL-safe set are percent-encoded).
std::string fileUrl(const std::string& localPath);
/// The whole file, or nullopt with an error line naming the file.
std::optional<std::string> readTextFile(const std::string& filePath);

}  // namespace ma::data_files
