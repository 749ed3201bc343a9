#pragma once
// The game's sounds: a WAV file for every sound kind and a quiet background loop, in the
// data folder's sounds folder (made by the asset tool, `tools/make_assets`, or replaced by
// an artist), mixed by a few lines of our own into an SDL audio device (a mixing library
// would bring a dozen codec libraries to load at start for a handful of short clips).
// Without an audio device the game runs silent with one log line; a missing or damaged file
// leaves its sound silent, with one log line.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/audio_types.h"
#include "engine/platform_outputs.h"

namespace ma::desktop {

/// The rate the clips are kept and played at: everything these sounds have (below 10 kHz)
/// in a quarter of the memory of 44.1 kHz stereo.
inline constexpr int kPlaybackRate = 22050;
/// Sound files longer than this are refused (a minute of the music loop is far below it).
inline constexpr size_t kMaxSoundFileBytes = size_t{32} << 20;

/// The file of a sound kind in the sounds folder ("merge.wav"); empty for None.
std::string soundFileName(AudioType kind);
/// The sounds folder of the data folder.
std::string soundFolder();
/// A WAV file as the device plays it (mono 16-bit at kPlaybackRate; other layouts and rates
/// are converted); empty, with one log line naming the file, when it is missing, damaged or
/// too large.
std::vector<int16_t> loadClipFile(const std::string& path);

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

class ClipSoundOutput : public SoundOutput {
public:
    /// `folder`: where the sound files are; empty for the data folder's.
    explicit ClipSoundOutput(std::string folder = {});
    ~ClipSoundOutput() override;
    ClipSoundOutput(const ClipSoundOutput&) = delete;
    ClipSoundOutput& operator=(const ClipSoundOutput&) = delete;

    /// Opens the audio device; false (and silent) without a device.
    bool open();
    bool isOpen() const { return open_; }

    void play(int kind, float volume, bool loop) override;
    void pause(int kind) override;
    void resume(int kind) override;
    /// The warm-up, called once per frame after the first: the first call starts loading the
    /// clips on a worker thread (no frame waits for the disk); later calls start the music
    /// once it is loaded. False once every clip is loaded and nothing waits for one.
    bool prepareNext();
    /// The app's own pause (focus lost, minimised) and resume.
    void pauseAll();
    void resumeAll();
    /// Channels holding a clip (paused ones included), and the paused ones among them; the
    /// music asked for while its loop is still being loaded counts as on its channel.
    int playing() const;
    int paused() const;

private:
    static constexpr int kChannels = 24;
    static constexpr int kMusicChannel = 0;  ///< reserved for the background loop
    std::string folder_;
    bool open_ = false;
    bool ownsAudioSubsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    // Each clip is loaded once, by the worker or by the first play() that cannot wait for it;
    // `ready_` publishes it to the main thread and, through the device lock, to the mixer.
    std::array<std::vector<int16_t>, kAudioTypeCount> clips_{};
    std::array<std::once_flag, kAudioTypeCount> once_{};
    std::array<std::atomic<bool>, kAudioTypeCount> ready_{};
    std::thread maker_;
    std::atomic<bool> stop_{false};
    void make(int kind);
    const std::vector<int16_t>* clip(int kind);
    /// The music asked for before its loop was loaded: started by prepareNext() when it is.
    std::optional<Voice> pendingMusic_;
    bool pendingAppPaused_ = false;
    void startPendingMusic();
    // Read by the audio thread: changed only under the device lock.
    std::array<Voice, kChannels> voices_{};
    std::array<bool, kChannels> appPaused_{};
    /// The game's pause (true) or resume of every sound of one kind.
    void setPaused(int kind, bool paused);
    static void fill(void* self, Uint8* stream, int bytes);
};

}  // namespace ma::desktop
