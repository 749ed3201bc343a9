#pragma once
// The game's sounds, made by code at start: a short clip for every sound kind and a quiet
// background loop, mixed by a few lines of our own into an SDL audio device (a mixing
// library would bring a dozen codec libraries to load at start for clips we make
// ourselves). Without an audio device the game runs silent with one log line.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/audio_types.h"
#include "engine/platform_outputs.h"

namespace ma::desktop {

inline constexpr int kSynthRate = 44100;
/// The rate the clips are kept and played at: half the synthesis rate keeps everything
/// these sounds have (below 10 kHz) in a quarter of the memory of 44.1 kHz stereo.
inline constexpr int kPlaybackRate = kSynthRate / 2;

/// The samples (mono, -1..1, kSynthRate per second) of one sound kind; empty for None.
std::vector<float> synthesiseClip(AudioType kind);
/// Every second sample after a low-pass below the new Nyquist frequency, so nothing folds
/// back as aliasing.
std::vector<float> halveRate(const std::vector<float>& samples);
/// The samples as 16-bit PCM, clamped to full scale: what the device plays.
std::vector<int16_t> toPcm16(const std::vector<float>& samples);
/// A 16-bit PCM WAV file in memory (mono) holding the samples.
std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int rate = kSynthRate);

/// One channel of the mixer: a clip (mono 16-bit samples) being played.
struct Voice {
    const std::vector<int16_t>* clip = nullptr;  ///< nullptr: the channel is free
    size_t position = 0;
    bool loop = false;
    bool paused = false;
    int volume = 128;  ///< 0..128
    int kind = 0;
};
/// Adds every sounding voice into `out` (frames of mono samples, overwritten), clipping at
/// full scale; a finished one-shot voice frees its channel, a looping one starts again.
void mixVoices(Voice* voices, int count, int16_t* out, int frames);

class SynthSoundOutput : public SoundOutput {
public:
    SynthSoundOutput() = default;
    ~SynthSoundOutput() override;
    SynthSoundOutput(const SynthSoundOutput&) = delete;
    SynthSoundOutput& operator=(const SynthSoundOutput&) = delete;

    /// Opens the audio device and makes every clip; false (and silent) without a device.
    bool open();
    bool isOpen() const { return open_; }

    void play(int kind, float volume, bool loop) override;
    void pause(int kind) override;
    void resume(int kind) override;
    /// The warm-up, called once per frame after the first: the first call starts making the
    /// clips on a worker thread (the music loop takes a good part of a second to make, far
    /// too long for a frame); later calls start the music once it is made. False once every
    /// clip is made and nothing waits for one.
    bool prepareNext();
    /// The app's own pause (focus lost, minimised) and resume.
    void pauseAll();
    void resumeAll();
    /// Channels holding a clip (paused ones included), and the paused ones among them; the
    /// music asked for while its loop is still being made counts as on its channel.
    int playing() const;
    int paused() const;

private:
    static constexpr int kChannels = 24;
    static constexpr int kMusicChannel = 0;  ///< reserved for the background loop
    bool open_ = false;
    bool ownsAudioSubsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    // Each clip is made once, by the worker or by the first play() that cannot wait for it;
    // `ready_` publishes it to the main thread and, through the device lock, to the mixer.
    std::array<std::vector<int16_t>, kAudioTypeCount> clips_{};
    std::array<std::once_flag, kAudioTypeCount> once_{};
    std::array<std::atomic<bool>, kAudioTypeCount> ready_{};
    std::thread maker_;
    std::atomic<bool> stop_{false};
    void make(int kind);
    const std::vector<int16_t>* clip(int kind);
    /// The music asked for before its loop was made: started by prepareNext() when it is.
    std::optional<Voice> pendingMusic_;
    bool pendingAppPaused_ = false;
    void startPendingMusic();
    // Read by the audio thread: changed only under the device lock.
    std::array<Voice, kChannels> voices_{};
    std::array<bool, kChannels> appPaused_{};
    static void fill(void* self, Uint8* stream, int bytes);
};

}  // namespace ma::desktop
