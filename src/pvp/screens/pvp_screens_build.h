#pragma once
// Builds the PVP screens into the game scene's machines on the 1080 x 1920 reference canvas,
// wires them together, and lists the node paths the automation driver addresses.
#include <memory>

#include "engine/world.h"
#include "pvp/screens/pvp_screens.h"
#include "screens/game_screens.h"

namespace ma {

/// Everything BuildPVPScreens made.
struct PVPScreens {
    std::shared_ptr<PVP> pvp;
    std::shared_ptr<PVPInfor> pvpInfor;
    std::shared_ptr<ViewRank> viewRank;
    std::shared_ptr<WinPVP> winPVP;
    std::shared_ptr<LosePVP> losePVP;
    std::shared_ptr<SetUpNameState> setUpName;
    std::shared_ptr<GamePlayPVPState> gamePlayPVP;
    std::shared_ptr<FindOpponent> findOpponent;
    std::shared_ptr<RankUp> rankUp;
    ScreenMachine* bg = nullptr;
    Node::Ptr curtainCanvas, introCanvas;
    /// The guided first match's objects, for the battle controller.
    Node::Ptr hand, blackScreenPVP;
    std::vector<Node::Ptr> listMask, listBtnMaks;
};

/// Builds the lobby under subCanvas "PVP", the choose screen under MainCanvas child 4, the
/// curtain and the guided first match's overlay, and connects the home screen's PVP entry.
PVPScreens BuildPVPScreens(World& world, GameScreens& screens, PvpScreenRules& rules,
                           PvpScreenGame& game);

NodePathList PVPScreensNodePaths(const PVPScreens& screens);

}  // namespace ma
