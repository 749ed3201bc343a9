#pragma once
// Tweens and sequences on node properties, stepped once per frame after the behaviours.
//
// A tween reads its start value when it first runs (after its delay), so tweens placed one
// after another in a sequence continue from where the previous one left the property.
// Handles are shared pointers: keep one to pause, play or kill later. A tween whose node is
// destroyed is dropped quietly (no onComplete). Completed and killed animations are released
// by the manager, which also clears their callbacks so captured handles cannot keep each
// other alive. Hiding a node does not pause its tweens (a screen fading out keeps fading).
//
//   ma::tweens().scale(node, {1.2f, 1.2f, 1}, 0.5f)->setEase(Ease::OutBack)->setLoops(-1,
//   LoopType::Yoyo); auto s = ma::tweens().sequence(); s->append(ma::tweens().moveY(node, 2,
//   0.5f))->join(ma::tweens().fade(node, 0, 0.5f))
//       ->appendInterval(1)->appendCallback([] { ... })->play();
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/world.h"

namespace ma {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// Eased fraction of `t` in [0, 1]; exactly 0 at t <= 0 and exactly 1 at t >= 1.
float easeValue(Ease ease, float t);

/// Restart jumps back to the start at every loop; Yoyo plays every other loop backwards.
enum class LoopType { Restart, Yoyo };

/// Shortest turns each Euler angle by at most 180 degrees; Full goes to the literal angles.
enum class RotateMode { Shortest, Full };

class Animation;
class Tween;
class Sequence;
class TweenManager;
using AnimationPtr = std::shared_ptr<Animation>;
using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;

/// A node an animation works on, taken from a shared pointer, a raw pointer or a reference.
struct TweenTarget {
    TweenTarget(const std::shared_ptr<Node>& n) : node(n) {}  // NOLINT: implicit on purpose
    TweenTarget(Node* n);                                     // NOLINT
    TweenTarget(Node& n);                                     // NOLINT
    std::weak_ptr<Node> node;
};

/// What tweens and sequences share: timing, loops, callbacks, play state and the owner node.
class Animation : public std::enable_shared_from_this<Animation> {
public:
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    /// Running or waiting to run: not killed and not complete (nor is its sequence).
    bool isActive() const;
    /// Active and not paused (an animation inside a sequence plays with its sequence).
    bool isPlaying() const;
    bool isComplete() const { return complete_; }
    bool isKilled() const { return killed_; }
    /// Part of a sequence: controlled by it, not by the manager.
    bool isNested() const { return parent_ != nullptr; }

    /// Seconds of one loop (without delay).
    virtual float loopDuration() const = 0;
    /// Delay plus every loop; a negative value for endless loops.
    float totalDuration() const;
    /// Seconds played since the delay ended (all loops together).
    float elapsed() const { return static_cast<float>(waiting_ ? waitPos_ : pos_); }
    int completedLoops() const;
    float delay() const { return delay_; }
    int loops() const { return loops_; }
    const std::string& id() const { return id_; }

    /// Stops the animation for good. With `complete`, it first jumps to its end (an endless
    /// one to the end of the current loop), firing the callbacks on the way and onComplete.
    void kill(bool complete = false);

    /// An animation that waited behind a hidden owner (setWaitWhileHidden) is drawn at the
    /// time it has reached; nothing happens otherwise. The manager does this by itself on the
    /// first frame the owner shows again; a component that shows the owner and looks at the
    /// animated node in the same frame calls it first.
    void catchUp() {
        if (waiting_) drawWaited();
    }
    /// Frames are being counted without drawing (the owner is hidden).
    bool isWaiting() const { return waiting_; }

    /// True when the animation has an owner node and that node is gone. (Here in the header:
    /// the manager asks it of every running animation on every frame.)
    bool ownerLost() const {
        return (hasOwner_ && (owner_.expired() || ownerNode_->destroyed())) ||
               (hasTarget_ && (target_.expired() || targetNode_->destroyed()));
    }
    /// The owner node (by default the node a node tween animates), or nullptr.
    std::shared_ptr<Node> owner() const { return owner_.lock(); }
    /// Owned by this node or animating it.
    bool concerns(const Node* node) const;

protected:
    Animation() = default;
    AnimationPtr selfPtr() { return shared_from_this(); }
    /// Delay and loops are fixed once the animation runs or sits in a sequence.
    bool layoutLocked(const char* what) const;
    void setDelayValue(float seconds);
    void setLoopsValue(int count, LoopType type);
    void setPaused(bool paused);
    void setWaitWhileHiddenValue(bool wait) { waitWhileHidden_ = wait; }

