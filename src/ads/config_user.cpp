#include "ads/config_user.h"

#include "core/saved_keys.h"
#include "engine/engine.h"

namespace ma {

void ConfigUser::awake() {
    if (!Instance()) becomeInstance(instance, *this);
    if (Instance() == this) world()->keepAcrossScenes(node()->shared_from_this());
}

void ConfigUser::start() {
    if (Instance() != this) {
        node()->destroy();
        return;
    }
    // Read on the first frame, so the values the boot sees are the ones counted from.
    if (!loaded_) countWatch = keys::Watch.get();
    loaded_ = true;
}

void ConfigUser::onDestroy() {
    leaveInstance(instance, *this);
}

void ConfigUser::CountWatchAds() {
    // A request before the first frame must still count from the saved total.
    if (!loaded_) countWatch = keys::Watch.get();
    loaded_ = true;
    int old = countWatch;
    countWatch = old + 1;
    if (old == 0)
        gameContext().get<IAdUserTier>().SetAdUserTier("tier2");
    else if (old == 5)
        gameContext().get<IAdUserTier>().SetAdUserTier("tier3");
    else if (old == 20)
        gameContext().get<IAdUserTier>().SetAdUserTier("tier4");
    keys::Watch.set(countWatch);
}

}  // namespace ma
