#pragma once
// The home screen between battles: stage label, coin balance, the two buy buttons with their
// prices, the stage bar, Fight, the PVP and shop entries and the weekly event countdown.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/message_manager.h"
#include "engine/date_time.h"
#include "engine/node.h"
#include "screens/home_popups.h"
#include "screens/screen_machine.h"
#include "screens/screen_seams.h"

namespace ma {

class CameraZoom;
class Dragon;

class HomeState : public CloneableBehaviour<HomeState>, public IMessageHandle {
public:
    std::shared_ptr<CameraZoom> camZoom;
    Node::Ptr TextStage, textCoin;
    std::array<Node::Ptr, 2> TextsPrice;
    std::array<Node::Ptr, 2> ButtonBuy;
    std::array<Picture, 2> SprButtons;  ///< 0 normal, 1 the look of a purchase paid by an ad
    std::shared_ptr<StageBar> stageBar;
    Node::Ptr ButtonPvp, btnShop, shopGem, lockBtn, textTimeEndEventHome;
    int maxTime1Day = 86400;
    int time1Day = 0;
    int day = 0;

    ScreenGame* game = nullptr;
    ScreenMachine* subCanvas = nullptr;
    /// The PVP transition curtain: shown with the change to make behind it, hidden when the
    /// home screen is back (unset: changes are made at once).
    std::function<void(std::function<void()>)> showCurtain;
    std::function<void()> hideCurtain;
    std::shared_ptr<Dragon> dragon;

    void awake() override;
    void onEnable() override;
    void onDestroy() override;
    void Handle(const Message& message) override;

    void PlayGame();
    void PlayPVP();
    void OpenShop();
    void UpdatePrice(double coin);
    void SetUpMapPVE();

    /// The countdown label for a local date-time ("4 DAY 10:00:30").
    static std::string CountdownText(DateTime now);
    /// One tick of the countdown: updates day, time1Day and the label.
    void UpdateCountdown();

    void ListNodePaths(NodePathList& out) const;

private:
    Routine Countdown();
    /// True when the store holds the doubled-coins flag as cleared (a plain 0).
    bool MulCoinStoredCleared();
    RoutineId countdown_ = 0;
    /// The store revision at which the flag was last read as cleared: with no write since,
    /// it still is.
    std::optional<uint64_t> mulCoinClearedAt_;
};

}  // namespace ma
