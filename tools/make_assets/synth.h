#pragma once
// The game's sounds, made by code: a short clip for every sound kind and a quiet background
// loop. The asset tool writes them as the WAV files the game plays (`clip_audio.h`).
#include <cstdint>
#include <vector>

#include "app/desktop/clip_audio.h"
#include "core/audio_types.h"

namespace ma::desktop {

inline constexpr int kSynthRate = 44100;
static_assert(kPlaybackRate * 2 == kSynthRate, "the clips are made at twice the rate played");

/// The samples (mono, -1..1, kSynthRate per second) of one sound kind; empty for None.
std::vector<float> synthesiseClip(AudioType kind);
/// Every second sample after a low-pass below the new Nyquist frequency, so nothing folds
/// back as aliasing.
std::vector<float> halveRate(const std::vector<float>& samples);
/// The samples as 16-bit PCM, clamped to full scale: what the device plays.
std::vector<int16_t> toPcm16(const std::vector<float>& samples);
/// A 16-bit PCM WAV file in memory (mono) holding the samples.
std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int rate = kSynthRate);

}  // namespace ma::desktop
