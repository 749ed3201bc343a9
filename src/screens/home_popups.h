#pragma once
// The small screens opened from the home screen or the HUD: the stage bar, the new-map
// popup, the unit-info popup with its cards and the settings popup.
#include <array>
#include <string>
#include <vector>

#include "core/game_info.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"
#include "screens/screen_widgets.h"

namespace ma {

/// The home screen's row of nine stage dots and the picture of the current map.
class StageBar : public CloneableBehaviour<StageBar> {
public:
    Node::Ptr Base;
    std::array<Picture, 3> sprStages;  ///< 0 ahead, 1 done, 2 current
    std::vector<Picture> sprMaps;      ///< one per map of ten stages
    void Show();
};

/// The popup announcing a new map of ten stages.
class NewMap : public CloneableBehaviour<NewMap> {
public:
    Node::Ptr ImgReview;
    std::vector<Picture> spriteMap;
    void Show(int id);
};

/// One unit card of the unit-info popup (also the new-unit popup's card).
class ItemInfo : public CloneableBehaviour<ItemInfo> {
public:
    Node::Ptr ImgReview, TextName, TextHP, TextDame, Lock, BaseAtt;
    void UpdateInfo(const std::string& name, float hp, float dame, const Picture& spr,
                    bool isUnlock);
    void CommingSoon();
    void ShowNewChar(float hp, float dame, const Picture& spr);
    void remapReferences(const CloneMap& map) override;
};

/// The unit-info popup: a melee and a range tab listing every unit kind.
class CharacterInfo : public CloneableBehaviour<CharacterInfo> {
public:
    Node::Ptr Content;
    Node::Ptr cardTemplate;
    Node::Ptr Bar;
    std::vector<Picture> SprChars;  ///< one per List_ID index
    ScreenGame* game = nullptr;
    void awake() override;
    void OnClickShow(int id);
    /// The card shown at position k of the list (null when there are fewer).
    std::shared_ptr<ItemInfo> Card(size_t k) const;
    size_t CardCount() const;
    /// Unit art for a List_ID index ("unit:m1" …).
    static Picture UnitPicture(int id);
};

/// The settings popup: sound and vibration switches and the version text.
class SettingPopup : public CloneableBehaviour<SettingPopup> {
public:
    Node::Ptr BoxViewSound, BoxViewVibration, DotSound, DotVibration, TextVersion;
    Picture sprBoxOn, sprBoxOff;
    bool isSound = true;
    bool isVibration = true;
    std::string versionText = kGameVersion;
    void start() override;
    void OnClickSound();
    void OnClickVibration();

private:
    void ShowSwitch(const Node::Ptr& box, const Node::Ptr& dot, bool on);
};

}  // namespace ma
