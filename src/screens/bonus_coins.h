#pragma once
// Coins earned outside battles: the flying dragon's offer, the offline earnings popup and the
// coin burst that flies from a result popup to the coin counter.
#include <optional>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/date_time.h"
#include "engine/node.h"
#include "engine/routine.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"
#include "screens/screen_widgets.h"

namespace ma {

/// The dragon that crosses the board when no unit is affordable; tapping it offers coins.
/// It flies in canvas pixels on an interface layer so that a tap goes through the same hit
/// test as every button.
class Dragon : public CloneableBehaviour<Dragon> {
public:
    void onEnable() override;
    void Reset();
    void Move();
    /// The tap on the creature.
    void OnClickDragon();
    void OnClickCollect();
    void OnClickX();

    /// Twice the cheaper unit price.
    static double Offer();

    Node::Ptr PopupExtraCash, TextCoin, ButtonX;
    double coin = 0;
    MotionPtr seq;
    float startX = 0;
    ScreenGame* game = nullptr;
    /// "Fly1" (to the right) or "Fly2" (to the left): the look the renderer shows.
    std::string flyTrigger = "Fly1";

    void ListNodePaths(NodePathList& out) const;

private:
    void Face(bool right);
};

/// The welcome-back popup paying for time away.
class OfflineManager : public CloneableBehaviour<OfflineManager> {
public:
    Node::Ptr OfflinePopup, TextCoin, UIHome;
    double coin = 0;
    ScreenGame* game = nullptr;
    /// Announcements the welcome back never opens over (the new map): while one shows, the
    /// popup waits and opens once it is closed.
    std::vector<Node::Ptr> waitBehind;

    void start() override;
    void CheckTimeOffline();
    void OnClickCollect();
    void OnClickX2Collect();
    void OnClickXOffline();
    /// Pays `amount` and records now as the start of the next absence, in one commit.
    void TakeOffer(double amount);

    /// Coins for `elapsed` seconds away with the cheaper price `price`, capped at 12 hours;
    /// nothing under an hour.
    static std::optional<double> OfflineCoins(double price, float elapsed);
    /// The quit time from "OfflineTime" (the decimal text of the packed 64-bit date value).
    static std::optional<DateTime> StoredQuitTime();

    void ListNodePaths(NodePathList& out) const;

private:
    bool BehindAnnouncement() const;
    void ShowPopup();
    Routine ShowWhenAnnouncementsClose();
};

/// The coin burst after leaving a result popup.
class EffectCoin : public CloneableBehaviour<EffectCoin> {
public:
    Node::Ptr TextCoin, TextCoinResult;
    bool animationEnabled = false;
    void Reset();
    void Done();

private:
    bool arrived_ = false;
};

}  // namespace ma
