/*
 * Fills the home scene's popups and stage bar from static data and saved keys, writing text,
 * pictures, colours and positions into nodes that were assigned beforehand. The unit list is the
 * largest part: it picks a range of unit ids, reuses or clones one card per unit, and has each
 * card draw itself as owned or locked. The settings part reads its two switches at start and saves
 * each one again on every click. Most node references may be null, and the code then skips that
 * piece of the display.
 */
#include "screens/home_popups.h"

#include <cmath>

#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

// --- StageBar ---------------------------------------------------------------------------------

void StageBar::Show() {
    // Ten levels make one map: slots 0 to 8 stand for stages and slot 9 shows the map's picture.
    // Level 23 gives map 2 and current slot 3, so slots 0-2 get picture 1 (passed), slot 3 gets
    // picture 2 (current) and slots 4-8 get picture 0 (ahead). At level 29 the current index is 9,
    // so all nine stage slots show as passed.
    if (!Base) return;
    const int level = StaticData::level;
    for (size_t i = 0; i < Base->childCount(); ++i) {
        Node& slot = *Base->child(i);
        if (i == 9) {
            if (sprMaps.empty()) continue;
            size_t map = static_cast<size_t>(level / 10);
            if (map >= sprMaps.size()) {
                // More stages than map pictures: keep showing the last map.
                log::warning("Stage bar has no picture for map " + std::to_string(map));
                map = sprMaps.size() - 1;
            }
            ui::applyPicture(slot, sprMaps[map]);
            continue;
        }
        const int current = level % 10;
        const int idx = static_cast<int>(i);
        ui::applyPicture(slot, sprStages[idx == current ? 2 : (idx < current ? 1 : 0)]);
    }
}

// --- NewMap -----------------------------------------------------------------------------------

void NewMap::Show(int id) {
    // An id outside the list, negative ones included, falls back to the last picture; with an
    // empty list the node keeps what it already shows.
    if (!ImgReview) return;
    if (id < 0 || static_cast<size_t>(id) >= spriteMap.size()) {
        log::warning("New-map popup has no picture for map " + std::to_string(id));
        if (spriteMap.empty()) return;
        id = static_cast<int>(spriteMap.size()) - 1;
    }
    ui::applyPicture(*ImgReview, spriteMap[static_cast<size_t>(id)]);
}

// --- ItemInfo ---------------------------------------------------------------------------------

namespace {
std::string wholeNumber(float v) {
    // Truncation drops the fraction toward zero, so 12.9 reads "12"; going through an integer also
    // keeps to_string from printing decimals.
    return std::to_string(static_cast<long long>(std::trunc(v)));
}
}  // namespace

void ItemInfo::UpdateInfo(const std::string& name, float hp, float dame, const Picture& spr,
                          bool isUnlock) {
    // A card that showed "Coming soon" before gets its picture and statistics back.
    if (ImgReview) ImgReview->setActive(true);
    if (BaseAtt) BaseAtt->setActive(true);
    if (TextName) TextName->setText(name);
    if (ImgReview) ui::applyPicture(*ImgReview, spr);
    // Despite its name, a true isUnlock selects the locked look: lock shown, "?" for both
    // statistics and a blackened picture.
    if (isUnlock) {
        if (Lock) Lock->setActive(true);
        if (TextHP) TextHP->setText("?");
        if (TextDame) TextDame->setText("?");
        // Components beyond 1 clamp, so the locked unit shows as an opaque silhouette.
        if (ImgReview) ImgReview->color = Color(0, 0, 0, 1);
    } else {
        if (Lock) Lock->setActive(false);
        if (TextHP) TextHP->setText(wholeNumber(hp));
        if (TextDame) TextDame->setText(wholeNumber(dame));
        if (ImgReview) ImgReview->color = Color::white();
    }
}

void ItemInfo::CommingSoon() {
    if (ImgReview) ImgReview->setActive(false);
    if (TextName) {
        TextName->setText("Coming soon");
        TextName->position = {0, 0, 0};
    }
    if (BaseAtt) BaseAtt->setActive(false);
    if (Lock) Lock->setActive(false);
}

void ItemInfo::ShowNewChar(float hp, float dame, const Picture& spr) {
    // Changes only the picture and the two numbers; the name, the lock and the statistics block
    // stay as they were.
    if (ImgReview) {
        ImgReview->setActive(true);
        ui::applyPicture(*ImgReview, spr);
        ImgReview->color = Color::white();
    }
    if (TextHP) TextHP->setText(wholeNumber(hp));
    if (TextDame) TextDame->setText(wholeNumber(dame));
}

void ItemInfo::remapReferences(const CloneMap& map) {
    // After a clone these references still point at the template's nodes. Looping over the
    // members' addresses lets each be replaced in place, so a new node field must be added to this
    // list too, or the copy would write into the template.
    for (Node::Ptr* p : {&ImgReview, &TextName, &TextHP, &TextDame, &Lock, &BaseAtt})
        *p = map.map(*p);
}

// --- CharacterInfo ----------------------------------------------------------------------------

