#pragma once
// A small animation controller: bool/float parameters, a playback speed, the state they
// select (death, attack, move or idle) and clips whose events fire at set moments of the
// cycle — the attack clip's hit moment is what makes a unit strike, so the playback speed
// sets the rate of hits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/behaviour.h"

namespace ma {

struct AnimationClip {
    float length = 1;  ///< seconds at speed 1
    bool loop = true;
    /// (moment in seconds from the clip's start, event name), in any order.
    std::vector<std::pair<float, std::string>> events;
};

/// The clips of an animator by state name: a map, plus the clip each of the four states
/// plays remembered after its first look-up (a unit advances its clip every frame). Any
/// change that can add or remove a clip forgets what was remembered; a clip changed in
/// place through an iterator or a reference stays where it is.
///
/// The table also counts its changes: every look-up that hands out something a clip can be
/// changed through (at, find, begin and end on a table that is not const, operator[]) and
/// every change of the table moves version() on, so the animator can keep what it worked
/// out of a clip until the version moves. Change a clip through a fresh look-up, not through
/// a reference kept from an earlier one.
///
/// Copies share one map until one of them hands out something a clip can be changed
/// through: every unit of a kind is copied from its kind's template and never changes its
/// clips, so a battle's units keep one map per kind instead of one each.
class ClipTable {
public:
    using Map = std::map<std::string, AnimationClip>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    ClipTable() = default;
    // A copy starts at a version its original has not reached, so nothing worked out of the
    // original's clips is taken for the copy's.
    ClipTable(const ClipTable& other) : version_(other.version_ + 1), map_(other.map_) {}
    ClipTable& operator=(const ClipTable& other) {
        if (this != &other) {
            map_ = other.map_;
            version_ = std::max(version_, other.version_) + 1;
            forget();
        }
        return *this;
    }

    AnimationClip& operator[](const std::string& state) {
        forget();
        return own()[state];
    }
    AnimationClip& at(const std::string& state) {
        ++version_;
        return own().at(state);
    }
    const AnimationClip& at(const std::string& state) const { return view().at(state); }
    iterator find(const std::string& state) {
        ++version_;
        return own().find(state);
    }
    const_iterator find(const std::string& state) const { return view().find(state); }
    size_t count(const std::string& state) const { return view().count(state); }
    iterator begin() {
        ++version_;
        return own().begin();
    }
    iterator end() {
        ++version_;
        return own().end();
    }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        forget();
        return own().emplace(std::forward<Args>(args)...);
    }
    size_t erase(const std::string& state) {
        forget();
        return own().erase(state);
    }
    iterator erase(const_iterator it) {
        forget();
        if (map_ && map_.use_count() > 1) {
            // `it` points into the map this table shares: the same clip in its own copy.
            const std::string state = it->first;
            Map& mine = own();
            return mine.erase(mine.find(state));
        }
        return own().erase(it);
    }
    void clear() {
        forget();
        map_.reset();
    }

    /// The clip of state slot `slot` (0..3) named `state`, or null without one.
    const AnimationClip* forState(int slot, const std::string& state) const {
        if (!known_[slot]) {
            const Map& map = view();
            auto it = map.find(state);
            cached_[slot] = it == map.end() ? nullptr : &it->second;
            known_[slot] = true;
        }
        return cached_[slot];
    }

    /// Moves on with every change of the table and every look-up a clip can be changed
    /// through.
    uint64_t version() const { return version_; }

private:
    static constexpr int kSlots = 4;
    void forget() {
        ++version_;
        for (bool& k : known_) k = false;
    }
    const Map& view() const {
        static const Map none;
        return map_ ? *map_ : none;
    }
    /// The map, this table's alone from here on: a shared one is copied first, and what was
    /// remembered of it forgotten.
    Map& own() {
        if (!map_) {
            map_ = std::make_shared<Map>();
        } else if (map_.use_count() > 1) {
            map_ = std::make_shared<Map>(*map_);
            forget();
        }
        return *map_;
    }
    // Read every frame, so ahead of the map.
    uint64_t version_ = 1;
    mutable const AnimationClip* cached_[kSlots] = {};
    mutable bool known_[kSlots] = {};
    std::shared_ptr<Map> map_;  ///< null: no clips
};

