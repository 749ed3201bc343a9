/*
 * Runs the hero shop from saved values: ownership, the equipped hero, gems and the shared level
 * come from the keys and become a state of 0, 1 or 2 per entry, which the entry then draws itself.
 * Enabling the node builds or refreshes those states. Selecting an entry sets choosingHero, which
 * the buy and equip buttons act on. Entries keep a raw pointer back to the controller and write
 * into its detail panel and buttons. A purchase goes through shop_save first, and the entry and
 * labels change after it reports success.
 */
#include "shop/shop_controller.h"

#include "battle/hero_damage.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "engine/log.h"
#include "engine/sole_instance.h"
#include "shop/shop_gem.h"
#include "shop/shop_save.h"
#include "telemetry/analytics_controller.h"

namespace ma {

namespace {

constexpr Color kSilhouette = Color(0, 0, 0, 1);

// Null nodes are skipped, so a layout may leave widgets unset.
void show(const Node::Ptr& n, bool on) {
    if (n) n->setActive(on);
}
void text(const Node::Ptr& n, const std::string& t) {
    if (n) n->setText(t);
}
void tint(const Node::Ptr& n, Color c) {
    if (n) n->color = c;
}

void sendChangeText() {
    if (auto* bus = MessageManager::Instance())
        bus->SendMessage(Message(TeeMessageType::OnChangeText));
}

/// The attack factor as the shop reads it (the battle's reader names another default).
float shopAttack() {
    return keys::HeroUpgradeAttack.get(keys::kHeroUpgradeAttackShopDefault);
}

}  // namespace

// HeroItem ---------------------------------------------------------------------------------

void HeroItem::SetID(int id_, const std::string& name_, int price_, int state_,
                     ShopController* shop, const std::string& skill_, bool isComming_) {
    id = id_;
    name = name_;
    price = price_;
    state = state_;
    Shop = shop;
    skill = skill_;
    isComming = isComming_;
    // Comes last because it reads the fields above: Shop receives an equipped entry as its
    // choosingHero and supplies the icon.
    CheckState();
}

// Applies state to the entry's own nodes, then hands over to UpdateInfo, which sets the lock,
// price and upgrade nodes again from isUnlock. That is why states 1 and 2 set isUnlock before the
// final call.
void HeroItem::CheckState() {
    if (state == 2) {
        isUnlock = true;
        show(lockImg, false);
        show(Price, false);
        show(Upgrade, true);
        show(BgEquip, true);
        show(BgChoose, true);
        // The equipped entry makes itself the selection, so a refresh through UpdateShop moves
        // choosingHero back to the hero in use.
        if (Shop) Shop->choosingHero = this;
    } else if (state == 1) {
        show(lockImg, false);
        show(Price, false);
        show(Upgrade, true);
        show(BgEquip, false);
        isUnlock = true;
    } else if (state == 0) {
        show(lockImg, true);
        show(Price, true);
        show(Upgrade, false);
        // An entry shown again after its hero was sold elsewhere keeps no stale marks.
        show(BgEquip, false);
    }
    UpdateInfo();
}

// Redraws the texts and the locked or unlocked look without touching the equip and selection
// marks, so it can run alone after an upgrade. An unlocked entry shows gems held over gems needed:
// 120 held and 200 needed reads "120/200".
void HeroItem::UpdateInfo() {
    text(TextName, name);
    text(textPrice, std::to_string(price));
    if (isUnlock) {
        show(lockImg, false);
        tint(ImgReview, Color::white());
        show(Upgrade, true);
        show(Price, false);
        text(textUpgrade,
             std::to_string(keys::Gem.get()) + "/" + std::to_string(keys::GemRequired.get()));
    } else {
        show(lockImg, true);
        tint(ImgReview, kSilhouette);
        show(Upgrade, false);
        show(Price, true);
    }
    // The placeholder look must come last, because it hides the lock, price or upgrade nodes that
    // the branches above have just shown.
    if (isComming) {
        CommingSoon();
    } else if (ImgReview && Shop && id >= 0 && id < static_cast<int>(Shop->iconHeros.size())) {
        ImgReview->sprite = Shop->iconHeros[static_cast<size_t>(id)];
    }
}

void HeroItem::CommingSoon() {
    show(ImgReview, false);
    text(TextName, "Coming soon");
    if (TextName) TextName->position = Vec3{0, 0, 0};
    show(lockImg, false);
    show(BaseAtt, false);
    // A placeholder has nothing to buy or upgrade.
    show(Price, false);
    show(Upgrade, false);
}

void HeroItem::OnChoose() {
    if (!Shop) return;
    // Clearing every marker first keeps the selection exclusive without having to know which entry
    // was chosen before.
    for (auto& e : Shop->list) show(e->BgChoose, false);
    Shop->choosingHero = this;
    show(BgChoose, true);
    if (state == 2 || state == 1) {
        show(Shop->EquipBtn, true);
        show(Shop->UpgradeBtn, true);
        show(Shop->BuyBtn, false);
        text(Shop->textEquip, state == 2 ? "Equiped" : "Equip");
        if (Shop->imgEquipBtn)
            ui::applyPicture(*Shop->imgEquipBtn, Shop->colorBtn[state == 2 ? 1 : 0]);
    } else {
        show(Shop->EquipBtn, false);
        show(Shop->UpgradeBtn, false);
        show(Shop->BuyBtn, true);
        text(Shop->textPriceBuy, std::to_string(price));
    }
    // A placeholder overrides whatever its state brought up, leaving none of the three buttons
    // visible; OnBuyBtn refuses such an entry as well.
    if (isComming) {
        show(Shop->EquipBtn, false);
        show(Shop->UpgradeBtn, false);
        show(Shop->BuyBtn, false);
    }
    ReviewInfo();
}

// Fills the shop's detail panel for this entry. Level and attack factor are shared by all heroes,
// so the damage figures are the same whichever real hero is shown; name, skill and picture differ.
void HeroItem::ReviewInfo() {
    if (!Shop) return;
    text(Shop->textLevel, "Level " + std::to_string(keys::LevelHero.get()));
    text(Shop->textName, isComming ? "Coming soon" : name);
    if (isComming) {
        text(Shop->textSkill, skill);
        text(Shop->textDame, "???");
        text(Shop->textDameNext, "");
        if (Shop->spriteReview) {
            // A placeholder borrows picture 0 as a black outline, whatever its own id.
            Shop->spriteReview->sprite = Shop->HeroPicture(0);
            Shop->spriteReview->color = kSilhouette;
        }
        return;
    }
    const float f = shopAttack();
    const int32_t damage = HeroDame(f, keys::LevelHero.get());
    // Takes the current damage rather than the level, so it has to follow HeroDame. The result is
    // displayed as an increase, not as a total.
    const int32_t next = HeroDameNext(damage, f);
    // The engine's labels have no rich text: the next level's damage is its own green label.
    text(Shop->textDameNext, "(+" + std::to_string(next) + ")");
    text(Shop->textSkill, skill);
    text(Shop->textDame, std::to_string(damage));
    if (Shop->spriteReview) {
        Shop->spriteReview->sprite = Shop->HeroPicture(id);
        Shop->spriteReview->color = isUnlock ? Color::white() : kSilhouette;
    }
}

// ShopController ---------------------------------------------------------------------------

std::string ShopController::HeroPicture(int id) const {
    // With three pictures, ids 0 to 2 pick their own, while 3 or -1 picks the first. With no
    // pictures the result is an empty string.
    if (id >= 0 && id < static_cast<int>(spriteHeros.size()))
        return spriteHeros[static_cast<size_t>(id)];
    return spriteHeros.empty() ? std::string() : spriteHeros[0];
}

void ShopController::Open() {
    if (node()) node()->setActive(true);
}

bool ShopController::IsOpen() const {
    return node() && node()->activeInHierarchy();
}

void ShopController::onEnable() {
    show(transaction, true);
    // Has to run before the selection is read: it creates or refreshes the entries and, through
    // CheckState, sets choosingHero to the equipped one.
    UpdateShop();
    UpdateTextGem();
    // UpdateShop leaves the buttons in the equipped look, which suits state 2 alone. A selection
    // in another state goes through OnChoose to bring up its own buttons.
    if (choosingHero) {
        choosingHero->ReviewInfo();
        // The buttons follow the selected entry, whichever way the shop was left.
        if (choosingHero->state != 2) choosingHero->OnChoose();
    }
    if (game) game->SetShopIsOpen(true);
}

void ShopController::onDisable() {
    // The gem shop may have taken this screen's place, in which case the game is still told that a
    // shop is open.
    if (game) game->SetShopIsOpen(shopGem && shopGem->IsOpen());
}

void ShopController::onDestroy() {
    leaveInstance(current_, *this);
}

ShopController* ShopController::Current() {
    return runningInstance<ShopController>();
}

void ShopController::SetCurrent(ShopController& shop) {
    becomeInstance(current_, shop);
}

void ShopController::UpdateShop() {
    // Parsing is skipped while records exist, so a textJSON changed after the first successful
    // load has no effect.
    if (listHeroItem.heroItems.empty()) listHeroItem = ParseHeroList(textJSON);
    text(textLevel, "Level " + std::to_string(keys::LevelHero.get()));
    // Written before the states are worked out below, so hero 0 comes out as owned even in a fresh
    // save.
    keys::Hero(0).set(keys::kHeroOwned);
    SetEquipLook(true);
    show(BuyBtn, false);
    show(EquipBtn, true);
    show(UpgradeBtn, true);
    // Levels 1 to 3 reload their price from InitPrice at each refresh. Any other level keeps the
    // price already saved, which is where UpgradeHero stores the next one.
    switch (keys::LevelHero.get()) {
        case 3:
            keys::GemRequired.set(keys::InitPrice(3).get());
            break;
        case 2:
            keys::GemRequired.set(keys::InitPrice(2).get());
            break;
        case 1:
            keys::GemRequired.set(keys::InitPrice(1).get());
            break;
        default:
            break;
    }
    text(textPrice, std::to_string(keys::GemRequired.get()));
    if (imgPrice) ui::applyPicture(*imgPrice, imgPrices[1]);

    const int equipped = keys::HeroUse.get();
    // Entries are matched to records by position. With three records and an empty list, each pass
    // creates an entry; on the next call the same three entries only receive a new state.
    for (size_t i = 0; i < listHeroItem.heroItems.size(); ++i) {
        auto& record = listHeroItem.heroItems[i];
        int state = 0;
        // Equipped requires ownership too. With HeroUse at 2, heroes 0 and 2 owned and hero 1 not,
        // the states are 1, 0 and 2.
        if (keys::Hero(record.id).get() == keys::kHeroOwned) state = equipped == record.id ? 2 : 1;
        if (list.size() > i) {
            list[i]->state = state;
            continue;
        }
        // The price and skill keys take the list position, whereas ownership above takes
        // record.id, so a record's id has to equal its position for both to mean the same hero.
        const int index = static_cast<int>(i);
        record.price = keys::HeroPrice(index, record.price).get();
        record.skill = keys::HeroSkillStringData(index, record.skill).get();
        CreateHero(record.id, record.name, record.price, state, record.skill, record.isComming);
    }
    // A second pass, once all states are known, draws the entries and clears the selection marker
    // that CheckState lights for the equipped one.
    for (auto& e : list) {
        e->CheckState();
        show(e->BgChoose, false);
    }
}

void ShopController::CreateHero(int id, const std::string& name, int price, int state,
                                const std::string& skill, bool isComming) {
    // With no template or container, or a node without a HeroItem, nothing is added and UpdateShop
    // tries again at its next call.
    if (!heroItemTemplate || !baseHeroItem) return;
    Node::Ptr entry = heroItemTemplate(baseHeroItem);
    auto item = entry ? entry->getBehaviour<HeroItem>() : nullptr;
    if (!item) return;
    item->SetID(id, name, price, state, this, skill, isComming);
    // The list shares ownership of the entry, which keeps the raw choosingHero pointer valid while
    // the entry stays in it.
    list.push_back(item);
}

void ShopController::UpdateTextGem() {
    text(textGem, std::to_string(keys::Gem.get()));
    text(textShard, std::to_string(keys::Shard.get()));
}

void ShopController::OpenGemShopInstead() {
    // The gem shop opens before this node is switched off, so onDisable finds it open and the game
    // keeps its shop flag.
    if (shopGem) shopGem->Open();
    if (node()) node()->setActive(false);
}

void ShopController::SetEquipLook(bool equipped) {
    text(textEquip, equipped ? "Equiped" : "Equip");
    if (imgEquipBtn) ui::applyPicture(*imgEquipBtn, colorBtn[equipped ? 1 : 0]);
}

void ShopController::OnBuyBtn() {
    HeroItem* h = choosingHero;
    if (!h || h->isComming) return;
    if (keys::Hero(h->id).get() == keys::kHeroOwned) {
        // Sold meanwhile in the gem shop: nothing to pay, the buttons catch up.
        if (h->state == 0) h->state = 1;
        h->CheckState();
        h->OnChoose();
        return;
    }
    // A balance equal to the price is enough: at a price of 300, 300 gems go on to the purchase
    // and 299 lead to the gem shop.
    if (keys::Gem.get() < h->price) {
        OpenGemShopInstead();
        return;
    }
    // Checks ownership and balance again, then writes gems and hero in one transaction. On refusal
    // the entry must stay as it is.
    if (!shop_save::BuyHero(h->id, h->price)) return;
    h->state = 1;
    // CheckState sets isUnlock, which ReviewInfo, reached through OnChoose, needs in order to drop
    // the silhouette.
    h->CheckState();
    h->OnChoose();
    UpdateTextGem();
    sendChangeText();
    AnalyticsController::Instance().LogEvent("Hero", Parameter("Hero", std::to_string(h->id)));
}

void ShopController::OnEquipBtn() {
    HeroItem* h = choosingHero;
    // Only an owned entry that is not yet equipped passes; a locked or already equipped one
    // changes nothing.
    if (!h || h->state != 1) return;
    // Everyone is demoted and redrawn before h is promoted, so no two entries hold state 2.
    for (auto& e : list) {
        if (e->state == 2) e->state = 1;
        e->CheckState();
    }
    h->state = 2;
    h->CheckState();
    // The save names the new hero before the game is told to create it.
    keys::HeroUse.set(h->id);
    if (game) game->OnCreateHero();
    SetEquipLook(true);
}

void ShopController::OnUpdateBtn() {
    // Read before the upgrade, which overwrites level, gems and price; the next price is worked
    // out from the old level and the old price.
    const int32_t L = keys::LevelHero.get();
    const int32_t G = keys::Gem.get();
    const int32_t P = keys::GemRequiredForUpgrade();
    if (G < P) {
        OpenGemShopInstead();
        return;
    }
    // From level 1 the next price is InitPrice(2). From level 3 on it is P plus HeroUpgradePrice,
    // so 100 with a step of 50 gives 150, or the limit once P has reached it.
    if (!shop_save::UpgradeHero(P, shop_save::NextUpgradePrice(L, P))) return;
    // Every upgrade reaches the hero on the board, not only the first two: the gems just
    // spent must show in the next battle.
    if (game) game->OnCreateHero();
    UpdateTextGem();
    text(textPrice, std::to_string(keys::GemRequired.get()));
    if (choosingHero) choosingHero->ReviewInfo();
    // Gems and upgrade price are shared, so every entry's counter is redrawn, not just the
    // selected one.
    for (auto& e : list) e->UpdateInfo();
    sendChangeText();
    AnalyticsController::Instance().SpendGem(Spent_gem::Up_Hero, keys::GemRequired.get(),
                                             TypeOfMethod::spend_gem);
}

void ShopController::OnGemBtn() {
    if (shopGem) shopGem->Open();
}

void ShopController::BackBtn() {
    // The gem bar is hidden on this way out only; OpenGemShopInstead leaves it up because the gem
    // shop uses the same bar.
    show(transaction, false);
    if (node()) node()->setActive(false);
}

void ShopController::ListNodePaths(NodePathList& out) const {
    out.push_back({"ShopController/BuyBtn", BuyBtn});
    out.push_back({"ShopController/EquipBtn", EquipBtn});
    out.push_back({"ShopController/UpgradeBtn", UpgradeBtn});
    out.push_back({"ShopController/GemBtn", GemBtn});
    out.push_back({"ShopController/BackBtn", BackButton});
    out.push_back({"ShopController/textEquip", textEquip});
    out.push_back({"ShopController/textDame", textDame});
    out.push_back({"ShopController/textDameNext", textDameNext});
    out.push_back({"ShopController/textSkill", textSkill});
    out.push_back({"ShopController/textLevel", textLevel});
    out.push_back({"ShopController/textName", textName});
    out.push_back({"ShopController/textPrice", textPrice});
    out.push_back({"ShopController/textPriceBuy", textPriceBuy});
    out.push_back({"ShopController/spriteReview", spriteReview});
    out.push_back({"ShopController/transaction", transaction});
    out.push_back({"ShopController/textGem", textGem});
    out.push_back({"ShopController/textShard", textShard});
    out.push_back({"ShopController/baseHeroItem", baseHeroItem});
    // Only the shop's own node is checked, because shared_from_this is called through it; the
    // pointers above are listed even when null.
    if (node()) out.push_back({"ShopController", node()->shared_from_this()});
}

}  // namespace ma