    /// Draws the state at `dirTime` seconds into one loop, played forwards from the start of
    /// the loop (a yoyo's backward loop passes mirrored times).
    virtual void render(double dirTime) = 0;
    /// Jumps to `dirTime` without firing callbacks (a restart loop rewinding).
    virtual void teleport(double dirTime) { render(dirTime); }
    /// Drops callbacks and children once the manager releases the animation.
    virtual void release();

    /// Moves to `total` seconds after the delay, loop by loop, in either direction.
    void seekTotal(double total);
    /// Seek used by a parent sequence: `local` counts from the item's start, delay included.
    void seekLocal(double local);
    /// The root of a sequence tree is killed (stops work in the middle of a callback).
    bool dead() const;
    void fireComplete();

    float delay_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    std::function<void()> onComplete_;
    std::function<void()> onUpdate_;
    std::string id_;
    std::weak_ptr<Node> owner_;
    bool hasOwner_ = false;
    std::weak_ptr<Node> target_;  ///< the node a node tween writes to
    bool hasTarget_ = false;
    // The same nodes as plain pointers, used only while their weak pointers have not expired:
    // every tween checks its nodes on every frame, and locking a weak pointer is an atomic
    // read-modify-write where testing it is a plain read. Nodes live on the main thread only.
    Node* ownerNode_ = nullptr;
    Node* targetNode_ = nullptr;
    /// loopDuration() as the timing works with it, kept beside it so that stepping reads a
    /// member instead of asking through a virtual call on every frame.
    double span_ = 0;
    /// Tweens and sequences are drawn through a direct call on every frame: their render is
    /// final, so the kind says which one runs.
    enum class Kind : unsigned char { Other, Tween, Sequence };
    Kind kind_ = Kind::Other;

    /// Counts every animation that stopped (killed or complete) or moved into a sequence, so
    /// that a manager sees at a glance whether its list can have anything to drop.
    static inline unsigned long changes_ = 0;
    /// Counts every kill. While a manager steps a root that was alive when it began, an
    /// unchanged count means no animation of that tree can have died since.
    static inline unsigned long kills_ = 0;
    static inline unsigned long killsAtRootStart_ = ~0ul;

private:
    friend class TweenManager;
    friend class Sequence;
    template <class Self>
    friend class AnimationOptions;

    /// One frame of a root animation.
    void advance(double dt);
    /// Can skip drawing while its owner is hidden: endless, past its delay, and nothing
    /// but its own drawing happens on a frame (no callbacks, no nested tweens).
    bool canWait() const;
    void drawWaited();
    /// One frame behind a hidden owner: the time moves on as advance() would move it.
    void wait(double dt) {
        if (!waiting_) {
            waiting_ = true;
            waitPos_ = pos_;
        }
        waitPos_ += dt;
    }
    /// Defined (in line) where the frames are stepped, and used only there.
    inline void renderLoop(int loop, double loopTime);
    bool lastLoop(int loop) const { return loops_ >= 0 && loop >= loops_ - 1; }
    double loopSpan() const { return span_; }
    double fullSpan() const {
        return loops_ < 0 ? std::numeric_limits<double>::infinity() : span_ * loops_;
    }
    /// A seekLocal that would change nothing: the item has not been reached yet, or it already
    /// shows this time. Lets a sequence pass over its finished items without a call.
    bool seekUnchanged(double local) const {
        double t = local - delay_;
        if (t < 0) {
            if (!rendered_) return true;
            t = 0;
        }
        return rendered_ && std::min(t, fullSpan()) == pos_;
    }

