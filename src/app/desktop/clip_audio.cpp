#include "app/desktop/clip_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/data_files.h"
#include "engine/log.h"

namespace ma::desktop {

std::string soundFileName(AudioType kind) {
    static const char* const names[kAudioTypeCount] = {"",
                                                       "music",
                                                       "shoot",
                                                       "monster_attack1",
                                                       "monster_attack2",
                                                       "skill",
                                                       "warrior_dead",
                                                       "monster_dead",
                                                       "char_down",
                                                       "merge",
                                                       "arrow_hit",
                                                       "skill_hit",
                                                       "victory",
                                                       "failed",
                                                       "click",
                                                       "start_battle",
                                                       "unlock_char",
                                                       "coin_fly"};
    auto k = static_cast<int>(kind);
    if (k <= 0 || k >= kAudioTypeCount) return {};
    return std::string(names[k]) + ".wav";
}

std::string soundFolder() {
    return data_files::path("sounds");
}

std::vector<int16_t> loadClipFile(const std::string& path) {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path, ec);
    if (ec) {
        log::error("Sound file " + path + " is missing; that sound stays silent.");
        return {};
    }
    if (bytes > kMaxSoundFileBytes) {
        log::error("Sound file " + path + " is " + std::to_string(bytes >> 20) +
                   " MB, more than a sound may take (" + std::to_string(kMaxSoundFileBytes >> 20) +
                   " MB); that sound stays silent.");
        return {};
    }
    SDL_AudioSpec fileFormat{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &fileFormat, &data, &length)) {
        log::error("Sound file " + path + " is not a WAV file SDL can read (" + SDL_GetError() +
                   "); that sound stays silent.");
        return {};
    }
    // Whatever the file holds (stereo, another rate, 8-bit or float samples), the clip is kept
    // as the device plays it.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, fileFormat.format, fileFormat.channels, fileFormat.freq,
                          AUDIO_S16SYS, 1, kPlaybackRate) < 0) {
        log::error("Sound file " + path + " has a sample layout SDL cannot convert (" +
                   SDL_GetError() + "); that sound stays silent.");
        SDL_FreeWAV(data);
        return {};
    }
    std::vector<uint8_t> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::copy(data, data + length, work.begin());
    SDL_FreeWAV(data);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        log::error("Sound file " + path + " could not be converted (" + SDL_GetError() +
                   "); that sound stays silent.");
        return {};
    }
    const int outBytes = cvt.needed ? cvt.len_cvt : cvt.len;
    std::vector<int16_t> clip(static_cast<size_t>(outBytes) / sizeof(int16_t));
    std::memcpy(clip.data(), work.data(), clip.size() * sizeof(int16_t));
    if (clip.empty())
        log::error("Sound file " + path + " holds no samples; that sound stays silent.");
    return clip;
}

void mixVoices(Voice* voices, int count, int16_t* out, int frames) {
    for (int f = 0; f < frames; ++f) {
        int32_t sum = 0;
        for (int v = 0; v < count; ++v) {
            Voice& voice = voices[v];
            if (!voice.clip || voice.paused) continue;
            if (voice.position >= voice.clip->size()) {
                if (!voice.loop || voice.clip->empty()) {
                    voice = Voice{};
                    continue;
                }
                voice.position = 0;
            }
            sum += (*voice.clip)[voice.position++] * voice.volume / 128;
        }
        out[f] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    // A one-shot that ended on the last frame frees its channel now, not a buffer later.
    for (int v = 0; v < count; ++v)
        if (voices[v].clip && !voices[v].loop && voices[v].position >= voices[v].clip->size())
            voices[v] = Voice{};
}

ClipSoundOutput::ClipSoundOutput(std::string folder)
    : folder_(folder.empty() ? soundFolder() : std::move(folder)) {}

ClipSoundOutput::~ClipSoundOutput() {
    stop_ = true;
    if (maker_.joinable()) maker_.join();
    if (!open_) return;
    SDL_CloseAudioDevice(device_);
    if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ClipSoundOutput::fill(void* self, Uint8* stream, int bytes) {
    auto* out = static_cast<ClipSoundOutput*>(self);
    mixVoices(out->voices_.data(), kChannels, reinterpret_cast<int16_t*>(stream),
              bytes / static_cast<int>(sizeof(int16_t)));
}

bool ClipSoundOutput::open() {
    if (open_) return true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log::warning(std::string("Sound is off: no audio device (") + SDL_GetError() +
                         "). Set SDL_AUDIODRIVER=dummy to run silently without this message.");
            return false;
        }
        ownsAudioSubsystem_ = true;
    }
    // Mono at the clips' own rate: the sounds have no panning, so the clips are held as they
    // are loaded and SDL spreads the one channel over the speakers at the device's own rate.
    // 512 frames keep the latency of 1024 at 44.1 kHz.
    SDL_AudioSpec want{};
    want.freq = kPlaybackRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &ClipSoundOutput::fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
        log::warning(std::string("Sound is off: the audio device did not open (") + SDL_GetError() +
                     ").");
        if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem_ = false;
        return false;
    }
    voices_.fill(Voice{});
    // Clips are loaded on a worker thread that prepareNext() starts after the first frame, or
    // on demand for a short effect, so no frame is held up by reading the sound files.
    open_ = true;
    SDL_PauseAudioDevice(device_, 0);
    log::debug("Sound is on (clips from " + folder_ + ").");
    return true;
}

void ClipSoundOutput::make(int kind) {
    auto k = static_cast<size_t>(kind);
    std::call_once(once_[k], [&] {
        // The device plays mono 16-bit samples at the clips' own rate, so they are stored
        // as it takes them.
        clips_[k] = loadClipFile(
            (std::filesystem::path(folder_) / soundFileName(static_cast<AudioType>(kind)))
                .string());
        ready_[k].store(true, std::memory_order_release);
    });
}

