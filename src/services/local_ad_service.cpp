/*
 * Plays test advertisements and reports their progress to subscribed listeners through a queue.
 * Load and show requests only push events and poll() delivers them, so a listener is never called
 * back from inside its own request. In interactive mode a full-screen panel's countdown and close
 * button queue the later events; otherwise the request queues the whole sequence at once. Panels
 * are held here only by weak pointers, which is also how a second request notices an ad that is
 * still open. App-open ads share the panels but send no events.
 */
#include "services/local_ad_service.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui_hit_test.h"

namespace ma {

namespace {

constexpr Vec2 kCanvas{1080, 1920};
constexpr float kBannerHeight = 150;

/// Counts a test rewarded ad down and reports once when the viewer has earned the reward.
class RewardedCountdown : public Behaviour {
public:
    RewardedCountdown(float seconds, std::weak_ptr<Node> label, std::function<void()> onFinished)
        : remaining_(seconds), label_(std::move(label)), onFinished_(std::move(onFinished)) {}

    void start() override { showRemaining(); }
    void update(float dt) override {
        // The node keeps updating after the countdown ends, until the ad is closed; this check
        // keeps the reward from being reported again.
        if (finished_) return;
        remaining_ -= dt;
        if (remaining_ > 0) {
            showRemaining();
            return;
        }
        // Set before the callback runs, so a close from here on counts as earned.
        finished_ = true;
        if (auto label = label_.lock()) label->setText("Reward earned. You can close the ad.");
        if (onFinished_) onFinished_();
    }
    bool finished() const { return finished_; }

private:
    // Rounds up: with 4.2 seconds left the label reads 5 s, and since update() calls this only
    // above zero, the text never drops to 0 s during the countdown.
    void showRemaining() {
        if (auto label = label_.lock())
            label->setText("Reward in " + std::to_string(static_cast<int>(std::ceil(remaining_))) +
                           " s");
    }
    float remaining_;
    std::weak_ptr<Node> label_;
    std::function<void()> onFinished_;
    bool finished_ = false;
};

// Treats a node already marked for destruction as gone even while its weak pointer still locks.
// Otherwise an ad that was just closed could block the next one or be destroyed twice.
Node::Ptr live(const std::weak_ptr<Node>& weak) {
    auto node = weak.lock();
    return alive(node) && !node->destroyPending() ? node : nullptr;
}

}  // namespace

LocalAdService& LocalAdService::shared() {
    static LocalAdService service;
    return service;
}

// Matches the exact lower-case words only; "Earn" or an empty text gives nullopt.
std::optional<LocalAdService::RewardedAnswer> LocalAdService::parseRewardedAnswer(
    std::string_view t) {
    if (t == "earn") return RewardedAnswer::Earn;
    if (t == "close") return RewardedAnswer::Close;
    if (t == "fail") return RewardedAnswer::Fail;
    return std::nullopt;
}

std::optional<LocalAdService::InterstitialAnswer> LocalAdService::parseInterstitialAnswer(
    std::string_view t) {
    if (t == "ready") return InterstitialAnswer::Ready;
    if (t == "none") return InterstitialAnswer::None;
    return std::nullopt;
}

Node::Ptr LocalAdService::rewardedPanel() const {
    return live(rewardedPanel_);
}
Node::Ptr LocalAdService::interstitialPanel() const {
    return live(interstitialPanel_);
}
Node::Ptr LocalAdService::appOpenPanel() const {
    return live(appOpenPanel_);
}
Node::Ptr LocalAdService::bannerStrip() const {
    return live(banner_);
}

// Start-up ------------------------------------------------------------------------------------

void LocalAdService::init(const std::string&) {
    // The key identifies the game's account at a real provider; the stand-in needs none and
    // does not keep or print it.
    log::debug("The local ad service is ready (test advertisements only).");
}

// Null and repeated subscriptions are ignored, so a listener gets each event once. The pointers
// are not owned: a listener has to unsubscribe before it is destroyed.
void LocalAdService::subscribe(AdServiceListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void LocalAdService::unsubscribe(AdServiceListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void LocalAdService::validateIntegration() {}
void LocalAdService::setAdaptersDebug(bool) {}
void LocalAdService::onApplicationPause(bool paused) {
    paused_ = paused;
}

// The headless flag is cleared before delivery, so a listener may request another video from
// within its closed callback.
void LocalAdService::poll() {
    // Events queued while delivering wait for the next poll, like a real provider's.
    headlessVideoOpen_ = false;  // its events, close included, are delivered now
    // Polled every frame: moving an empty queue would still allocate a fresh one each time.
    if (pending_.empty()) return;
    auto due = std::move(pending_);
    // A moved-from deque is valid but its contents are unspecified; clearing it guarantees that
    // callbacks queue into an empty one.
    pending_.clear();
    for (auto& event : due) {
        // Callbacks may subscribe or unsubscribe, which would invalidate iteration over the
        // member, so the loop walks a copy. The lookup in the current list then skips a listener
        // that an earlier callback removed during this same event. One added meanwhile starts with
        // the next event.
        auto listeners = listeners_;
        for (AdServiceListener* l : listeners)
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) event(*l);
    }
}

// Interstitials -------------------------------------------------------------------------------

bool LocalAdService::isInterstitialReady() {
    return interstitialAnswer_ == InterstitialAnswer::Ready;
}

// Changes no state: readiness follows the configured answer alone, so showing an interstitial does
// not use it up.
void LocalAdService::loadInterstitial() {
    if (isInterstitialReady())
        queue([](AdServiceListener& l) { l.InterstitialAdReadyEvent(); });
    else
        queue([](AdServiceListener& l) {
            l.InterstitialAdLoadFailedEvent("No test interstitial is available.");
        });
}

void LocalAdService::showInterstitial() {
    // Refuses a second interstitial while a panel is still open. The refusal is reported as an
    // event too, and the counter below is left alone.
    if (!isInterstitialReady() || interstitialPanel()) {
        queue([](AdServiceListener& l) {
            l.InterstitialAdShowFailedEvent("No test interstitial is ready.");
        });
        return;
    }
    ++interstitialsShown_;
    queue([](AdServiceListener& l) { l.InterstitialAdOpenedEvent(); });
    queue([](AdServiceListener& l) { l.InterstitialAdShowSucceededEvent(); });
    // Interactive mode leaves the closed event to the panel's button. Headless, opened, succeeded
    // and closed all arrive in the same poll.
    if (interactive_)
        showInterstitialPanel();
    else
        queue([](AdServiceListener& l) { l.InterstitialAdClosedEvent(); });
}

// Rewarded videos -----------------------------------------------------------------------------

bool LocalAdService::isRewardedVideoAvailable() {
    return interactive_ || rewardedAnswer_ != RewardedAnswer::Fail;
}

void LocalAdService::showRewardedVideo() {
    // Counted before the checks, so refused requests are included, unlike in interstitialsShown_.
    ++rewardedRequests_;
    // Only one video runs at a time. Headless there is no panel to test, so the flag stands in for
    // it: two requests before the same poll give one full sequence followed by one show-failed
    // event.
    if (!isRewardedVideoAvailable() || rewardedPanel() || headlessVideoOpen_) {
        queue([](AdServiceListener& l) {
            l.RewardedVideoAdShowFailedEvent("No test video can be shown.");
        });
        return;
    }
    queue([](AdServiceListener& l) { l.RewardedVideoAdOpenedEvent(); });
    queue([](AdServiceListener& l) { l.RewardedVideoAdStartedEvent(); });
    if (interactive_) {
        showRewardedPanel();
        return;
    }
    headlessVideoOpen_ = true;
    // With Earn the listeners see opened, started, ended, rewarded, closed in that order. With
    // Close the ended and rewarded events are left out, so a close with no reward before it means
    // nothing was earned.
    if (rewardedAnswer_ == RewardedAnswer::Earn) {
        queue([](AdServiceListener& l) { l.RewardedVideoAdEndedEvent(); });
        queue([](AdServiceListener& l) { l.RewardedVideoAdRewardedEvent("DefaultRewardedVideo"); });
    }
    queue([](AdServiceListener& l) { l.RewardedVideoAdClosedEvent(); });
}

// Banner --------------------------------------------------------------------------------------

void LocalAdService::loadBanner() {
    queue([](AdServiceListener& l) { l.BannerAdLoadedEvent(); });
}

void LocalAdService::displayBanner() {
    bannerVisible_ = true;
    // Shown headless too, so the driver's pictures show what the window shows. The strip
    // lies below the canvas: the window keeps room for it under the game, the way a phone
    // keeps its interface above the banner, so it never covers a button.
    Node::Ptr strip = bannerStrip();
    if (!strip) {
        // Positions are measured from the canvas centre with y growing downwards: 1920 / 2 + 150 /
        // 2 = 1035 puts the strip's centre there, so it spans 960 to 1110 and starts exactly at
        // the canvas's lower edge.
        strip = Node::createUi("TestBanner", {kCanvas.x, kBannerHeight},
                               {0, kCanvas.y / 2 + kBannerHeight / 2});
        strip->tag = kBelowCanvasTag;
        strip->visual = Visual::Rect;
        strip->color = Color::hex(0x2b2f3a);
        strip->sortOrder = kBannerOrder;
        strip->setText("Test banner");
        strip->fontSize = 40;
        strip->textColor = Color::hex(0xd8dce6);
        strip->raycastTarget = true;
        // The click is queued like other events. The handler holds a bare pointer to the service,
        // which must outlive the strip.
        strip->onClick = [this] { queue([](AdServiceListener& l) { l.BannerAdClickedEvent(); }); };
        world().spawn(strip, true);
        banner_ = strip;
    }
    strip->setActive(true);
}

void LocalAdService::hideBanner() {
    bannerVisible_ = false;
    // The node is only deactivated, so the next displayBanner() finds it and switches it on again.
    if (Node::Ptr strip = bannerStrip()) strip->setActive(false);
}

// App-open ads --------------------------------------------------------------------------------

void LocalAdService::load() {
    appOpenLoaded_ = true;
}

void LocalAdService::showIfAvailable() {
    // Without an earlier load(), or while a panel is open, the request is dropped without notice.
    if (!appOpenLoaded_ || appOpenPanel()) return;
    ++appOpenShown_;
    // One load pays for one showing. The flag returns when the ad closes, which headless is right
    // below.
    appOpenLoaded_ = false;
    if (interactive_)
        showAppOpenPanel();
    else
        load();  // closed at once; the next one is loaded as a real service would
}

// Interactive test advertisements --------------------------------------------------------------

Node::Ptr LocalAdService::makeFullScreen(const std::string& name, const std::string& title) {
    // Builds the backdrop, title and note that the three full-screen ads share; the caller adds
    // its own close button and stores the panel.
    auto panel = Node::createUi(name, kCanvas);
    panel->visual = Visual::Rect;
    panel->color = Color::hex(0x101218, 0.97f);
    panel->sortOrder = kOverlayOrder;
    panel->raycastTarget = true;  // nothing of the game under the ad takes a touch
    // A full-screen ad covers the whole screen, the banner's strip below the game too.
    auto cover = Node::createUi("CoverBanner", {kCanvas.x, kBannerHeight},
                                {0, kCanvas.y / 2 + kBannerHeight / 2});
    // Same size and place as the banner strip, but drawn with the panel, whose sort order is
    // higher.
    cover->visual = Visual::Rect;
    cover->color = panel->color;
    cover->raycastTarget = true;
    panel->addChild(cover);
    auto heading = Node::createUi("Title", {1000, 120}, {0, -640});
    heading->setText(title);
    heading->fontSize = 72;
    panel->addChild(heading);
    auto note = Node::createUi("Note", {1000, 80}, {0, -500});
    note->setText("This advertisement is a stand-in shown by the game itself.");
    note->fontSize = 34;
    note->textColor = Color::hex(0x9aa3b5);
    panel->addChild(note);
    world().spawn(panel, true);
    return panel;
}

// The button only runs onClose; destroying the panel is up to that callback.
Node::Ptr LocalAdService::addCloseButton(const Node::Ptr& panel, std::function<void()> onClose) {
    auto button = Node::createUi("ButtonClose", {360, 130}, {0, 620});
    button->visual = Visual::RoundRect;
    button->cornerRadius = 30;
    button->color = Color::hex(0x3d7bf0);
    button->setText("Close");
    button->fontSize = 52;
    button->raycastTarget = true;
    button->onClick = std::move(onClose);
    panel->addChild(button);
    return button;
}

void LocalAdService::showRewardedPanel() {
    auto panel = makeFullScreen("TestRewardedAd", "Test advertisement");
    auto countdown = Node::createUi("Countdown", {1000, 140}, {0, -120});
    countdown->fontSize = 64;
    panel->addChild(countdown);
    // Ended and rewarded are queued the moment the countdown runs out, while the panel is still
    // open, so they come before the closed event from the button.
    auto timer = panel->addBehaviour<RewardedCountdown>(countdownSeconds_, countdown, [this] {
        queue([](AdServiceListener& l) { l.RewardedVideoAdEndedEvent(); });
        queue([](AdServiceListener& l) { l.RewardedVideoAdRewardedEvent("DefaultRewardedVideo"); });
    });
    // Held weakly so the button does not prolong the timer's life. If the timer is gone, the ad
    // closes as not earned.
    std::weak_ptr<RewardedCountdown> weakTimer = timer;
    addCloseButton(panel, [this, weakTimer] {
        auto t = weakTimer.lock();
        closeRewardedPanel(t && t->finished());
    });
    rewardedPanel_ = panel;
}

// The flag only decides the log line. The reward itself was already queued by the countdown, so
// nothing is granted here.
void LocalAdService::closeRewardedPanel(bool earned) {
    if (!earned) log::debug("The test advertisement was closed early; no reward.");
    queue([](AdServiceListener& l) { l.RewardedVideoAdClosedEvent(); });
    if (Node::Ptr panel = rewardedPanel()) panel->destroy();
}

void LocalAdService::showInterstitialPanel() {
    auto panel = makeFullScreen("TestInterstitial", "Test interstitial");
    // The callback is stored in a child of this panel; a strong pointer would let the panel own
    // itself through its button and could keep it from being freed.
    std::weak_ptr<Node> weakPanel = panel;
    addCloseButton(panel, [this, weakPanel] {
        queue([](AdServiceListener& l) { l.InterstitialAdClosedEvent(); });
        if (auto p = live(weakPanel)) p->destroy();
    });
    interstitialPanel_ = panel;
}

void LocalAdService::showAppOpenPanel() {
    auto panel = makeFullScreen("TestAppOpenAd", "Test app-open advertisement");
    std::weak_ptr<Node> weakPanel = panel;
    addCloseButton(panel, [this, weakPanel] {
        if (auto p = live(weakPanel)) p->destroy();
        // Makes the next app-open ad available only after this one is closed.
        load();
    });
    appOpenPanel_ = panel;
}

}  // namespace ma