class Animator : public CloneableBehaviour<Animator> {
    // What every frame's advance reads and writes, together right after the behaviour.
    bool flags_[4] = {};  ///< by StateFlag
    int stateIndex_ = 0;  ///< idle
    float time_ = 0;
    // A stretch of clip time from the clock's value when it was found up to quietUntil_ in
    // which nothing happens but the clock moving on: no event and no wrap of the clock. Worked out
    // for the state playing and the clip table at version quietVersion_ (0: none). Only the walk
    // and the stretch itself move the clock, the stretch only forwards, so while it holds the clock
    // is never below where it began.
    float quietUntil_ = 0;
    uint32_t quietFlags_ = 0;  ///< the state flags, as one word, when the stretch was found
    int64_t cycleHint_ = 0;    ///< where the search for the current cycle starts
    uint64_t quietVersion_ = 0;

public:
    float speed = 1;
    ClipTable clips;  ///< by state: "idle", "move", "attack", "death"
    std::function<void(const std::string&)> onEvent;

    /// The four flags that select the state, for owners that set them every frame without
    /// going through their names. The same slots as SetBool("IsIdle") and so on.
    enum class StateFlag { Idle, Move, Attack, Death };
    void SetBool(StateFlag flag, bool value) { flags_[static_cast<int>(flag)] = value; }
    bool GetBool(StateFlag flag) const { return flags_[static_cast<int>(flag)]; }

    // Units set and read their state flags every frame: those four names have fixed slots,
    // any other name lives in a short flat list.
    void SetBool(std::string_view name, bool value) {
        if (int k = stateFlag(name); k >= 0) {
            flags_[k] = value;
            return;
        }
        for (auto& [n, v] : bools_)
            if (n == name) {
                v = value;
                return;
            }
        bools_.emplace_back(std::string(name), value);
    }
    bool GetBool(std::string_view name) const {
        if (int k = stateFlag(name); k >= 0) return flags_[k];
        for (const auto& [n, v] : bools_)
            if (n == name) return v;
        return false;
    }
    void SetFloat(std::string_view name, float value) {
        for (auto& [n, v] : floats_)
            if (n == name) {
                v = value;
                return;
            }
        floats_.emplace_back(std::string(name), value);
    }
    float GetFloat(std::string_view name) const {
        for (const auto& [n, v] : floats_)
            if (n == name) return v;
        return 0.f;
    }

    /// The state the parameters select.
    std::string currentState() const { return std::string(stateName(selectedState())); }
    /// Seconds (at speed 1) into the current state's clip.
    float stateTime() const { return time_; }
    const std::string& playingState() const { return state_; }

    /// Advances the clip and fires the events crossed. Called by the owner's update so the
    /// order of events within a frame is the owner's.
    void advance(float dt) {
        // Most frames of most units cross nothing: inside the quiet stretch the walk below
        // would only move the clock, so move it here without looking at the clip.
        // The flags as they were when the stretch was found select the state it was found
        // for; compared as one word, which is cheaper than working out the state again.
        if (quietVersion_ == clips.version() && packedFlags() == quietFlags_) {
            const float to = time_ + dt * speed;
            if (time_ <= to && to <= quietUntil_) {
                time_ = to;
                return;
            }
        }
        walk(dt);
    }

private:
    void walk(float dt) {
        quietVersion_ = 0;
        int selected = selectedState();
        if (selected != stateIndex_) {
            stateIndex_ = selected;
            state_ = stateName(selected);
            time_ = 0;
            cycleHint_ = 0;
        }
        const AnimationClip* found = clips.forState(stateIndex_, state_);
        // An event's listener may change the table; what the walk then finds is not kept.
        const uint64_t version = clips.version();
        if (!found) {
            time_ += dt * speed;
            cycleHint_ = -1;
            return;
        }
        const AnimationClip& clip = *found;
        float from = time_;
        float to = time_ + dt * speed;
        if (clip.length <= 0) return;
        if (!std::isfinite(to)) {
            time_ = 0;  // a broken speed or step: restart the clip rather than walk forever
            cycleHint_ = 0;
            return;
        }
        // Walk cycle by cycle only when something can fire; otherwise the walk would only
        // arrive at `to`.
        if (!clip.events.empty() && onEvent) {
            // Cycle by cycle, so a fast clip fires every event it passes. Cycles are counted
            // in integers and every boundary is length * count, so one cycle ends exactly where
            // the next starts and each step moves on; a boundary recomputed from float time can
            // round back below its start for lengths that are not binary fractions.
            const float len = clip.length;
            int64_t cycle = 0;
            if (clip.loop) {
                // The cycle `from` lies in is the one the last walk ended in, or the next:
                // start the search there instead of dividing. The two steps below settle on
                // the one cycle with len * cycle <= from < len * (cycle + 1) from any start
                // at or above zero, so the guess changes nothing but the work.
                cycle =
                    from >= 0 && cycleHint_ >= 0 ? cycleHint_ : static_cast<int64_t>(from / len);
                while (cycle > 0 && len * static_cast<float>(cycle) > from) --cycle;
                while (len * static_cast<float>(cycle + 1) <= from) ++cycle;
            }
            while (from < to) {
                cycleHint_ = cycle;
                float cycleStart = clip.loop ? len * static_cast<float>(cycle) : 0.f;
                float cycleEnd = clip.loop ? len * static_cast<float>(cycle + 1) : 1e30f;
                float end = to < cycleEnd ? to : cycleEnd;
                for (auto& [at, name] : clip.events) {
                    float t = cycleStart + at;
                    if (t >= from && t < end && onEvent) {
                        onEvent(name);
                        if (selectedState() != stateIndex_) {  // an event may end the state
                            time_ = end;
                            return;
                        }
                    }
                }
                if (!clip.loop) break;
                from = end;
                ++cycle;
            }
        } else {
            cycleHint_ = -1;  // time moves on unwatched: the next walk divides again
        }
        time_ = to;
        if (clip.loop && time_ > clip.length * 1000) {
            time_ = static_cast<float>(std::fmod(time_, clip.length));
            cycleHint_ = 0;
        }
        if (clips.version() == version) findQuietStretch(clip);
    }

