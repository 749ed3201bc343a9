#pragma once
// Plays the game's short sounds by kind on the track that owns the kind, honouring the sound
// switch of the settings ("Sound" 1 silences everything but the music), read on every play.
#include <map>
#include <string>
#include <vector>

#include "core/audio_types.h"
#include "engine/behaviour.h"
#include "engine/sole_instance.h"

namespace ma {

/// A sound of one kind; the clip is the sound the platform's player makes for it.
struct AudioObject {
    AudioType type = AudioType::None;
    AudioType clip = AudioType::None;
};

/// What a track's player is doing, as far as the game knows.
struct AudioSource {
    AudioType clip = AudioType::None;
    float volume = 1;
    bool paused = false;
    int plays = 0;     ///< normal plays (the music restarting)
    int oneShots = 0;  ///< overlapping one-shot plays
};

/// One player and the sounds it plays.
struct AudioTrack {
    std::string name;
    AudioSource source;
    std::vector<AudioObject> audio;
};

/// The scene's sound player; the first one in a scene is the one everybody calls.
class AudioController : public CloneableBehaviour<AudioController> {
public:
    static AudioController* Instance() { return runningInstance<AudioController>(); }

    AudioController() : tracks(DefaultTracks()) {}
    explicit AudioController(std::vector<AudioTrack> trackList) : tracks(std::move(trackList)) {}

    std::vector<AudioTrack> tracks;
    /// Kind → index in `tracks` of the first track that lists it.
    std::map<AudioType, size_t> m_AudioTable;

    /// Plays `type` at `volume` (0 to 1): the music restarts its track, every other kind is
    /// a one-shot that may overlap others on the same track, and is silent while "Sound" is 1.
    void PlayAudio(AudioType type, float volume);
    void PauseAudio(AudioType type);
    void ResumeAudio(AudioType type);

    /// The game's grouping of sounds into tracks: music, battle, board and interface.
    static std::vector<AudioTrack> DefaultTracks();

    void awake() override;
    void onDestroy() override;

private:
    static inline AudioController* instance = nullptr;
    /// The kind's track with its current clip set, or null when no track lists the kind.
    AudioTrack* prepareTrack(AudioType type);
};

}  // namespace ma