const std::vector<int16_t>* ClipSoundOutput::clip(int kind) {
    auto k = static_cast<size_t>(kind);
    make(kind);  // at once when ready; waits only if the worker is making this very clip
    return clips_[k].empty() ? nullptr : &clips_[k];
}

bool ClipSoundOutput::prepareNext() {
    if (!open_) return false;
    if (!maker_.joinable()) {
        // The short effects first, so a sound asked for early is there; the long loop last.
        maker_ = std::thread([this] {
            for (int k = 1; k < kAudioTypeCount && !stop_; ++k)
                if (k != static_cast<int>(AudioType::BGM)) make(k);
            if (!stop_) make(static_cast<int>(AudioType::BGM));
        });
        return true;
    }
    if (pendingMusic_ &&
        ready_[static_cast<size_t>(AudioType::BGM)].load(std::memory_order_acquire))
        startPendingMusic();
    if (pendingMusic_) return true;
    for (size_t k = 1; k < ready_.size(); ++k)
        if (!ready_[k].load(std::memory_order_acquire)) return true;
    return false;
}

void ClipSoundOutput::startPendingMusic() {
    Voice v = *pendingMusic_;
    pendingMusic_.reset();
    const std::vector<int16_t>* samples = clip(v.kind);
    if (!samples) return;
    v.clip = samples;
    SDL_LockAudioDevice(device_);
    voices_[kMusicChannel] = v;
    appPaused_[kMusicChannel] = pendingAppPaused_;
    SDL_UnlockAudioDevice(device_);
    pendingAppPaused_ = false;
}

void ClipSoundOutput::play(int kind, float volume, bool loop) {
    if (!open_ || kind <= 0 || kind >= kAudioTypeCount) return;
    int vol = static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * 128));
    if (kind == static_cast<int>(AudioType::BGM) &&
        !ready_[static_cast<size_t>(kind)].load(std::memory_order_acquire)) {
        // The loop is still being loaded: the music starts, as asked, once it is.
        if (!pendingMusic_) pendingMusic_ = Voice{nullptr, 0, true, false, vol, kind};
        pendingMusic_->volume = vol;
        return;
    }
    if (kind == static_cast<int>(AudioType::BGM) && pendingMusic_) startPendingMusic();
    const std::vector<int16_t>* samples = clip(kind);
    if (!samples) return;
    SDL_LockAudioDevice(device_);
    if (kind == static_cast<int>(AudioType::BGM)) {
        // One background track on its own channel: asking again only changes its volume.
        Voice& music = voices_[kMusicChannel];
        if (!(music.clip && music.kind == kind)) music = Voice{samples, 0, true, false, vol, kind};
        music.volume = vol;
    } else {
        // Every channel busy: a lost blip is better than a stolen one.
        for (int ch = kMusicChannel + 1; ch < kChannels; ++ch)
            if (!voices_[static_cast<size_t>(ch)].clip) {
                voices_[static_cast<size_t>(ch)] = Voice{samples, 0, loop, false, vol, kind};
                break;
            }
    }
    SDL_UnlockAudioDevice(device_);
}

void ClipSoundOutput::pause(int kind) {
    setPaused(kind, true);
}

void ClipSoundOutput::resume(int kind) {
    setPaused(kind, false);
}

void ClipSoundOutput::setPaused(int kind, bool paused) {
    if (!open_) return;
    // A track still loading keeps the state too, so it starts as the game last asked.
    if (pendingMusic_ && pendingMusic_->kind == kind) pendingMusic_->paused = paused;
    SDL_LockAudioDevice(device_);
    for (Voice& v : voices_)
        if (v.clip && v.kind == kind) v.paused = paused;
    SDL_UnlockAudioDevice(device_);
}

void ClipSoundOutput::pauseAll() {
    if (!open_) return;
    // Only what was audible comes back on resume; a track the game paused stays paused.
    if (pendingMusic_ && !pendingMusic_->paused) {
        pendingMusic_->paused = true;
        pendingAppPaused_ = true;
    }
    SDL_LockAudioDevice(device_);
    for (size_t ch = 0; ch < voices_.size(); ++ch) {
        appPaused_[ch] = voices_[ch].clip && !voices_[ch].paused;
        if (appPaused_[ch]) voices_[ch].paused = true;
    }
    SDL_UnlockAudioDevice(device_);
}

void ClipSoundOutput::resumeAll() {
    if (!open_) return;
    if (pendingMusic_ && pendingAppPaused_) pendingMusic_->paused = false;
    pendingAppPaused_ = false;
    SDL_LockAudioDevice(device_);
    for (size_t ch = 0; ch < voices_.size(); ++ch)
        if (appPaused_[ch] && voices_[ch].clip) voices_[ch].paused = false;
    SDL_UnlockAudioDevice(device_);
    appPaused_.fill(false);
}

int ClipSoundOutput::playing() const {
    if (!open_) return 0;
    SDL_LockAudioDevice(device_);
    int n = pendingMusic_ ? 1 : 0;
    for (const Voice& v : voices_) n += v.clip ? 1 : 0;
    SDL_UnlockAudioDevice(device_);
    return n;
}

int ClipSoundOutput::paused() const {
    if (!open_) return 0;
    SDL_LockAudioDevice(device_);
    int n = pendingMusic_ && pendingMusic_->paused ? 1 : 0;
    for (const Voice& v : voices_) n += v.clip && v.paused ? 1 : 0;
    SDL_UnlockAudioDevice(device_);
    return n;
}

}  // namespace ma::desktop