    Animation* parent_ = nullptr;
    bool playing_ = true;
    bool killed_ = false;
    bool complete_ = false;
    bool completing_ = false;
    bool started_ = false;   ///< stepped once: delay and loops are fixed
    bool rendered_ = false;  ///< drawn at least once (start values taken)
    bool released_ = false;
    double delayLeft_ = 0;
    double pos_ = 0;
    int loop_ = 0;
    bool waitWhileHidden_ = false;
    bool waiting_ = false;
    double waitPos_ = 0;  ///< while waiting: where advance() would have brought pos_
};

/// The fluent options every animation has, returning the animation's own handle type.
template <class Self>
class AnimationOptions : public Animation {
public:
    std::shared_ptr<Self> setDelay(float seconds) {
        setDelayValue(seconds);
        return self();
    }
    /// `count` plays in total; -1 loops forever. A yoyo counts each direction as one loop.
    std::shared_ptr<Self> setLoops(int count, LoopType type = LoopType::Restart) {
        setLoopsValue(count, type);
        return self();
    }
    std::shared_ptr<Self> onComplete(std::function<void()> fn) {
        onComplete_ = std::move(fn);
        return self();
    }
    /// Called every frame the animation changes what it animates.
    std::shared_ptr<Self> onUpdate(std::function<void()> fn) {
        onUpdate_ = std::move(fn);
        return self();
    }
    std::shared_ptr<Self> setId(std::string id) {
        id_ = std::move(id);
        return self();
    }
    /// Ties the animation to a node: when the node is destroyed the animation dies quietly.
    std::shared_ptr<Self> setOwner(TweenTarget node) {
        owner_ = node.node;
        ownerNode_ = owner_.lock().get();
        hasOwner_ = ownerNode_ != nullptr;
        return self();
    }
    /// For an endless animation that only moves nodes of its owner (a sweep behind a closed
    /// popup): while the owner is hidden, frames only add their time to the clock, as the same
    /// sums stepping would make, and the animation is drawn at that time when the owner shows
    /// again, exactly where drawing every frame would have left it; until then the hidden
    /// node keeps the values it had. One with callbacks or nested tweens keeps stepping.
    std::shared_ptr<Self> setWaitWhileHidden(bool wait = true) {
        setWaitWhileHiddenValue(wait);
        return self();
    }
    std::shared_ptr<Self> pause() {
        setPaused(true);
        return self();
    }
    std::shared_ptr<Self> play() {
        setPaused(false);
        return self();
    }

protected:
    std::shared_ptr<Self> self() { return std::static_pointer_cast<Self>(selfPtr()); }
};

/// One value moving from where it is to a target over a duration with an easing.
class Tween : public AnimationOptions<Tween> {
    friend class Animation;

public:
    float loopDuration() const override { return duration_; }
    float duration() const { return duration_; }
    Ease ease() const { return ease_; }

    std::shared_ptr<Tween> setEase(Ease ease) {
        ease_ = ease;
        return self();
    }
    /// The target is an offset added to the start value.
    std::shared_ptr<Tween> setRelative(bool relative = true);

protected:
    explicit Tween(float duration);
    void render(double dirTime) final;
    /// What render does, in line where the frames are stepped (and used only there).
    inline void draw(double dirTime);
    /// Reads the start value and fixes the end value (once, on the first frame).
    virtual void captureStart() = 0;
    /// Writes start + (end - start) * k, exact at k 0 and 1.
    virtual void apply(float k) = 0;

    float duration_ = 0;
    Ease ease_ = Ease::OutQuad;
    bool relative_ = false;
    bool captured_ = false;
};

/// A node property moved by the sequence it is placed in, without a tween object of its own:
/// no handle, delay, loops or callbacks, and no entry in the manager. It moves exactly as the
/// node tween of the same name would in the same place (start read when it begins, the same
/// easing and end values), so a sequence of parts is one object stepping a flat list. Damage
/// numbers and endless button pulses run all the time: these save a tree of tweens each.
class TweenPart {
public:
    static TweenPart move(TweenTarget node, Vec3 to, float duration);
    static TweenPart moveX(TweenTarget node, float to, float duration);
    static TweenPart moveY(TweenTarget node, float to, float duration);
    static TweenPart moveZ(TweenTarget node, float to, float duration);
    static TweenPart rotate(TweenTarget node, Vec3 to, float duration,
                            RotateMode mode = RotateMode::Shortest);
    static TweenPart scale(TweenTarget node, Vec3 to, float duration);
    static TweenPart scale(TweenTarget node, float uniform, float duration);
    static TweenPart color(TweenTarget node, Color to, float duration);
    static TweenPart textColor(TweenTarget node, Color to, float duration);
    /// Opacity of the node's colour, and of its text colour when it shows a text.
    static TweenPart fade(TweenTarget node, float alpha, float duration);
    static TweenPart size(TweenTarget node, Vec2 to, float duration);
    static TweenPart fill(TweenTarget node, float to, float duration);