Picture CharacterInfo::UnitPicture(int id) {
    Picture p;
    p.visual = Visual::Sprite;
    // An id outside List_ID yields a sprite picture with no name assigned.
    if (id >= 0 && static_cast<size_t>(id) < StaticData::List_ID.size())
        p.sprite = "unit:" + StaticData::List_ID[static_cast<size_t>(id)];
    return p;
}

void CharacterInfo::awake() {
    // Matches the place OnClickShow gives the bar for a non-zero id.
    if (Bar) Bar->position = {-161, 308, 0};
}

void CharacterInfo::OnClickShow(int id) {
    if (!Content) return;
    // Id 0 lists the melee units, any other id the ranged ones. Both limits are inclusive indexes
    // into List_ID: with maxMelee 4 and maxRange 9, the lists are 0-4 and 5-9.
    const int first = id == 0 ? 0 : StaticData::maxMelee + 1;
    const int last = id == 0 ? StaticData::maxMelee : StaticData::maxRange;
    if (Bar) motion::moveXTo(Bar, id == 0 ? 161.f : -161.f, 0.5f);
    const std::string unlocked = keys::CharUnlock.get();
    size_t k = 0;
    // Cards from earlier calls are reused, and the template is cloned only when the index has no
    // child yet. The result is null without a template or when the child has no ItemInfo.
    auto cardAt = [&](size_t index) -> std::shared_ptr<ItemInfo> {
        Node::Ptr n = Content->child(index);
        if (!n) {
            if (!cardTemplate) return nullptr;
            n = Content->addChild(cardTemplate->clone());
            n->setActive(true);
        }
        // Scale and position are set on reused cards as well. Index 5 is column 1, row 1, which
        // lands at x -115, y -10.
        n->scale = {1, 1, 1};
        // Four cards a row.
        n->position = {-345.f + static_cast<float>(index % 4) * 230.f,
                       -330.f + static_cast<float>(index / 4) * 320.f, 0};
        return n->getBehaviour<ItemInfo>();
    };
    for (int i = first; i <= last; ++i, ++k) {
        auto card = cardAt(k);
        if (!card) continue;
        const std::string& idStr = StaticData::List_ID[static_cast<size_t>(i)];
        std::optional<UnitCard> t = game ? game->UnitTemplate(i) : std::nullopt;
        if (!t) {
            log::warning("Unit info has no template for " + idStr + "; showing it locked");
            card->UpdateInfo(idStr, 0, 0, UnitPicture(i), true);
            continue;
        }
        const std::string& tid = t->IdStr.empty() ? idStr : t->IdStr;
        // A unit counts as owned when its id text occurs anywhere in the saved string, so this
        // flag is true for units still locked.
        const bool isUnlock = unlocked.find(tid) == std::string::npos;
        Picture spr = static_cast<size_t>(i) < SprChars.size() ? SprChars[static_cast<size_t>(i)]
                                                               : UnitPicture(i);
        card->UpdateInfo(t->name, t->MaxHP, t->Dame, spr, isUnlock);
    }
    // Here k equals the number of units listed, so the placeholder takes the slot right after the
    // last one.
    if (auto card = cardAt(k)) card->CommingSoon();
}

std::shared_ptr<ItemInfo> CharacterInfo::Card(size_t k) const {
    if (!Content) return nullptr;
    auto n = Content->child(k);
    return n ? n->getBehaviour<ItemInfo>() : nullptr;
}

size_t CharacterInfo::CardCount() const {
    return Content ? Content->childCount() : 0;
}

// --- SettingPopup -----------------------------------------------------------------------------

void SettingPopup::ShowSwitch(const Node::Ptr& box, const Node::Ptr& dot, bool on) {
    if (box) ui::applyPicture(*box, on ? sprBoxOn : sprBoxOff);
    if (dot) dot->position = {on ? 32.5f : -34.f, 2.399941f, 0};
}

void SettingPopup::start() {
    // The saved value is inverted: 0 means on and 1 means off, and the click handlers write it the
    // same way.
    isSound = keys::Sound.get() == 0;
    isVibration = keys::Vibration.get() == 0;
    ShowSwitch(BoxViewSound, DotSound, isSound);
    ShowSwitch(BoxViewVibration, DotVibration, isVibration);
    if (TextVersion) TextVersion->setText(versionText);
}

void SettingPopup::OnClickSound() {
    isSound = !isSound;
    if (BoxViewSound) ui::applyPicture(*BoxViewSound, isSound ? sprBoxOn : sprBoxOff);
    // A click slides the dot over 0.3, whereas ShowSwitch puts it in place at once for the first
    // display.
    if (DotSound) motion::moveXTo(DotSound, isSound ? 32.5f : -34.f, 0.3f);
    keys::Sound.set(isSound ? 0 : 1);
}

void SettingPopup::OnClickVibration() {
    isVibration = !isVibration;
    if (BoxViewVibration) ui::applyPicture(*BoxViewVibration, isVibration ? sprBoxOn : sprBoxOff);
    if (DotVibration) motion::moveXTo(DotVibration, isVibration ? 32.5f : -34.f, 0.3f);
    const int stored = isVibration ? 0 : 1;
    keys::Vibration.set(stored);
    log::debug("Vibration " + std::to_string(stored));
}

}  // namespace ma
