/*
 * Registers lifecycle handlers and calls them when the app pauses, resumes or quits. Pause and
 * quit handlers sit in one list in registration order, with tokens drawn from one counter. A
 * Subscription holds only a weak pointer to that list, so its reset does nothing once the list is
 * gone. Raising a signal sets the flag first and then calls the handlers.
 */
#include "engine/app_events.h"

#include <algorithm>

namespace ma {

// Tokens start at 1, which leaves 0 to mark a Subscription that owns nothing.
struct AppEvents::Shared {
    std::vector<Entry> entries;
    Token next = 1;
    bool paused = false;
    bool quitted = false;

    void remove(Token token) {
        std::erase_if(entries, [token](const Entry& e) { return e.token == token; });
    }
    bool has(Token token) const {
        return std::any_of(entries.begin(), entries.end(),
                           [token](const Entry& e) { return e.token == token; });
    }
};

AppEvents::Subscription::Subscription(std::weak_ptr<Shared> state, Token token)
    : state_(std::move(state)), token_(token) {}

AppEvents::Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), token_(other.token_) {
    other.token_ = 0;
}

AppEvents::Subscription& AppEvents::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The entry held so far must go first; once its token is overwritten, this object could no
        // longer remove it.
        reset();
        state_ = std::move(other.state_);
        token_ = other.token_;
        other.token_ = 0;
    }
    return *this;
}

void AppEvents::Subscription::reset() {
    if (auto s = state_.lock()) s->remove(token_);
    state_.reset();
    token_ = 0;
}

bool AppEvents::Subscription::active() const {
    auto s = state_.lock();
    return s && s->has(token_);
}

AppEvents::AppEvents() : shared_(std::make_shared<Shared>()) {}
AppEvents::~AppEvents() = default;

AppEvents::Token AppEvents::onPause(PauseHandler handler) {
    Token t = shared_->next++;
    // The unused handler stays null, and the signal walks use that to tell the two kinds apart.
    shared_->entries.push_back({t, std::move(handler), nullptr});
    return t;
}

AppEvents::Token AppEvents::onQuit(QuitHandler handler) {
    Token t = shared_->next++;
    shared_->entries.push_back({t, nullptr, std::move(handler)});
    return t;
}

void AppEvents::unsubscribe(Token token) {
    shared_->remove(token);
}

AppEvents::Subscription AppEvents::subscribePause(PauseHandler handler) {
    return Subscription(shared_, onPause(std::move(handler)));
}

AppEvents::Subscription AppEvents::subscribeQuit(QuitHandler handler) {
    return Subscription(shared_, onQuit(std::move(handler)));
}

void AppEvents::notifyPause(bool paused) {
    // A handler may subscribe or unsubscribe others: walk a copy and skip the removed ones.
    auto snapshot = shared_->entries;
    // With tokens 1, 2 and 3, if handler 1 removes 2 and adds 4, this round still calls 3 but
    // neither 2 nor 4. The copy also keeps a handler that unsubscribes itself alive until it
    // returns.
    for (auto& e : snapshot)
        if (e.pause && shared_->has(e.token)) e.pause(paused);
}

void AppEvents::pause() {
    if (shared_->paused || shared_->quitted) return;
    shared_->paused = true;
    notifyPause(true);
}

void AppEvents::resume() {
    if (!shared_->paused || shared_->quitted) return;
    shared_->paused = false;
    notifyPause(false);
}

void AppEvents::quit() {
    if (shared_->quitted) return;
    // Set before the walk, so a handler that calls quit() again returns at once.
    shared_->quitted = true;
    auto snapshot = shared_->entries;
    for (auto& e : snapshot)
        if (e.quit && shared_->has(e.token)) e.quit();
}

bool AppEvents::paused() const {
    return shared_->paused;
}
bool AppEvents::quitted() const {
    return shared_->quitted;
}
size_t AppEvents::handlerCount() const {
    return shared_->entries.size();
}

}  // namespace ma