    TweenPart& setEase(Ease ease) {
        ease_ = ease;
        return *this;
    }
    /// The target is an offset added to the start value.
    TweenPart& setRelative(bool relative = true) {
        relative_ = relative;
        return *this;
    }
    float duration() const { return duration_; }
    /// Made for a node that exists (a missing or destroyed one gives a part no sequence takes).
    bool valid() const { return node_ != nullptr; }

private:
    friend class Sequence;
    enum class Property : unsigned char {
        Position,
        PositionX,
        PositionY,
        PositionZ,
        Rotation,
        Scale,
        Color,
        TextColor,
        Fade,
        Size,
        Fill,
    };
    TweenPart(const TweenTarget& node, Property property, std::initializer_list<float> to,
              float duration);
    /// Nothing to draw at `local` seconds after the part's start: not begun, or drawn there.
    bool unchanged(double local) const {
        if (local < 0 && !rendered_) return true;
        return rendered_ && std::min(std::max(local, 0.0), span()) == pos_;
    }
    /// Draws the part at `local` seconds after its start, clamped to its length.
    void seek(double local);
    void seekIfChanged(double local) {
        if (!unchanged(local)) seek(local);
    }
    double span() const { return duration_; }
    bool nodeGone() const;
    void read(float (&v)[4]) const;
    void write(const float (&v)[4]);

    std::weak_ptr<Node> weak_;
    Node* node_ = nullptr;  ///< used only while weak_ has not expired, as a tween does
    Property property_ = Property::Position;
    Ease ease_ = Ease::OutQuad;
    bool relative_ = false;
    bool shortest_ = false;  ///< rotation: each angle the short way round
    bool captured_ = false;
    bool rendered_ = false;
    float duration_ = 0;
    double pos_ = 0;
    float to_[4] = {};
    float start_[4] = {};
    float end_[4] = {};
    float landing_[4] = {};
};

/// A timeline of tweens, nested sequences, parts, intervals and callbacks.
class Sequence : public AnimationOptions<Sequence> {
    friend class Animation;

public:
    float loopDuration() const override { return static_cast<float>(duration_); }

    /// Adds after everything so far.
    SequencePtr append(const AnimationPtr& item);
    /// Adds at the start time of the last appended item, running alongside it.
    SequencePtr join(const AnimationPtr& item);
    /// Adds at a time; the sequence grows if the item ends later.
    SequencePtr insert(float at, const AnimationPtr& item);
    /// Adds at the start, pushing everything else later.
    SequencePtr prepend(const AnimationPtr& item);
    /// The same for a part: after everything so far, beside the last appended item, at a time.
    SequencePtr append(TweenPart part);
    SequencePtr join(TweenPart part);
    SequencePtr insert(float at, TweenPart part);
    SequencePtr appendInterval(float seconds);
    SequencePtr prependInterval(float seconds);
    SequencePtr appendCallback(std::function<void()> fn);
    SequencePtr insertCallback(float at, std::function<void()> fn);
    /// Runs at the start time of the last appended item.
    SequencePtr joinCallback(std::function<void()> fn);

