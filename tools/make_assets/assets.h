#pragma once
// What the asset tool makes: every picture the game draws and every sound it plays, painted
// and synthesised by code, as the files the game loads from its data folder (`art/*.png`
// with `art/index.json`, `sounds/*.wav`).
#include <optional>
#include <string>
#include <vector>

#include "app/render/art_files.h"
#include "core/audio_types.h"

namespace ma::assets {

/// Every picture name the tool paints: the figures, icons, props and effects, the PVP mode's
/// pictures and flags, the figures' glowing outlines ("outline:<name>") and the scenery
/// blocks' ground tiles ("ground:<theme>").
std::vector<std::string> pictureNames();
/// The picture of a name as the tool paints it (level badges and other text in the game's
/// font), or nullopt for a name it does not paint.
std::optional<render::ArtPicture> paintPicture(const std::string& name);
/// The WAV file of a sound kind as the tool makes it (mono 16-bit at the playback rate).
std::vector<uint8_t> makeSoundFile(AudioType kind);

/// Writes every picture, the picture index and every sound under `dataDir` (its `art` and
/// `sounds` folders). A picture of the old index the tool does not paint (one drawn by hand)
/// keeps its entry while its file is there. Returns the files written; on a failure, `error`
/// says what and the files written so far are returned.
std::vector<std::string> writeAssets(const std::string& dataDir, std::string& error);

}  // namespace ma::assets
