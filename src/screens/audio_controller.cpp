#include "screens/audio_controller.h"

#include <algorithm>
#include <cmath>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"

namespace ma {

namespace {
// A battle plays several one-shots a second, each asking whether sound is off. The store stays
// the truth (the settings write "Sound"); the key is looked up again only when the store has
// changed, and a revision never repeats across stores.
bool soundOff() {
    static uint64_t seenRevision = 0;
    static bool off = false;
    const KeyValueStore& kv = store();
    if (kv.revision() != seenRevision) {
        seenRevision = kv.revision();
        off = keys::Sound.get() == 1;
    }
    return off;
}
}  // namespace

std::vector<AudioTrack> AudioController::DefaultTracks() {
    auto track = [](std::string name, std::initializer_list<AudioType> kinds) {
        AudioTrack t;
        t.name = std::move(name);
        for (AudioType k : kinds) t.audio.push_back({k, k});
        return t;
    };
    using A = AudioType;
    return {
        track("Music", {A::BGM}),
        track("Battle", {A::Shoot, A::MonsterAttack1, A::MonsterAttack2, A::Skill, A::WarriorDead,
                         A::MonsterDead, A::ArrowHit, A::SkillHit}),
        track("Board", {A::CharDown, A::Merge, A::UnlockChar}),
        track("Interface", {A::Click, A::Victory, A::Failed, A::StartBattle, A::Coin_Fly}),
    };
}

void AudioController::awake() {
    // A second player in the scene stays silent; the first keeps serving every caller.
    if (Instance()) return;
    becomeInstance(instance, *this);
    m_AudioTable.clear();
    for (size_t i = 0; i < tracks.size(); ++i)
        for (const AudioObject& object : tracks[i].audio) m_AudioTable.emplace(object.type, i);
}

void AudioController::onDestroy() {
    leaveInstance(instance, *this);
}

AudioTrack* AudioController::prepareTrack(AudioType type) {
    auto it = m_AudioTable.find(type);
    if (it == m_AudioTable.end() || it->second >= tracks.size()) return nullptr;
    AudioTrack& track = tracks[it->second];
    auto object = std::find_if(track.audio.begin(), track.audio.end(),
                               [type](const AudioObject& o) { return o.type == type; });
    if (object == track.audio.end()) return nullptr;
    track.source.clip = object->clip;
    return &track;
}

void AudioController::PlayAudio(AudioType type, float volume) {
    AudioTrack* track = prepareTrack(type);
    if (!track) return;
    if (!(volume >= 0)) volume = 0;  // also catches NaN
    volume = std::min(volume, 1.f);
    track->source.volume = volume;
    if (type == AudioType::BGM) {
        track->source.paused = false;
        ++track->source.plays;
        soundOutput().play(static_cast<int>(track->source.clip), volume, true);
        return;
    }
    if (soundOff()) return;
    ++track->source.oneShots;
    soundOutput().play(static_cast<int>(track->source.clip), volume, false);
}

void AudioController::PauseAudio(AudioType type) {
    if (AudioTrack* track = prepareTrack(type)) {
        track->source.paused = true;
        soundOutput().pause(static_cast<int>(track->source.clip));
    }
}

void AudioController::ResumeAudio(AudioType type) {
    if (AudioTrack* track = prepareTrack(type)) {
        track->source.paused = false;
        soundOutput().resume(static_cast<int>(track->source.clip));
    }
}

}  // namespace ma
