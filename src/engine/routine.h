#pragma once
// Timed routines as C++20 coroutines: a function returning Routine may co_await
// waitSeconds(s), waitFrames(n), waitUntil(pred) or nextFrame(); the world's scheduler
// resumes it on the main thread when the wait is over.
//
// Give waitUntil's awaitable a name before awaiting it when the predicate captures anything:
//     auto ready = waitUntil([flag] { return *flag; });
//     co_await std::move(ready);
// g++ 12 destroys captured temporaries of a co_await operand one time too many.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace ma {

using RoutineId = uint64_t;

struct WaitSeconds {
    float seconds;
};
struct WaitFrames {
    int frames;
};
struct WaitUntil {
    std::function<bool()> predicate;
};

inline WaitSeconds waitSeconds(float s) {
    return {s};
}
inline WaitFrames waitFrames(int n) {
    return {n};
}
inline WaitFrames nextFrame() {
    return {1};
}
inline WaitUntil waitUntil(std::function<bool()> p) {
    return {std::move(p)};
}

class Routine {
public:
    struct promise_type {
        enum class WaitKind { None, Seconds, Frames, Until };
        WaitKind kind = WaitKind::None;
        double resumeAt = 0;      ///< game time, for Seconds
        int64_t resumeFrame = 0;  ///< frame number, for Frames
        std::function<bool()> until;
        bool pendingTimeSet = false;  ///< Seconds/Frames relative values not yet anchored
        float pendingSeconds = 0;
        int pendingFrames = 0;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        std::suspend_always await_transform(WaitSeconds w) {
            kind = WaitKind::Seconds;
            pendingTimeSet = true;
            pendingSeconds = w.seconds;
            return {};
        }
        std::suspend_always await_transform(WaitFrames w) {
            kind = WaitKind::Frames;
            pendingTimeSet = true;
            pendingFrames = w.frames < 1 ? 1 : w.frames;
            return {};
        }
        std::suspend_always await_transform(WaitUntil&& w) {
            kind = WaitKind::Until;
            until = std::move(w.predicate);
            return {};
        }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    std::coroutine_handle<promise_type> handle() const { return handle_; }
    void reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }

private:
    std::coroutine_handle<promise_type> handle_;
};

}  // namespace ma
