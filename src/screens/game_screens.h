#pragma once
// Builds the game scene's screens on the 1080 x 1920 reference canvas and wires their
// components together; lists the node paths the automation driver addresses.
#include <memory>

#include "engine/world.h"
#include "screens/bonus_coins.h"
#include "screens/home_popups.h"
#include "screens/home_state.h"
#include "screens/result_popup.h"
#include "screens/screen_machine.h"
#include "screens/screen_widgets.h"
#include "screens/tutorial.h"
#include "screens/ui_controller.h"

namespace ma {

/// Everything BuildGameScreens made, for the scene and the tests.
struct GameScreens {
    Node::Ptr hudCanvas, bonusCanvas, tutorialCanvas, popupCanvas;
    ScreenMachine* MainCanvas = nullptr;
    ScreenMachine* subCanvas = nullptr;
    ScreenMachine* canvas = nullptr;  ///< the tutorial's own machine
    std::shared_ptr<UIController> uiController;
    std::shared_ptr<HomeState> homeState;
    std::shared_ptr<GamePlayState> gamePlayState;
    std::shared_ptr<CameraZoom> camZoom;
    std::shared_ptr<TutorialControl> tutorialControl;
    std::shared_ptr<TutorialState> tutorialState;
    std::shared_ptr<SettingPopup> settingPopup;
    std::shared_ptr<CharacterInfo> characterInfo;
    std::shared_ptr<NewMap> newMap;
    std::shared_ptr<StageBar> stageBar;
    std::shared_ptr<Dragon> dragon;
    std::shared_ptr<OfflineManager> offlineManager;
    std::shared_ptr<EffectCoin> effectCoin;
    Node::Ptr ButtonSetting;
};

/// Builds every screen of the ordinary stage loop under the world's scene root. No screen
/// state is current afterwards: the battle controller's first frame switches MainCanvas to
/// "HomeState", and the stage resets switch subCanvas.
GameScreens BuildGameScreens(World& world, ScreenGame& game);

/// Every (path, node) pair the driver can address, e.g. "UIController/ButtonStart".
NodePathList GameScreensNodePaths(const GameScreens& screens);

}  // namespace ma