    /// From time_ on in the playing clip: up to the first moment at or after it where an
    /// event of this cycle or the next lies, the end of the next cycle and the wrap of the
    /// clock, whichever comes first, with the same sums the walk makes (a loop without events
    /// runs up to the wrap). A cycle boundary with no event on it changes nothing but the
    /// cycle the next walk starts its search from, so the stretch runs on across it. Events
    /// count whether or not anyone listens, so a listener set later finds nothing skipped.
    void findQuietStretch(const AnimationClip& clip) {
        const float from = time_;
        if (!(from >= 0) || !std::isfinite(from)) return;
        const float len = clip.length;
        float cycleStart = 0.f;
        float until = 1e30f;
        if (clip.loop) {
            int64_t cycle = static_cast<int64_t>(from / len);
            while (cycle > 0 && len * static_cast<float>(cycle) > from) --cycle;
            while (len * static_cast<float>(cycle + 1) <= from) ++cycle;
            cycleStart = len * static_cast<float>(cycle);
            const float wrap = clip.length * 1000;
            if (clip.events.empty()) {
                until = wrap;
            } else {
                // An event the walk would reach in the next cycle lies at or after that
                // cycle's start, which is after `from`; a later cycle's lie after its end.
                const float nextStart = len * static_cast<float>(cycle + 1);
                until = std::min(len * static_cast<float>(cycle + 2), wrap);
                for (const auto& event : clip.events) {
                    float t = nextStart + event.first;
                    if (t >= from && t < until) until = t;
                }
            }
        }
        for (const auto& event : clip.events) {
            float t = cycleStart + event.first;
            if (t >= from && t < until) until = t;
        }
        quietUntil_ = until;
        quietFlags_ = packedFlags();
        quietVersion_ = clips.version();
    }

    uint32_t packedFlags() const {
        uint32_t w;
        std::memcpy(&w, flags_, sizeof w);
        return w;
    }

    enum Flag {
        kIdle = static_cast<int>(StateFlag::Idle),
        kMove = static_cast<int>(StateFlag::Move),
        kAttack = static_cast<int>(StateFlag::Attack),
        kDeath = static_cast<int>(StateFlag::Death),
        kFlagCount
    };
    enum StateIndex { kStateIdle, kStateMove, kStateAttack, kStateDeath };
    static_assert(kFlagCount == 4 && kStateIdle == 0, "the fields at the top assume these");
    static_assert(sizeof(bool) == 1, "the four flags are read as one 32-bit word");

    static int stateFlag(std::string_view n) {
        if (n.size() < 6 || n[0] != 'I' || n[1] != 's') return -1;
        if (n == "IsIdle") return kIdle;
        if (n == "IsMove") return kMove;
        if (n == "IsAttack") return kAttack;
        if (n == "IsDeath") return kDeath;
        return -1;
    }
    int selectedState() const {
        if (flags_[kDeath]) return kStateDeath;
        if (flags_[kAttack]) return kStateAttack;
        if (flags_[kMove]) return kStateMove;
        return kStateIdle;
    }
    static std::string_view stateName(int s) {
        switch (s) {
            case kStateDeath:
                return "death";
            case kStateAttack:
                return "attack";
            case kStateMove:
                return "move";
            default:
                return "idle";
        }
    }

    std::vector<std::pair<std::string, bool>> bools_;
    std::vector<std::pair<std::string, float>> floats_;
    std::string state_ = "idle";
};

}  // namespace ma
