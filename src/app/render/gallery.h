#pragma once
// Writes review pictures of the renderer and the art (battle in every scenery theme, the
// board before a fight, sheets of every unit and icon) into a folder.
#include <string>
#include <vector>

namespace ma::render {

/// Returns the files written; a failure is logged and the rest still written.
std::vector<std::string> writeArtGallery(const std::string& directory);

}  // namespace ma::render
