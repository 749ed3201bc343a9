#pragma once
// The local advertisement service behind the ad and app-open ad interfaces. Headless (the
// default) it answers without a viewer, on the next poll, the way the driver set it: rewarded
// "earn" (earned, then closed), "close" (closed without earning) or "fail" (the video cannot be
// shown, no callback), interstitials "ready" or "none". Interactive (the desktop game) it shows
// test advertisements as interface nodes on top of everything: a full-screen rewarded ad with a
// countdown and a close button (closing before the end earns nothing), interstitials and
// app-open ads with a close button; there the player decides, so the rewarded answer is not
// used. In both modes the banner is a strip laid below the canvas (see kBelowCanvasTag).
// Every event reaches the listeners from poll(), on a later frame than the request.
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ads/ad_service.h"
#include "engine/node.h"

namespace ma {

/// Stand-in ad mediation and app-open ad service for desktop and headless runs.
class LocalAdService : public IAdService, public IAppOpenAdService {
public:
    enum class RewardedAnswer { Earn, Close, Fail };
    enum class InterstitialAnswer { Ready, None };

    /// The instance the game uses unless another service is installed.
    static LocalAdService& shared();

    static std::optional<RewardedAnswer> parseRewardedAnswer(std::string_view text);
    static std::optional<InterstitialAnswer> parseInterstitialAnswer(std::string_view text);

    // Settings ------------------------------------------------------------------------------
    void setRewardedAnswer(RewardedAnswer answer) { rewardedAnswer_ = answer; }
    RewardedAnswer rewardedAnswer() const { return rewardedAnswer_; }
    /// Interactive shows the test ads as nodes; headless (false) answers by itself.
    void setInteractive(bool interactive) { interactive_ = interactive; }
    bool interactive() const { return interactive_; }
    /// "ready" keeps an interstitial loaded at all times; "none" has no fill.
    void setInterstitialAnswer(InterstitialAnswer answer) { interstitialAnswer_ = answer; }
    InterstitialAnswer interstitialAnswer() const { return interstitialAnswer_; }
    /// Seconds a test rewarded ad must stay open to earn its reward (interactive).
    void setRewardedCountdownSeconds(float seconds) { countdownSeconds_ = seconds; }
    float rewardedCountdownSeconds() const { return countdownSeconds_; }

    // Counters ------------------------------------------------------------------------------
    int interstitialsShown() const { return interstitialsShown_; }
    void setInterstitialsShown(int n) { interstitialsShown_ = n; }
    int rewardedRequests() const { return rewardedRequests_; }
    void setRewardedRequests(int n) { rewardedRequests_ = n; }
    int appOpenShown() const { return appOpenShown_; }
    void setAppOpenShown(int n) { appOpenShown_ = n; }
    bool bannerVisible() const { return bannerVisible_; }
    bool paused() const { return paused_; }

    /// The test ads on screen (interactive), or null.
    Node::Ptr rewardedPanel() const;
    Node::Ptr interstitialPanel() const;
    Node::Ptr appOpenPanel() const;
    Node::Ptr bannerStrip() const;

    // IAdService ----------------------------------------------------------------------------
    void init(const std::string& appKey) override;
    void subscribe(AdServiceListener* listener) override;
    void unsubscribe(AdServiceListener* listener) override;
    void validateIntegration() override;
    void setAdaptersDebug(bool enabled) override;
    bool isInterstitialReady() override;
    void loadInterstitial() override;
    void showInterstitial() override;
    bool isRewardedVideoAvailable() override;
    void showRewardedVideo() override;
    void loadBanner() override;
    void displayBanner() override;
    void hideBanner() override;
    void onApplicationPause(bool paused) override;
    void poll() override;

    // IAppOpenAdService ---------------------------------------------------------------------
    void load() override;
    void showIfAvailable() override;

    static constexpr int kOverlayOrder = 10000;  ///< full-screen test ads draw over everything
    static constexpr int kBannerOrder = 9000;    ///< the banner strip, below the game

private:
    using Event = std::function<void(AdServiceListener&)>;
    void queue(Event event) { pending_.push_back(std::move(event)); }
    Node::Ptr makeFullScreen(const std::string& name, const std::string& title);
    Node::Ptr addCloseButton(const Node::Ptr& panel, std::function<void()> onClose);
    void showRewardedPanel();
    void closeRewardedPanel(bool earned);
    void showInterstitialPanel();
    void showAppOpenPanel();

    std::vector<AdServiceListener*> listeners_;
    std::deque<Event> pending_;
    RewardedAnswer rewardedAnswer_ = RewardedAnswer::Earn;
    InterstitialAnswer interstitialAnswer_ = InterstitialAnswer::Ready;
    bool interactive_ = false;
    float countdownSeconds_ = 5;
    int interstitialsShown_ = 0;
    int rewardedRequests_ = 0;
    int appOpenShown_ = 0;
    bool appOpenLoaded_ = false;
    bool bannerVisible_ = false;
    bool paused_ = false;
    /// A headless video stays "on screen" until its events are delivered: one at a time.
    bool headlessVideoOpen_ = false;
    std::weak_ptr<Node> rewardedPanel_;
    std::weak_ptr<Node> interstitialPanel_;
    std::weak_ptr<Node> appOpenPanel_;
    std::weak_ptr<Node> banner_;
};

}  // namespace ma
