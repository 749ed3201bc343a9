/*
 * Guards actions with a connectivity probe and covers the game with a popup while the device is
 * offline. Gate either runs the action directly or passes it to the current component, which
 * starts a routine that sends the probe, waits for the answer, sets the pause and the popup, and
 * then runs the action. The popup's button starts a separate retry that can only close the popup
 * again. Running routines and open HTTP requests are tracked, so that a retry can drop them and
 * destruction can cancel the requests.
 */
#include "core/check_internet.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/game_settings.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

void CheckInternet::Gate(std::function<void()> action) {
    // Only a saved value of 0 asks for the probe; any other value runs the action at once.
    if (keys::CheckInternet.get() == 0) {
        if (auto* gate = Current()) {
            // The action is moved away here, so the return must follow or the code below would
            // test a moved-from function.
            gate->CheckInternetDevice(std::move(action));
            return;
        }
        log::warning(
            "The connectivity gate is not in this scene; the action runs without a probe.");
    }
    if (action) action();
}

void CheckInternet::awake() {
    becomeInstance(current, *this);
    // A popup assigned beforehand is kept; either way it starts hidden.
    if (!CheckInternetPopup) buildPopup();
    showPopup(false);
}

void CheckInternet::onDestroy() {
    leaveInstance(current, *this);
    for (uint64_t id : requests_) http().cancel(id);
    requests_.clear();
}

// After cloning, the copy must refer to its own popup and button, not to those of the original.
void CheckInternet::remapReferences(const CloneMap& map) {
    CheckInternetPopup = map.map(CheckInternetPopup);
    buttonTryAgain = map.map(buttonTryAgain);
}

void CheckInternet::buildPopup() {
    // A full-canvas backdrop that takes every touch, so nothing under it can be pressed. It
    // is nearly opaque: over the lesson's own darkening a lighter one would leave the
    // lesson's bright bottom band looking as if it could still be used.
    auto popup = Node::createUi("CheckInternetPopup", {1080, 1920});
    popup->visual = Visual::Rect;
    popup->color = Color(0, 0, 0, 0.92f);
    popup->raycastTarget = true;
    popup->sortOrder = kPopupSortOrder;

    auto panel = popup->addChild(Node::createUi("Panel", {900, 860}));
    panel->visual = Visual::RoundRect;
    panel->cornerRadius = 40;
    panel->color = Color::hex(0x26335c);
    panel->raycastTarget = true;

    auto title = panel->addChild(Node::createUi("Title", {900, 110}, {0, -330}));
    title->setText(kPopupTitle);
    title->fontSize = 80;
    title->textColor = Color::hex(0xffd23f);

    auto text = panel->addChild(Node::createUi("Text", {820, 240}, {0, -130}));
    text->setText(kPopupText);
    text->fontSize = 50;

    auto hint = panel->addChild(Node::createUi("Hint", {820, 120}, {0, 290}));
    hint->setText(kPopupHint);
    hint->fontSize = 34;
    hint->textColor = Color::hex(0xb8c4d6);

    auto button = panel->addChild(Node::createUi("ButtonTryAgain", {420, 130}, {0, 100}));
    button->visual = Visual::RoundRect;
    button->cornerRadius = 30;
    button->color = Color::hex(0x4cd964);
    button->raycastTarget = true;
    button->setText("Try again");
    button->fontSize = 56;
    // The popup is part of this node: the button cannot outlive the component.
    button->onClick = [this] { TryAgain(); };

    node()->addChild(popup);
    CheckInternetPopup = popup;
    buttonTryAgain = button;
}

bool CheckInternet::popupShown() const {
    return CheckInternetPopup && CheckInternetPopup->activeSelf();
}

void CheckInternet::showPopup(bool shown) {
    if (CheckInternetPopup) CheckInternetPopup->setActive(shown);
}

void CheckInternet::pause(bool paused) {
    if (setPause) setPause(paused);
}

void CheckInternet::CheckInternetDevice(std::function<void()> action) {
    // Finished routines are dropped before a new one is added, so the list does not grow with
    // every guarded action.
    if (world())
        std::erase_if(probes_, [this](RoutineId id) { return !world()->routineRunning(id); });
    probes_.push_back(startRoutine(CheckInternetConnection(std::move(action), false)));
}

size_t CheckInternet::probesRunning() const {
    if (!world()) return 0;
    // Asks the world about each id, because the list may still hold routines that have ended.
    return static_cast<size_t>(std::count_if(probes_.begin(), probes_.end(), [this](RoutineId id) {
        return world()->routineRunning(id);
    }));
}

void CheckInternet::TryAgain() {
    // Stopping the routines also drops the actions they were waiting to run. The retry gets no
    // action of its own, so it only settles the popup and the pause.
    stopAllRoutines();
    for (uint64_t id : requests_) http().cancel(id);
    requests_.clear();
    probes_.clear();
    probes_.push_back(startRoutine(CheckInternetConnection(nullptr, true)));
}

Routine CheckInternet::CheckInternetConnection(std::function<void()> action, bool retry) {
    // Shared with the callback, which may outlive this routine if it is stopped. An empty optional
    // means no answer yet, so a failed probe (false) still ends the wait.
    auto result = std::make_shared<std::optional<bool>>();
    std::string url = probeUrl.empty() ? gameSettings().probeUrl : probeUrl;
    // Stays 0 when sendProbe is used, and then there is no request to take off the list
    // afterwards.
    uint64_t request = 0;
    if (sendProbe) {
        sendProbe(url, [result](bool ok) { *result = ok; });
    } else {
        request = http().get(
            url,
            [result, url](const HttpResponse& r) {
                if (!r.ok)
                    log::warning("Connectivity probe to " + url.substr(0, 120) +
                                 " failed: " + r.error);
                *result = r.ok;
            },
            30, /*maxBodyBytes: only the status matters*/ 0);
        requests_.push_back(request);
    }
    // A named awaitable: GCC 12 mishandles temporaries with captures in a co_await operand.
    auto answered = waitUntil([result] { return result->has_value(); });
    co_await std::move(answered);
    if (request)
        requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());

    bool online = **result;
    // A failed retry changes nothing: the popup and the pause stay until a later probe succeeds.
    if (retry) {
        if (online && popupShown()) {
            pause(false);
            showPopup(false);
        }
        co_return;
    }
    // Offline with the popup closed pauses and opens it; offline with it already open leaves
    // things as they are; online always lifts the pause and hides it.
    if (!online && !popupShown()) {
        pause(true);
        showPopup(true);
    } else if (online) {
        pause(false);
        showPopup(false);
    }
    // Runs after a failed probe too: guarded actions test the pause flag themselves.
    if (action) action();
}

}  // namespace ma
