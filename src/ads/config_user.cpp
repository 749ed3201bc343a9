#include "ads/config_user.h"

#include "core/saved_keys.h"
#include "engine/engine.h"

namespace ma {

void ConfigUser::awake() {
    if (!instance) instance = this;
    if (instance == this) world()->keepAcrossScenes(node()->shared_from_this());
}

void ConfigUser::start() {
    if (instance != this) {
        node()->destroy();
        return;
    }
    // Read on the first frame, so the values the boot sees are the ones counted from.
    if (!loaded_) countWatch = keys::Watch.get();
    loaded_ = true;
}

void ConfigUser::onDestroy() {
    if (instance == this) instance = nullptr;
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
