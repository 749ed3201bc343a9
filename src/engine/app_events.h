#pragma once
// The app lifecycle signal (pause, resume, quit) that game modules subscribe to without
// knowing which front end runs them; the desktop window, the headless runner and the driver
// raise it through the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ma {

/// Lifecycle subscriptions of one engine: pause/resume and quit handlers, by token.
class AppEvents {
    struct Shared;

public:
    using Token = uint64_t;
    using PauseHandler = std::function<void(bool paused)>;
    using QuitHandler = std::function<void()>;

    /// Unsubscribes when it goes away (or on reset()); safe to outlive the engine. Behaviours
    /// keep one as a member and reset it in onDestroy so a destroyed node hears nothing. A
    /// copy is empty, so a behaviour copied from a template subscribes for itself.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) {}
        Subscription& operator=(const Subscription& other) {
            if (this != &other) reset();
            return *this;
        }
        ~Subscription() { reset(); }
        void reset();
        bool active() const;

    private:
        friend class AppEvents;
        Subscription(std::weak_ptr<Shared> state, Token token);
        std::weak_ptr<Shared> state_;
        Token token_ = 0;
    };

    AppEvents();
    ~AppEvents();
    AppEvents(const AppEvents&) = delete;
    AppEvents& operator=(const AppEvents&) = delete;

    /// Called with true when the app pauses and false when it resumes.
    Token onPause(PauseHandler handler);
    /// Called once when the app quits.
    Token onQuit(QuitHandler handler);
    void unsubscribe(Token token);
    /// Same as onPause/onQuit, owned by the returned subscription.
    Subscription subscribePause(PauseHandler handler);
    Subscription subscribeQuit(QuitHandler handler);

    /// Raise the signals. Pausing an app that is already paused (or resuming a running one)
    /// tells nobody, as a platform reports only changes of focus.
    void pause();
    void resume();
    /// Runs every quit handler exactly once; later calls do nothing.
    void quit();

    bool paused() const;
    bool quitted() const;
    size_t handlerCount() const;

private:
    struct Entry {
        Token token;
        PauseHandler pause;
        QuitHandler quit;
    };
    void notifyPause(bool paused);
    std::shared_ptr<Shared> shared_;
};

}  // namespace ma
