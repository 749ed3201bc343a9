/*
 * Runs time-based animation: it maps elapsed seconds through easing curves to values and writes
 * them to nodes or through setter functions. TweenManager::step gives frame time to its top-level
 * animations; advance uses up the delay, seekTotal splits time into loops, and renderLoop turns it
 * into a Tween draw or a Sequence sweep. A Sequence seeks its children by their local time, so
 * children have no clock of their own. User callbacks can run in the middle of a step, so the code
 * checks dead() after them and queues new animations in pending_. Sequences must be filled before
 * their first step.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/node.h"

namespace ma {

// Easing --------------------------------------------------------------------------------------

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas of the same steepness, each shifted so that it meets its neighbour at 1. At t =
// 2/2.75 the second arch gives 7.5625 * (0.5/2.75)^2 + 0.75 = 0.25 + 0.75 = 1, which is also where
// the third arch begins. The added constants are the low points of the arches.
float outBounce(float t) {
    constexpr float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

}  // namespace

// Returns exactly 0 at or before the start and exactly 1 at or after the end, whatever the curve.
// The callers compare the result with 0 and 1 to write the stored end values, so these early
// returns must stay: InExpo alone would give about 0.001 at t = 0.
float easeValue(Ease ease, float t) {
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    constexpr float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        // Both halves meet at 0.5: at t = 0.5 the first gives 2 * 0.25 and the second gives -1 + 3
        // * 0.5. The other in-out curves join at the same point.
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = 2 * t - 2;
            return 0.5f * u * u * u + 1;
        }
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart: {
            float u = t - 1;
            return 1 - u * u * u * u;
        }
        case Ease::InOutQuart: {
            if (t < 0.5f) return 8 * t * t * t * t;
            float u = t - 1;
            return 1 - 8 * u * u * u * u;
        }
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InExpo:
            return std::pow(2.f, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2.f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.f, 20 * t - 10) / 2
                            : (2 - std::pow(2.f, -20 * t + 10)) / 2;
        // The back curves leave the range 0 to 1 on purpose. InBack at t = 0.5 gives about 0.338 -
        // 0.425 = -0.088, and OutBack gives 1.088 there, so whatever is written from them can pass
        // beyond its start or end value.
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::InOutBack: {
            if (t < 0.5f) {
                float u = 2 * t;
                return u * u * ((c2 + 1) * u - c2) / 2;
            }
            float u = 2 * t - 2;
            return (u * u * ((c2 + 1) * u + c2) + 2) / 2;
        }
        // An exponential envelope times a sine. With c4 one swing takes 0.3 of the tween's
        // duration; the in-out form runs its time at double speed with c5, which makes a swing
        // 0.225.
        case Ease::InElastic:
            return -std::pow(2.f, 10 * t - 10) * std::sin((10 * t - 10.75f) * c4);
        case Ease::OutElastic:
            return std::pow(2.f, -10 * t) * std::sin((10 * t - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5f
                       ? -(std::pow(2.f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                       : std::pow(2.f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5) / 2 + 1;
        case Ease::InBounce:
            return 1 - outBounce(1 - t);
        case Ease::OutBounce:
            return outBounce(t);
        // The first half is the mirrored bounce squeezed into 0 to 0.5, the second half the plain
        // bounce in 0.5 to 1. At t = 0.25 it is (1 - outBounce(0.5)) / 2 = (1 - 0.765625) / 2,
        // about 0.117.
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    return t;
}

// Targets -------------------------------------------------------------------------------------

TweenTarget::TweenTarget(Node* n) {
    // A null node leaves the weak pointer empty, which the functions taking a target later report
    // as a missing node.
    if (n) node = n->weak_from_this();
}

TweenTarget::TweenTarget(Node& n) : node(n.weak_from_this()) {}

namespace {

// A node can be marked destroyed while something still holds a shared pointer to it, so an
// unexpired weak pointer is not enough.
bool nodeGone(const std::weak_ptr<Node>& w) {
    auto n = w.lock();
    return !n || n->destroyed();
}

/// The same test on a node whose plain pointer is kept beside its weak one.
bool nodeGone(const std::weak_ptr<Node>& w, const Node* n) {
    // The expiry test has to come first: the plain pointer may be dereferenced only while the weak
    // one still has an owner. It saves taking a shared reference on each draw.
    return w.expired() || n->destroyed();
}

/// A time or duration from a caller: negative or not a number is a mistake, read as 0.
float checkedSeconds(float s, const char* what) {
    // NaN and infinity fail isfinite, so they become 0 as well. An infinite duration would
    // otherwise reach the loop arithmetic and the entry times of a sequence.
    if (std::isfinite(s) && s >= 0) return s;
    log::warning(std::string("Tween ") + what +
                 " must be a finite number of seconds of at least 0; got " + std::to_string(s) +
                 ", using 0.");
    return 0;
}

}  // namespace

// Animation -----------------------------------------------------------------------------------

Animation::~Animation() = default;

// An item of a sequence is active only while its whole chain of parents is, so killing or
// completing the outer sequence ends its items without touching their own flags.
bool Animation::isActive() const {
    if (killed_ || complete_) return false;
    return !parent_ || parent_->isActive();
}

// Inside a sequence the item's own playing_ flag is ignored; the outermost sequence decides.
bool Animation::isPlaying() const {
    if (!isActive()) return false;
    if (parent_) return parent_->isPlaying();
    return playing_;
}

// Includes the delay and all loops. An endless animation reports -1, so callers must test for that
// before using the result as a time.
float Animation::totalDuration() const {
    if (loops_ < 0) return -1;
    return delay_ + static_cast<float>(fullSpan());
}

// While it runs, loop_ is the index of the current loop and so equals the number already finished.
// It is not moved past the last loop, so a completed animation has to report loops_ instead.
int Animation::completedLoops() const {
    if (complete_) return loops_;
    return loop_;
}

// Matches on the owner or on the target. A node that is gone locks to null, and null was already
// turned away, so a dead animation cannot match by accident.
bool Animation::concerns(const Node* node) const {
    if (!node) return false;
    return (hasOwner_ && owner_.lock().get() == node) ||
           (hasTarget_ && target_.lock().get() == node);
}

// Delay and loop count decide how much room an item takes in its sequence, and place() reads them
// once when the item is added. Changing them later would leave the entry times and the sequence's
// duration out of step, hence the lock. Returns true, after logging, when the change must be
// skipped.
bool Animation::layoutLocked(const char* what) const {
    if (!started_ && !parent_) return false;
    log::warning(std::string("Cannot change the ") + what +
                 " of a tween that is running or inside a sequence; ignored.");
    return true;
}

void Animation::setDelayValue(float seconds) {
    if (layoutLocked("delay")) return;
    delay_ = checkedSeconds(seconds, "delay");
}

void Animation::setLoopsValue(int count, LoopType type) {
    if (layoutLocked("loops")) return;
    if (count < -1) {
        log::warning("Tween loop count " + std::to_string(count) +
                     " is not valid (use -1 for endless); playing once.");
        count = 1;
    }
    // A count of 0 is quietly read as 1; -1 stays as the mark for endless, and anything lower has
    // been turned into 1 above.
    loops_ = count == 0 ? 1 : count;
    loopType_ = type;
}

void Animation::setPaused(bool paused) {
    if (parent_) {
        log::warning(
            "A tween inside a sequence plays with its sequence; pause or play the sequence "
            "instead.");
        return;
    }
    playing_ = !paused;
}

// Tells whether the root animation was killed, usually by a callback that just ran. When no kill
// has happened since the root's step began, the two counters are equal and the walk up the parents
// is skipped. After anything that can run user code, callers must test this and return at once
// when it is true.
bool Animation::dead() const {
    if (kills_ == killsAtRootStart_) return false;
    const Animation* a = this;
    while (a->parent_) a = a->parent_;
    return a->killed_;
}

void Animation::fireComplete() {
    if (!onComplete_) return;
    auto fn = onComplete_;  // the callback may replace itself or release this animation
    fn();
}

// Called when the manager lets go of an animation. Callbacks often capture a shared pointer to the
// animation or to its users; dropping them here breaks such cycles even if someone still keeps the
// handle.
void Animation::release() {
    released_ = true;
    onComplete_ = nullptr;
    onUpdate_ = nullptr;
}

// Moves to a time measured over all loops, without the delay, passing each loop end on the way so
// that callbacks inside a sequence are not jumped over. With a span of 1 and three loops, going
// from 0.5 to 2.5 draws loop 0 at 1, loop 1 at 1, then loop 2 at 0.5.
void Animation::seekTotal(double total) {
    const double span = loopSpan();
    if (span <= 0) {
        // Zero length: every loop is the same instant at the end.
        render(0);
        pos_ = 0;
        rendered_ = true;
        if (!dead() && onUpdate_) onUpdate_();
        return;
    }
    // Keeps the time inside the animation, so a seek beyond either end lands on that end.
    total = std::clamp(total, 0.0, fullSpan());
    if (loops_ == 1) {
        // One loop (most tweens, and every item of a sequence): no loop end to pass in either
        // direction, and the loop counter stays at 0.
        renderLoop(0, total);
    } else if (total >= pos_ || !rendered_) {
        // A huge step over tiny endless loops: play at most this many loop ends in full and
        // skip the rest (an even number, so a yoyo keeps its direction).
        constexpr int kMaxLoopsPerSeek = 1000;
        // (The product first: it is below the loop count only when the quotient is too, and
        // it spares a division on every frame of an endless animation.)
        if (loops_ < 0 && total > (loop_ + 1.0 + kMaxLoopsPerSeek) * span) {
            double ahead = std::floor(total / span) - loop_;
            if (ahead > kMaxLoopsPerSeek) {
                // Only the excess over the limit is skipped. With a skip of 7 the counter moves by
                // 6, so loop_ % 2, and with it the yoyo direction, is unchanged.
                int skip = static_cast<int>(ahead) - kMaxLoopsPerSeek;
                loop_ += skip - (skip % 2);
            }
        }
        // The comparison is strict: at a total of exactly 1 with a span of 1 the animation stays
        // at the end of loop 0 instead of showing the start of loop 1. The end of the loop is
        // drawn before the counter moves on.
        while (!lastLoop(loop_) && total > (loop_ + 1) * span) {
            renderLoop(loop_, span);
            if (dead()) return;
            ++loop_;
            // A restart loop jumps from its end back to its start, and a sequence must rewind its
            // items for that without running callbacks. A yoyo needs no jump, because the next
            // loop starts where this one ended.
            if (loopType_ == LoopType::Restart) teleport(0);
            if (dead()) return;
        }
        // The upper limit guards the last loop and rounding: a draw must not go past the span.
        renderLoop(loop_, std::min(total - loop_ * span, span));
    } else {
        // The mirror of the forward pass: each loop is taken back to its start before the counter
        // drops, and a restart loop then jumps to the end of the loop before it.
        while (loop_ > 0 && total < loop_ * span) {
            renderLoop(loop_, 0);
            if (dead()) return;
            --loop_;
            if (loopType_ == LoopType::Restart) teleport(span);
            if (dead()) return;
        }
        renderLoop(loop_, std::max(0.0, total - loop_ * span));
    }
    if (dead()) return;
    // Recorded only after the draw survived its callbacks. seekLocal and advance compare against
    // this position to find out whether anything moved and whether the end was reached.
    pos_ = total;
    rendered_ = true;
    if (onUpdate_) onUpdate_();
}

// Entry point for a parent sequence; the time counts from where the item was placed, with its
// delay included. With a delay of 0.5 and a span of 1, local time 2 becomes 1.5 and is then
// limited to 1.
void Animation::seekLocal(double local) {
    double t = local - delay_;
    if (t < 0) {
        if (!rendered_) return;  // not reached yet: leave the property alone
        t = 0;
    }
    const double full = fullSpan();
    t = std::min(t, full);
    if (rendered_ && t == pos_) return;  // unchanged: do not overwrite later writers
    // Completion is announced when the end is reached from below, not on each later seek that
    // stays there. After a rewind the position is short of the end again, so the next pass
    // announces it again.
    bool wasShort = !rendered_ || pos_ < full;
    seekTotal(t);
    if (dead()) return;
    if (t >= full && wasShort) fireComplete();
}

// Moves a top-level animation on by one frame. Items of a sequence do not come through here; their
// sequence seeks them.
void Animation::advance(double dt) {
    if (!started_) {
        started_ = true;
        delayLeft_ = delay_;
    }
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        // Time left over after the delay is played in the same frame. With 0.1 s of delay left and
        // a frame of 0.25 s, delayLeft_ becomes -0.15 and the animation starts 0.15 s in, so
        // timing doesn't depend on the frame rate.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    // Tested here and not when the loops are set, because a sequence can still grow until its
    // first step.
    if (loops_ < 0 && loopSpan() <= 0) {
        log::warning(
            "An endless tween or sequence of zero length would never end; playing it once.");
        loops_ = 1;
    }
    const double full = fullSpan();
    double target = pos_ + dt;
    if (loops_ >= 0) target = std::min(target, full);
    seekTotal(target);
    if (dead()) return;
    // A zero-length animation has no position to compare, so it completes on its first advance
    // after the delay.
    if (loops_ >= 0 && (loopSpan() <= 0 || pos_ >= full)) {
        complete_ = true;
        // Tells the managers that their lists hold something to remove. complete_ is set before
        // the callback runs, so inside it the animation already counts as ended.
        ++changes_;
        fireComplete();
    }
}

// Drawing may be put off only if nobody could notice: the animation is endless, has no callbacks,
// and has already passed its delay. A finite one is excluded because it has to complete on time.
bool Animation::canWait() const {
    if (!waitWhileHidden_ || !hasOwner_ || parent_ || !started_ || delayLeft_ > 0 || loops_ >= 0 ||
        span_ <= 0 || onUpdate_ || onComplete_)
        return false;
    if (kind_ == Kind::Tween) return true;
    if (kind_ != Kind::Sequence) return false;
    const auto& seq = static_cast<const Sequence&>(*this);
    // Callbacks in a sequence must run on time, and nested items may carry callbacks of their own,
    // so only sequences made purely of parts can wait.
    if (!seq.callbackEntries_.empty()) return false;
    for (const auto& e : seq.entries_)
        if (e.part < 0) return false;
    return true;
}

void Animation::drawWaited() {
    waiting_ = false;
    // Where the frames in between would have left it: an endless animation's state at a time
    // is the same whether it got there in one seek or in many.
    seekTotal(waitPos_);
}

// Ends a top-level animation. With complete set it first jumps to its final state, running the
// callbacks on the way, and then announces completion. If its owner is gone it ends without
// either. Killing one that already ended does nothing.
void Animation::kill(bool complete) {
    if (!isActive() || completing_) return;
    if (complete) catchUp();  // its current loop is the one the waited time has reached
    waiting_ = false;
    if (parent_) {
        log::warning(
            "A tween inside a sequence cannot be killed on its own; kill the sequence instead.");
        return;
    }
    if (complete && !ownerLost()) {
        // Guards against re-entry: a callback run by the jump to the end may kill this same
        // animation, and the test at the top then returns at once.
        completing_ = true;
        started_ = true;
        delayLeft_ = 0;
        // Gives the endless animation a finite span to seek to. In loop index 4 the count becomes
        // 5, so it stops at the end of the loop it is in.
        if (loops_ < 0) loops_ = loop_ + 1;  // an endless one ends with its current loop
        seekTotal(fullSpan());
        completing_ = false;
        if (!killed_) {
            complete_ = true;
            fireComplete();
        }
    }
    killed_ = true;
    // Both counters matter: changes_ makes the managers clean their lists, and kills_ makes dead()
    // look at the root instead of taking its short way out.
    ++changes_;
    ++kills_;
}

// Tween ---------------------------------------------------------------------------------------

Tween::Tween(float duration) : duration_(checkedSeconds(duration, "duration")) {
    span_ = duration_;
    kind_ = Kind::Tween;
}

std::shared_ptr<Tween> Tween::setRelative(bool relative) {
    // The end value is worked out from the start value on the first draw, so a later switch would
    // have no effect.
    if (captured_) {
        log::warning("Cannot make a tween relative after it has started; ignored.");
        return self();
    }
    relative_ = relative;
    return self();
}

[[gnu::always_inline]] inline void Tween::draw(double dirTime) {
    if (hasTarget_ && nodeGone(target_, targetNode_)) return;
    // The start value is read on the first draw, not on creation. A tween that waits for its
    // delay, or for earlier items of a sequence, therefore starts from what the property holds at
    // that moment.
    if (!captured_) {
        captureStart();
        captured_ = true;
    }
    // With a duration of 0 the ratio is 1, so the value jumps straight to its end instead of
    // dividing by zero.
    float ratio = duration_ > 0 ? static_cast<float>(dirTime / duration_) : 1.f;
    apply(easeValue(ease_, ratio));
}

void Tween::render(double dirTime) {
    draw(dirTime);
}

namespace {

// The colour operators do not clamp their channels, so an easing that overshoots can produce
// values below 0 or above the end colour.
Color operator+(Color a, Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
Color operator-(Color a, Color b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
Color operator*(Color a, float k) {
    return {a.r * k, a.g * k, a.b * k, a.a * k};
}

// Brings an angle into the range above -180 up to and including 180. 270 becomes -90, -190 becomes
// 170, and both 180 and -180 give 180.
float wrapDegrees(float d) {
    d = std::fmod(d, 360.f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

/// A tween of one value of type T, read and written through a node or through functions.
template <class T>
class ValueTween final : public Tween {
public:
    using NodeGet = T (*)(Node&);
    using NodeSet = void (*)(Node&, const T&);

    // The node is both target and owner, so the animation ends once the node is gone. The plain
    // pointer is kept for speed and may be used only after checking the weak one. The move comes
    // last because it empties the parameter.
    ValueTween(std::weak_ptr<Node> node, NodeGet get, NodeSet set, T to, float duration)
        : Tween(duration), nodeGet_(get), nodeSet_(set), to_(to) {
        target_ = node;
        targetNode_ = node.lock().get();
        hasTarget_ = true;
        owner_ = std::move(node);
        ownerNode_ = targetNode_;
        hasOwner_ = true;
    }
    ValueTween(std::function<T()> get, std::function<void(T)> set, T to, float duration)
        : Tween(duration), get_(std::move(get)), set_(std::move(set)), to_(to) {}

    bool shortestAngles = false;

protected:
    void captureStart() override {
        start_ = read();
        end_ = relative_ ? start_ + to_ : to_;
        landing_ = end_;
        if constexpr (std::is_same_v<T, Vec3>) {
            // The path and the resting value differ here. From 350 to 10 degrees the difference of
            // -340 wraps to 20, so end_ is 370 and the node turns forward by 20 degrees; landing_
            // still holds 10, and that is what is written at the end.
            if (shortestAngles && !relative_) {
                end_ = {start_.x + wrapDegrees(to_.x - start_.x),
                        start_.y + wrapDegrees(to_.y - start_.y),
                        start_.z + wrapDegrees(to_.z - start_.z)};
            }
        }
    }
    void apply(float k) override {
        // The ends are written from stored values and not interpolated, so no rounding error
        // remains in the property. Factors outside 0 to 1 extrapolate along the same line.
        if (k == 1)
            write(landing_);
        else if (k == 0)
            write(start_);
        else
            write(start_ + (end_ - start_) * k);
    }
    // The getter and setter may hold references to other objects, so they are dropped too.
    // Afterwards reads give a default value and writes do nothing.
    void release() override {
        Tween::release();
        get_ = nullptr;
        set_ = nullptr;
    }

private:
    T read() {
        if (nodeGet_) return target_.expired() ? T{} : nodeGet_(*targetNode_);
        return get_ ? get_() : T{};
    }
    void write(const T& v) {
        // The presence of a node setter decides between the two forms; a node tween whose node is
        // gone must not fall through to the function form.
        if (nodeSet_) {
            if (!target_.expired()) nodeSet_(*targetNode_, v);
        } else if (set_) {
            set_(v);
        }
    }

    NodeGet nodeGet_ = nullptr;
    NodeSet nodeSet_ = nullptr;
    std::function<T()> get_;
    std::function<void(T)> set_;
    T to_{};
    T start_{};
    T end_{};
    T landing_{};
};

}  // namespace

// Parts ---------------------------------------------------------------------------------------

TweenPart::TweenPart(const TweenTarget& node, Property property, std::initializer_list<float> to,
                     float duration)
    : weak_(node.node), property_(property), duration_(checkedSeconds(duration, "duration")) {
    auto n = weak_.lock();
    if (!n || n->destroyed()) {
        log::error("Cannot tween a missing or destroyed node; the part is ignored.");
        // An empty weak pointer and a null node_ mark the part as unusable; adoptPart later
        // refuses it. to_ is left unfilled in that case.
        weak_.reset();
        return;
    }
    node_ = n.get();
    // At most four values fit, and each property uses the slots in the order that read() and
    // write() expect.
    std::copy(to.begin(), to.end(), to_);
}

TweenPart TweenPart::move(TweenTarget node, Vec3 to, float duration) {
    return {node, Property::Position, {to.x, to.y, to.z}, duration};
}
// Each axis is a property of its own, so one part can move x while another moves y on the same
// node without overwriting it.
TweenPart TweenPart::moveX(TweenTarget node, float to, float duration) {
    return {node, Property::PositionX, {to}, duration};
}
TweenPart TweenPart::moveY(TweenTarget node, float to, float duration) {
    return {node, Property::PositionY, {to}, duration};
}
TweenPart TweenPart::moveZ(TweenTarget node, float to, float duration) {
    return {node, Property::PositionZ, {to}, duration};
}
TweenPart TweenPart::rotate(TweenTarget node, Vec3 to, float duration, RotateMode mode) {
    TweenPart p{node, Property::Rotation, {to.x, to.y, to.z}, duration};
    p.shortest_ = mode == RotateMode::Shortest;
    return p;
}
TweenPart TweenPart::scale(TweenTarget node, Vec3 to, float duration) {
    return {node, Property::Scale, {to.x, to.y, to.z}, duration};
}
TweenPart TweenPart::scale(TweenTarget node, float uniform, float duration) {
    return scale(std::move(node), Vec3{uniform, uniform, uniform}, duration);
}
TweenPart TweenPart::color(TweenTarget node, Color to, float duration) {
    return {node, Property::Color, {to.r, to.g, to.b, to.a}, duration};
}
TweenPart TweenPart::textColor(TweenTarget node, Color to, float duration) {
    return {node, Property::TextColor, {to.r, to.g, to.b, to.a}, duration};
}
TweenPart TweenPart::fade(TweenTarget node, float alpha, float duration) {
    // As the fade tween: x is the colour's opacity, y the text colour's.
    return {node, Property::Fade, {alpha, alpha}, duration};
}
TweenPart TweenPart::size(TweenTarget node, Vec2 to, float duration) {
    return {node, Property::Size, {to.x, to.y}, duration};
}
TweenPart TweenPart::fill(TweenTarget node, float to, float duration) {
    return {node, Property::Fill, {to}, duration};
}

bool TweenPart::nodeGone() const {
    return !node_ || ::ma::nodeGone(weak_, node_);
}

// Fills only the slots its property uses and leaves the others as they were; write() uses the same
// slots, so the rest has no effect. The node is not checked here, so nodeGone() must have been
// tested first.
void TweenPart::read(float (&v)[4]) const {
    const Node& n = *node_;
    switch (property_) {
        case Property::Position:
            v[0] = n.position.x, v[1] = n.position.y, v[2] = n.position.z;
            break;
        case Property::PositionX:
            v[0] = n.position.x;
            break;
        case Property::PositionY:
            v[0] = n.position.y;
            break;
        case Property::PositionZ:
            v[0] = n.position.z;
            break;
        case Property::Rotation:
            v[0] = n.rotation.x, v[1] = n.rotation.y, v[2] = n.rotation.z;
            break;
        case Property::Scale:
            v[0] = n.scale.x, v[1] = n.scale.y, v[2] = n.scale.z;
            break;
        case Property::Color:
            v[0] = n.color.r, v[1] = n.color.g, v[2] = n.color.b, v[3] = n.color.a;
            break;
        case Property::TextColor:
            v[0] = n.textColor.r, v[1] = n.textColor.g, v[2] = n.textColor.b, v[3] = n.textColor.a;
            break;
        case Property::Fade:
            v[0] = n.color.a, v[1] = n.textColor.a;
            break;
        case Property::Size:
            v[0] = n.size.x, v[1] = n.size.y;
            break;
        case Property::Fill:
            v[0] = n.fill;
            break;
    }
}

void TweenPart::write(const float (&v)[4]) {
    Node& n = *node_;
    switch (property_) {
        case Property::Position:
            n.position = {v[0], v[1], v[2]};
            break;
        case Property::PositionX:
            n.position.x = v[0];
            break;
        case Property::PositionY:
            n.position.y = v[0];
            break;
        case Property::PositionZ:
            n.position.z = v[0];
            break;
        case Property::Rotation:
            n.rotation = {v[0], v[1], v[2]};
            break;
        case Property::Scale:
            n.scale = {v[0], v[1], v[2]};
            break;
        case Property::Color:
            n.color = {v[0], v[1], v[2], v[3]};
            break;
        case Property::TextColor:
            n.textColor = {v[0], v[1], v[2], v[3]};
            break;
        case Property::Fade:
            n.color.a = v[0];
            // A node without text keeps its text opacity, although read() fetched it.
            if (n.hasText) n.textColor.a = v[1];
            break;
        case Property::Size:
            n.size = {v[0], v[1]};
            break;
        case Property::Fill:
            n.fill = v[0];
            break;
    }
}

void TweenPart::seek(double local) {
    // The steps of a one-loop node tween without delay, in the same order and arithmetic, so
    // that a part and a tween in the same place write the same values to the bit.
    double t = local;
    if (t < 0) {
        if (!rendered_) return;
        t = 0;
    }
    t = std::min(t, span());
    if (rendered_ && t == pos_) return;
    // Noted before the test for a missing node, so the sequence sees a part without its node reach
    // its end and can stop visiting it.
    pos_ = span() <= 0 ? 0 : t;
    rendered_ = true;
    if (nodeGone()) return;
    if (!captured_) {
        // Captured on the first seek that draws, for the same reason as in a tween: earlier
        // entries may have moved the property by then. landing_ is copied before the angles are
        // wrapped, so it keeps the requested value.
        read(start_);
        for (int i = 0; i < 4; ++i) end_[i] = relative_ ? start_[i] + to_[i] : to_[i];
        std::copy(std::begin(end_), std::end(end_), landing_);
        if (shortest_ && !relative_)
            for (int i = 0; i < 3; ++i) end_[i] = start_[i] + wrapDegrees(to_[i] - start_[i]);
        captured_ = true;
    }
    const float ratio = duration_ > 0 ? static_cast<float>(pos_ / duration_) : 1.f;
    const float k = easeValue(ease_, ratio);
    if (k == 1) {
        write(landing_);
    } else if (k == 0) {
        write(start_);
    } else {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = start_[i] + (end_[i] - start_[i]) * k;
        write(v);
    }
}

// Sequence ------------------------------------------------------------------------------------

namespace {
/// Above 0 while a restart loop rewinds: nested sequences rewind without their callbacks.
int g_silent = 0;
}  // namespace

bool Sequence::canChange(const char* what) const {
    // A sequence can be built only before its first step and while nothing contains it: its parent
    // has already used its length to place it.
    if (!started_ && !parent_ && isActive()) return true;
    log::error(std::string("Cannot ") + what +
               ": the sequence has already started, ended or sits inside another sequence.");
    return false;
}

// Takes an item over, or logs why not and leaves it as it was. Callers must stop on false, since a
// refused item may belong to another sequence or be running alone.
bool Sequence::adopt(const AnimationPtr& item, const char* what) {
    if (!canChange(what)) return false;
    std::string fail;
    if (!item)
        fail = "the tween is missing";
    else if (item->parent_)
        fail = "the tween is already in a sequence";
    else if (!item->isActive())
        fail = "the tween was killed or has completed";
    else if (item->started_)
        fail = "the tween is already running on its own";
    else
        for (const Animation* a = this; a; a = a->parent_)
            if (a == item.get()) fail = "a sequence cannot contain itself";
    if (!fail.empty()) {
        log::error(std::string("Cannot ") + what + ": " + fail + ".");
        return false;
    }
    // A sequence needs a finite length from each item to know where the next one starts.
    if (item->loops_ < 0) {
        log::warning("An endless tween inside a sequence would never let it end; it plays once.");
        item->loops_ = 1;
    }
    // From here on the sequence drives the item. The manager may still have it in its list; the
    // parent pointer makes step() skip it, and the raised counter gets it removed.
    item->parent_ = this;
    ++changes_;
    return true;
}

// Adds one entry, which is an item, a part or a callback, and keeps entries_ sorted by start time,
// as sweep() relies on. An entry that ends past the current duration extends it: a callback at 5
// in a sequence of 3 seconds makes it 5 seconds long.
void Sequence::place(double at, AnimationPtr item, std::function<void()> fn, bool first, int part) {
    double end = at;
    if (item) end += item->delay_ + item->fullSpan();
    if (part >= 0) end += parts_[static_cast<size_t>(part)].span();
    // Most sequences have a handful of entries: one allocation instead of growing 1, 2, 4.
    if (entries_.empty()) entries_.reserve(4);
    Entry e{at, std::move(item), std::move(fn), part};
    if (first) {
        // Used for prepending, where the other entries have already been shifted. The new one goes
        // ahead of even those that start at the same time.
        entries_.insert(entries_.begin(), std::move(e));
    } else {
        // upper_bound places an entry behind those with the same time, so entries of equal time
        // run in the order they were added, and the later one has the last word on a shared
        // property.
        auto it = std::upper_bound(entries_.begin(), entries_.end(), at,
                                   [](double t, const Entry& x) { return t < x.at; });
        entries_.insert(it, std::move(e));
    }
    // An insertion shifts the positions behind it, so the callback indices are rebuilt from
    // scratch. Part indices stay valid, because parts_ is only appended to.
    callbackEntries_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isCallback()) callbackEntries_.push_back(i);
    setDuration(std::max(duration_, end));
}

SequencePtr Sequence::append(const AnimationPtr& item) {
    if (!adopt(item, "append to a sequence")) return self();
    // Remembers where this item starts, so a following join() runs beside it. After appending 1 s
    // and then 0.5 s, a joined item starts at 1, not at 1.5.
    lastAppendAt_ = duration_;
    place(duration_, item, nullptr);
    return self();
}

SequencePtr Sequence::join(const AnimationPtr& item) {
    if (!adopt(item, "join a sequence")) return self();
    place(lastAppendAt_, item, nullptr);
    return self();
}

// Places the item at an absolute time and leaves the append mark alone, so a later join() still
// lines up with the last appended item.
SequencePtr Sequence::insert(float at, const AnimationPtr& item) {
    if (!adopt(item, "insert into a sequence")) return self();
    place(checkedSeconds(at, "insert time"), item, nullptr);
    return self();
}

SequencePtr Sequence::prepend(const AnimationPtr& item) {
    if (!adopt(item, "prepend to a sequence")) return self();
    // Existing entries must move before the new one is placed at 0. Prepending 0.5 s to a 2 s
    // sequence moves an entry from 1 to 1.5, the append mark by the same amount, and the duration
    // to 2.5.
    double shift = item->delay_ + item->fullSpan();
    for (auto& e : entries_) e.at += shift;
    setDuration(duration_ + shift);
    lastAppendAt_ += shift;
    place(0, item, nullptr, true);
    return self();
}

bool Sequence::adoptPart(const TweenPart& part, const char* what) {
    if (!canChange(what)) return false;
    if (!part.valid()) {
        log::error(std::string("Cannot ") + what + ": the part has no node to move.");
        return false;
    }
    return true;
}

// Parts live by value in their own array and the entry stores only the index, so a part needs no
// allocation of its own.
void Sequence::placePart(double at, TweenPart part) {
    if (parts_.empty()) parts_.reserve(4);
    parts_.push_back(std::move(part));
    place(at, nullptr, nullptr, false, static_cast<int>(parts_.size() - 1));
}

SequencePtr Sequence::append(TweenPart part) {
    if (!adoptPart(part, "append to a sequence")) return self();
    lastAppendAt_ = duration_;
    placePart(duration_, std::move(part));
    return self();
}

SequencePtr Sequence::join(TweenPart part) {
    if (!adoptPart(part, "join a sequence")) return self();
    placePart(lastAppendAt_, std::move(part));
    return self();
}

SequencePtr Sequence::insert(float at, TweenPart part) {
    if (!adoptPart(part, "insert into a sequence")) return self();
    placePart(checkedSeconds(at, "insert time"), std::move(part));
    return self();
}

SequencePtr Sequence::appendInterval(float seconds) {
    if (!canChange("append an interval")) return self();
    // The interval counts as the last appended piece, so a join() after it starts together with
    // the pause.
    lastAppendAt_ = duration_;
    setDuration(duration_ + checkedSeconds(seconds, "interval"));
    return self();
}

SequencePtr Sequence::prependInterval(float seconds) {
    if (!canChange("prepend an interval")) return self();
    double shift = checkedSeconds(seconds, "interval");
    for (auto& e : entries_) e.at += shift;
    setDuration(duration_ + shift);
    lastAppendAt_ += shift;
    return self();
}

// Leaves the append mark where it was: a join() after this starts with the last appended item, not
// with the callback.
SequencePtr Sequence::appendCallback(std::function<void()> fn) {
    return insertCallback(static_cast<float>(duration_), std::move(fn));
}

SequencePtr Sequence::joinCallback(std::function<void()> fn) {
    return insertCallback(static_cast<float>(lastAppendAt_), std::move(fn));
}

SequencePtr Sequence::insertCallback(float at, std::function<void()> fn) {
    if (!canChange("add a callback to a sequence")) return self();
    if (!fn) {
        log::error("Cannot add an empty callback to a sequence.");
        return self();
    }
    place(checkedSeconds(at, "callback time"), nullptr, std::move(fn));
    return self();
}

void Sequence::render(double dirTime) {
    sweep(dirTime, true);
}

void Sequence::teleport(double dirTime) {
    // A counter and not a flag, because a nested sequence may teleport within a teleport, and the
    // inner one must not switch callbacks back on for the outer.
    ++g_silent;
    sweep(dirTime, false);
    --g_silent;
}

// Returns false when the root was killed while the item was being sought; the sweep must then stop
// without touching anything more. Callback entries are passed over, since sweep() runs them
// itself.
bool Sequence::seekEntry(Entry& e, double local) {
    if (e.part >= 0) {
        // A part fires nothing, so nothing can die on its way.
        parts_[static_cast<size_t>(e.part)].seekIfChanged(local);
        return true;
    }
    if (!e.item || e.item->seekUnchanged(local)) return true;
    e.item->seekLocal(local);
    return !dead();
}

// Says whether a forward pass can skip the entry from now on. Settled entries are no longer
// written, so they do not overwrite later changes to the same property.
bool Sequence::settledAt(const Entry& e, double to) const {
    if (e.part >= 0) {
        const TweenPart& p = parts_[static_cast<size_t>(e.part)];
        return p.rendered_ && p.pos_ == p.span();
    }
    if (e.item) return e.item->rendered_ && e.item->pos_ == e.item->fullSpan();
    return e.at <= to;  // a callback: run, or passed before this sweep began
}

// Every frame of every running sequence comes through here: the compiler is asked to put the
// seeks, easings and writes it calls in line (a third of its cost was calls and returns).
[[gnu::flatten]] void Sequence::sweep(double to, bool fire) {
    // Moves all entries from the previous time to the new one. Going from 0.4 to 1.2 over a
    // callback at 1, the entries ahead of it are first brought to 1, the callback runs, and then
    // everything moves on to 1.2. The callback therefore sees the state of its own moment, however
    // long the frame was.
    fire = fire && g_silent == 0;
    const double from = prev_;
    const bool callbacks = fire && !callbackEntries_.empty();
    if (to >= from) {
        for (size_t k = 0; callbacks && k < callbackEntries_.size(); ++k) {
            const size_t i = callbackEntries_[k];
            const double c = entries_[i].at;
            if (c > to) break;
            // Forward, a callback runs when its time lies after the old position and up to the new
            // one. Backward it includes the new position and excludes the old, so a callback right
            // at a turning point of a yoyo runs once and not twice.
            if (c <= from) continue;
            // Items that started earlier reach the callback's time before it runs.
            for (size_t j = settled_; j < i; ++j)
                if (!seekEntry(entries_[j], c - entries_[j].at)) return;
            // Moved past the callback first: a callback that completes its own sequence must
            // not run again from inside itself.
            prev_ = c;
            // The function is copied before the call, because the callback may cause the entries
            // to be released while it is still running.
            auto fn = entries_[i].fn;
            fn();
            if (dead()) return;
        }
        for (size_t j = settled_; j < entries_.size() && entries_[j].at <= to; ++j) {
            Entry& e = entries_[j];
            const double local = to - e.at;
            if (e.part >= 0) {
                // Here rather than through seekEntry: the frame's common case, without a call.
                parts_[static_cast<size_t>(e.part)].seekIfChanged(local);
            } else if (!seekEntry(e, local)) {
                return;
            }
        }
        while (settled_ < entries_.size() && settledAt(entries_[settled_], to)) ++settled_;
    } else {
        settled_ = 0;  // going back: everything may move again
        // Backwards, items not reached yet at `from` stay as they are.
        auto rewind = [&](Entry& e, double local) {
            // Callbacks are handled by the loop below. Entries that start after the old position
            // have not begun, and seeking them would capture a start value too early.
            if (e.isCallback() || e.at > from) return true;
            if (e.part >= 0) {
                parts_[static_cast<size_t>(e.part)].seek(local);
                return true;
            }
            e.item->seekLocal(local);
            return !dead();
        };
        // Callbacks are visited from last to first, since time runs backwards here.
        for (size_t i = callbacks ? entries_.size() : 0; i-- > 0;) {
            const Entry& e = entries_[i];
            if (!e.isCallback() || e.at >= from || e.at < to) continue;
            const double c = e.at;
            // Entries behind the callback go back to its time first, again from last to first. If
            // two entries move the same property, the earlier one must write last for its value to
            // remain.
            for (size_t j = entries_.size(); j-- > i + 1;)
                if (!rewind(entries_[j], c - entries_[j].at)) return;
            prev_ = c;
            auto fn = e.fn;
            fn();
            if (dead()) return;
        }
        for (size_t j = entries_.size(); j-- > 0;)
            if (!rewind(entries_[j], to - entries_[j].at)) return;
    }
    // Rewound to the start without callbacks (a restart loop, here or in a parent): the next
    // forward pass runs the callbacks at 0 again.
    prev_ = (!fire && to <= 0) ? -1 : to;
}

void Sequence::release() {
    Animation::release();
    // The entries are taken out of the member first, so anything destroyed along with their
    // captures finds a sequence that is already empty.
    auto entries = std::move(entries_);
    entries_.clear();
    parts_.clear();
    callbackEntries_.clear();
    settled_ = 0;
    for (auto& e : entries)
        if (e.item) e.item->release();
}

// On a yoyo, odd loops run mirrored: with a span of 2, a time of 0.5 in loop 1 is drawn as 1.5.
// The known kinds are called directly, without a virtual call, so kind_ must match the real type
// of the object.
[[gnu::always_inline]] void Animation::renderLoop(int loop, double loopTime) {
    bool backward = loopType_ == LoopType::Yoyo && (loop % 2) == 1;
    const double t = backward ? loopSpan() - loopTime : loopTime;
    if (kind_ == Kind::Tween)
        static_cast<Tween*>(this)->draw(t);
    else if (kind_ == Kind::Sequence)
        static_cast<Sequence*>(this)->Sequence::render(t);
    else
        render(t);
}

// Manager -------------------------------------------------------------------------------------

TweenManager::TweenManager() = default;

TweenManager::~TweenManager() {
    for (auto& a : active_) a->release();
    for (auto& a : pending_) a->release();
}

// step() walks active_ by index and holds a reference to the current animation's object.
// Animations created by callbacks therefore wait in pending_ and get their first time in the next
// step.
void TweenManager::add(AnimationPtr a) {
    if (stepping_)
        pending_.push_back(std::move(a));
    else
        active_.push_back(std::move(a));
}

// Removes ended and nested animations while keeping the order of the rest. A nested one is dropped
// without release(), because its sequence still needs its callbacks.
void TweenManager::compact() {
    size_t keep = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        auto& a = active_[i];
        if (a->parent_) continue;  // its sequence steps it now
        if (!a->isActive()) {
            a->release();
            continue;
        }
        if (keep != i) active_[keep] = std::move(a);
        ++keep;
    }
    active_.resize(keep);
}

void TweenManager::compactIfChanged() {
    // Nothing stopped and nothing was nested: every animation in the list stays.
    if (seenChanges_ == Animation::changes_) return;
    compact();
    seenChanges_ = Animation::changes_;
}

void TweenManager::step(float dt) {
    if (!std::isfinite(dt) || dt < 0) {
        log::warning("Tween step of " + std::to_string(dt) + " seconds is not valid; using 0.");
        dt = 0;
    }
    compactIfChanged();
    stepping_ = true;
    // New animations go to pending_ while stepping, so this vector stays put.
    for (size_t i = 0; i < active_.size(); ++i) {
        Animation& a = *active_[i];
        // Checked anew for each animation, since a callback earlier in this same step may have
        // killed, paused or nested this one.
        if (a.parent_ || !a.isActive() || !a.playing_) continue;
        if (a.ownerLost()) {
            a.killed_ = true;  // its node is gone: end quietly
            ++Animation::changes_;
            ++Animation::kills_;
            continue;
        }
        if (a.waitWhileHidden_ && a.hasOwner_) {
            // Behind a hidden owner nothing shows it: count the time, draw it when it shows.
            if (!a.ownerNode_->activeInHierarchy() && (a.waiting_ || a.canWait())) {
                a.wait(dt);
                continue;
            }
        }
        // Kept and put back: a callback may step another manager in the middle of this one.
        const unsigned long outer = Animation::killsAtRootStart_;
        // Taken right before the animation runs, so dead() notices kills made from inside it and
        // stays cheap when there are none.
        Animation::killsAtRootStart_ = Animation::kills_;
        a.catchUp();  // shown again: first where the hidden frames brought it (it fires nothing)
        a.advance(dt);
        Animation::killsAtRootStart_ = outer;
    }
    stepping_ = false;
    for (auto& a : pending_) active_.push_back(std::move(a));
    pending_.clear();
    // Clears out what ended during this step at once, so finished animations do not keep their
    // captures until the next frame.
    compactIfChanged();
}

TweenPtr TweenManager::nodeTweenFailed(const char* what) {
    log::error(std::string("Cannot tween the ") + what +
               " of a missing or destroyed node; ignored.");
    // Callers get a real tween instead of null, so chained calls still work. It is already killed
    // and was not added to the manager, so it does nothing.
    auto t = std::make_shared<ValueTween<float>>(std::function<float()>{},
                                                 std::function<void(float)>{}, 0.f, 0.f);
    t->killed_ = true;
    return t;
}

namespace {

template <class T>
using Getter = T (*)(Node&);
template <class T>
using Setter = void (*)(Node&, const T&);

template <class T>
std::shared_ptr<ValueTween<T>> nodeTween(const std::weak_ptr<Node>& n, Getter<T> get, Setter<T> set,
                                         T to, float duration) {
    return std::make_shared<ValueTween<T>>(n, get, set, to, duration);
}

}  // namespace

// Body of the node tweens; it uses the parameter named node of the function around it. The lambdas
// capture nothing, which lets them convert to plain function pointers. Arguments with commas
// inside braces need parentheses, as in fade(), or the preprocessor would split them.
#define MA_NODE_TWEEN(what, T, getExpr, setStmt, to, duration)                                     \
    do {                                                                                           \
        if (nodeGone(node.node)) return nodeTweenFailed(what);                                     \
        auto t = nodeTween<T>(                                                                     \
            node.node, [](Node& n) -> T { return getExpr; }, [](Node& n, const T& v) { setStmt; }, \
            to, duration);                                                                         \
        add(t);                                                                                    \
        return t;                                                                                  \
    } while (0)

TweenPtr TweenManager::move(TweenTarget node, Vec3 to, float duration) {
    MA_NODE_TWEEN("position", Vec3, n.position, n.position = v, to, duration);
}

TweenPtr TweenManager::moveX(TweenTarget node, float to, float duration) {
    MA_NODE_TWEEN("position", float, n.position.x, n.position.x = v, to, duration);
}

TweenPtr TweenManager::moveY(TweenTarget node, float to, float duration) {
    MA_NODE_TWEEN("position", float, n.position.y, n.position.y = v, to, duration);
}

TweenPtr TweenManager::moveZ(TweenTarget node, float to, float duration) {
    MA_NODE_TWEEN("position", float, n.position.z, n.position.z = v, to, duration);
}

TweenPtr TweenManager::rotate(TweenTarget node, Vec3 to, float duration, RotateMode mode) {
    if (nodeGone(node.node)) return nodeTweenFailed("rotation");
    auto t = nodeTween<Vec3>(
        node.node, [](Node& n) { return n.rotation; },
        [](Node& n, const Vec3& v) { n.rotation = v; }, to, duration);
    // Set before the first draw, because the path is fixed when the start value is captured.
    t->shortestAngles = mode == RotateMode::Shortest;
    add(t);
    return t;
}

TweenPtr TweenManager::scale(TweenTarget node, Vec3 to, float duration) {
    MA_NODE_TWEEN("scale", Vec3, n.scale, n.scale = v, to, duration);
}

TweenPtr TweenManager::scale(TweenTarget node, float uniform, float duration) {
    return scale(std::move(node), Vec3{uniform, uniform, uniform}, duration);
}

TweenPtr TweenManager::color(TweenTarget node, Color to, float duration) {
    MA_NODE_TWEEN("colour", Color, n.color, n.color = v, to, duration);
}

TweenPtr TweenManager::textColor(TweenTarget node, Color to, float duration) {
    MA_NODE_TWEEN("text colour", Color, n.textColor, n.textColor = v, to, duration);
}

TweenPtr TweenManager::fade(TweenTarget node, float alpha, float duration) {
    // Both opacities move together; x is the colour's, y the text colour's.
    MA_NODE_TWEEN(
        "opacity", Vec2, (Vec2{n.color.a, n.textColor.a}),
        {
            n.color.a = v.x;
            if (n.hasText) n.textColor.a = v.y;
        },
        (Vec2{alpha, alpha}), duration);
}

TweenPtr TweenManager::size(TweenTarget node, Vec2 to, float duration) {
    MA_NODE_TWEEN("size", Vec2, n.size, n.size = v, to, duration);
}

TweenPtr TweenManager::fill(TweenTarget node, float to, float duration) {
    MA_NODE_TWEEN("fill", float, n.fill, n.fill = v, to, duration);
}

#undef MA_NODE_TWEEN

namespace {

template <class T>
std::shared_ptr<ValueTween<T>> genericTween(std::function<T()> get, std::function<void(T)> set,
                                            T to, float duration) {
    // Both functions are needed: without the getter there is no start value, without the setter no
    // effect. The empty tween returned here is marked as killed by the calling macro.
    if (!get || !set) {
        log::error("A value tween needs both a getter and a setter; it is ignored.");
        auto t = std::make_shared<ValueTween<T>>(std::function<T()>{}, std::function<void(T)>{}, to,
                                                 0.f);
        return t;
    }
    return std::make_shared<ValueTween<T>>(std::move(get), std::move(set), to, duration);
}

}  // namespace

// The test for missing functions must come before the call, because std::move hands both over and
// they can no longer be examined afterwards.
#define MA_GENERIC_TWEEN(T)                                                             \
    TweenPtr TweenManager::to(std::function<T()> get, std::function<void(T)> set, T to, \
                              float duration) {                                         \
        bool ok = get && set;                                                           \
        auto t = genericTween<T>(std::move(get), std::move(set), to, duration);         \
        if (!ok) {                                                                      \
            t->killed_ = true;                                                          \
            return t;                                                                   \
        }                                                                               \
        add(t);                                                                         \
        return t;                                                                       \
    }

MA_GENERIC_TWEEN(float)
MA_GENERIC_TWEEN(Vec2)
MA_GENERIC_TWEEN(Vec3)
MA_GENERIC_TWEEN(Color)

#undef MA_GENERIC_TWEEN

SequencePtr TweenManager::sequence() {
    // The sequence joins the manager while still empty, so it should be filled before the next
    // step: that step starts it, and after that canChange() refuses additions.
    struct Made : Sequence {};
    auto s = std::make_shared<Made>();
    add(s);
    return s;
}

int TweenManager::kill(std::string_view id, bool complete) {
    // Works on a copy, since completing an animation runs callbacks that may add to or step this
    // manager. The copied pointers also keep each animation alive meanwhile, and the activity test
    // in the loop skips those that a callback has already ended.
    auto all = active_;
    all.insert(all.end(), pending_.begin(), pending_.end());
    int n = 0;
    for (auto& a : all)
        if (!a->parent_ && a->isActive() && a->id_ == id) {
            a->kill(complete);
            ++n;
        }
    return n;
}

// Looks at top-level animations only. A sequence is found through its own owner or target, not
// through the nodes that its items or parts move. A node that is gone gives 0.
int TweenManager::killOf(TweenTarget node, bool complete) {
    auto target = node.node.lock();
    if (!target) return 0;
    auto all = active_;
    all.insert(all.end(), pending_.begin(), pending_.end());
    int n = 0;
    for (auto& a : all)
        if (!a->parent_ && a->isActive() && a->concerns(target.get())) {
            a->kill(complete);
            ++n;
        }
    return n;
}

void TweenManager::killAll(bool complete) {
    auto all = active_;
    all.insert(all.end(), pending_.begin(), pending_.end());
    for (auto& a : all)
        if (!a->parent_) a->kill(complete);
}

// Counts paused, delayed and hidden animations as well, and a sequence as one, however many items
// it holds.
size_t TweenManager::activeCount() const {
    size_t n = 0;
    for (auto& a : active_)
        if (!a->parent_ && a->isActive()) ++n;
    for (auto& a : pending_)
        if (!a->parent_ && a->isActive()) ++n;
    return n;
}

// Uses the same matching as killOf(), so a node moved only by an item inside a sequence is not
// reported unless the sequence itself belongs to it.
bool TweenManager::isTweening(TweenTarget node) const {
    auto target = node.node.lock();
    if (!target) return false;
    auto check = [&](const AnimationPtr& a) {
        return !a->parent_ && a->isActive() && a->concerns(target.get());
    };
    return std::any_of(active_.begin(), active_.end(), check) ||
           std::any_of(pending_.begin(), pending_.end(), check);
}

}  // namespace ma
