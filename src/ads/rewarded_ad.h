#pragma once
// The one way the game pays for a rewarded video. A request hands the service two callbacks:
// "earned" when the viewer earned the reward and "closed" when the video went away. Only the
// pair "earned, then closed" pays, and it pays at close, exactly once: closing early, a
// video that failed to show (neither callback runs) or an earned event after the close pay
// nothing. Every reward site builds its pair with RewardedAdCallbacks::GrantOnClose.
#include <functional>
#include <memory>
#include <utility>

namespace ma {

using Action = std::function<void()>;

/// The callback pair of one rewarded request.
struct RewardedAdCallbacks {
    Action onUserEarnedReward;
    Action onAdClosed;

    /// `grant` runs at close if and only if the reward was earned before it, at most once.
    /// `onEarned` (optional) runs when the reward is earned, for what must happen at that
    /// moment (an analytics event, starting an animation) — never the payment itself.
    static RewardedAdCallbacks GrantOnClose(Action grant, Action onEarned = {}) {
        auto earned = std::make_shared<bool>(false);
        RewardedAdCallbacks pair;
        pair.onUserEarnedReward = [earned, onEarned = std::move(onEarned)] {
            *earned = true;
            if (onEarned) onEarned();
        };
        pair.onAdClosed = [earned, grant = std::move(grant)] {
            if (!*earned) return;
            *earned = false;  // a repeated close event must not pay twice
            if (grant) grant();
        };
        return pair;
    }
};

}  // namespace ma