    size_t itemCount() const { return entries_.size(); }

protected:
    Sequence() { kind_ = Kind::Sequence; }
    void render(double dirTime) final;
    void teleport(double dirTime) final;
    void release() override;

private:
    friend class TweenManager;
    struct Entry {
        double at;
        AnimationPtr item;         ///< or
        std::function<void()> fn;  ///< a callback, or
        int part = -1;             ///< an index into parts_
        bool isCallback() const { return !item && part < 0; }
    };
    bool canChange(const char* what) const;
    void setDuration(double d) {
        duration_ = d;
        span_ = static_cast<float>(d);  // the float loopDuration() reports
    }
    bool adopt(const AnimationPtr& item, const char* what);
    void place(double at, AnimationPtr item, std::function<void()> fn, bool first = false,
               int part = -1);
    bool adoptPart(const TweenPart& part, const char* what);
    void placePart(double at, TweenPart part);
    /// Brings a tween, sequence or part to `local` seconds after its start; false when a
    /// callback on the way killed the tree.
    bool seekEntry(Entry& e, double local);
    /// Nothing can change at any later time of a forward sweep that reached `to`.
    bool settledAt(const Entry& e, double to) const;
    void sweep(double to, bool fire);

    std::vector<Entry> entries_;
    std::vector<TweenPart> parts_;
    /// The entries that are callbacks, in time order: a sweep looks at these alone for
    /// callbacks to run (without any, it only seeks).
    std::vector<size_t> callbackEntries_;
    /// Entries before this one are passed for good while time moves forward (callbacks run
    /// or passed, items and parts drawn at their end): a forward sweep starts after them.
    size_t settled_ = 0;
    double duration_ = 0;
    double lastAppendAt_ = 0;
    double prev_ = -1;  ///< last drawn time; below 0 so that callbacks at 0 fire
};

/// Owns the running animations and steps them once per frame, in the order they were made.
class TweenManager : public FrameSystem {
public:
    TweenManager();
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    void step(float dt) override;

    // Node tweens (the node is the owner) ---------------------------------------------------
    /// Local position.
    TweenPtr move(TweenTarget node, Vec3 to, float duration);
    TweenPtr moveX(TweenTarget node, float to, float duration);
    TweenPtr moveY(TweenTarget node, float to, float duration);
    TweenPtr moveZ(TweenTarget node, float to, float duration);
    /// Euler degrees.
    TweenPtr rotate(TweenTarget node, Vec3 to, float duration,
                    RotateMode mode = RotateMode::Shortest);
    TweenPtr scale(TweenTarget node, Vec3 to, float duration);
    TweenPtr scale(TweenTarget node, float uniform, float duration);
    TweenPtr color(TweenTarget node, Color to, float duration);
    TweenPtr textColor(TweenTarget node, Color to, float duration);
    /// Opacity of the node's colour, and of its text colour when it shows a text.
    TweenPtr fade(TweenTarget node, float alpha, float duration);
    /// Interface rect size.
    TweenPtr size(TweenTarget node, Vec2 to, float duration);
    /// Horizontal fill fraction.
    TweenPtr fill(TweenTarget node, float to, float duration);

    // Generic tweens (no owner unless setOwner is called) -----------------------------------
    TweenPtr to(std::function<float()> get, std::function<void(float)> set, float to,
                float duration);
    TweenPtr to(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration);
    TweenPtr to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration);
    TweenPtr to(std::function<Color()> get, std::function<void(Color)> set, Color to,
                float duration);

    SequencePtr sequence();

    // Control ---------------------------------------------------------------------------------
    /// Kills every running animation with this id; returns how many.
    int kill(std::string_view id, bool complete = false);
    /// Kills every running animation owned by (or tweening) this node; returns how many.
    int killOf(TweenTarget node, bool complete = false);
    void killAll(bool complete = false);
    /// Animations the manager still steps (nested ones are counted by their sequence).
    size_t activeCount() const;
    bool isTweening(TweenTarget node) const;

private:
    TweenPtr nodeTweenFailed(const char* what);
    void add(AnimationPtr a);
    void compact();
    /// compact() when an animation may have stopped or been nested since the last one.
    void compactIfChanged();

    std::vector<AnimationPtr> active_;
    std::vector<AnimationPtr> pending_;
    bool stepping_ = false;
    unsigned long seenChanges_ = ~0ul;  ///< Animation::changes_ at the last compact
};

}  // namespace ma
