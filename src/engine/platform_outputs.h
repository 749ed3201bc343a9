#pragma once
// Sound and haptics leave the game through these two small outputs. The desktop front end
// installs real ones (SDL2_mixer clips, a screen shake or gamepad rumble); headless runs keep
// the recording defaults so tests can see what would have been played or felt.
#include <string>
#include <vector>

namespace ma {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    /// Plays sound kind `kind` (an AudioType value) at `volume` 0..1; `loop` restarts a track.
    virtual void play(int kind, float volume, bool loop) = 0;
    virtual void pause(int kind) = 0;
    virtual void resume(int kind) = 0;
};

class HapticsOutput {
public:
    virtual ~HapticsOutput() = default;
    virtual void vibrate(int milliseconds) = 0;
};

/// Records what was asked, for headless runs and tests.
struct RecordingSoundOutput : SoundOutput {
    struct Played {
        int kind;
        float volume;
        bool loop;
    };
    std::vector<Played> played;
    void play(int kind, float volume, bool loop) override {
        played.push_back({kind, volume, loop});
    }
    void pause(int) override {}
    void resume(int) override {}
};

struct RecordingHapticsOutput : HapticsOutput {
    std::vector<int> pulses;
    void vibrate(int ms) override { pulses.push_back(ms); }
};

/// The outputs in use (never null: recording defaults until a front end installs its own).
SoundOutput& soundOutput();
HapticsOutput& hapticsOutput();
void setSoundOutput(SoundOutput* output);      ///< nullptr restores the recording default
void setHapticsOutput(HapticsOutput* output);  ///< nullptr restores the recording default
RecordingSoundOutput& recordingSound();
RecordingHapticsOutput& recordingHaptics();

}  // namespace ma
