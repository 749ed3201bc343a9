#pragma once
// The hero shop: the list of heroes, buying them with gems, equipping one, and the shared
// hero level with its upgrade price; plus one entry of the list (HeroItem).
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "screens/screen_widgets.h"
#include "shop/hero_list.h"
#include "shop/shop_seams.h"

namespace ma {

class ShopController;
class ShopGem;

/// One entry of the hero list.
class HeroItem : public Behaviour {
public:
    int id = 0;
    std::string name;
    int price = 0;
    std::string skill;
    bool isComming = false;
    int state = 0;  ///< 0 locked, 1 owned, 2 equipped
    bool isUnlock = false;
    Node::Ptr ImgReview, TextName, lockImg, Price, textPrice, Upgrade, textUpgrade, BgEquip,
        BgChoose, BaseAtt;
    ShopController* Shop = nullptr;

    void SetID(int id, const std::string& name, int price, int state, ShopController* shop,
               const std::string& skill, bool isComming);
    void CheckState();
    void UpdateInfo();
    void OnChoose();
    void ReviewInfo();
    void CommingSoon();
};

class ShopController : public Behaviour {
public:
    /// The running game's hero shop, or null (registered when the shops are built).
    static ShopController* Current();
    static void SetCurrent(ShopController& shop);

    std::string textJSON;
    HeroListShop listHeroItem;
    std::vector<std::shared_ptr<HeroItem>> list;
    HeroItem* choosingHero = nullptr;
    /// The entry template: makes one entry (with its HeroItem) under the container.
    std::function<Node::Ptr(const Node::Ptr& container)> heroItemTemplate;
    Node::Ptr baseHeroItem;
    // Detail panel.
    Node::Ptr spriteReview, textName, textDame, textDameNext, textSkill, textLevel, textPrice,
        textPriceBuy, imgPrice;
    std::array<Picture, 2> imgPrices;
    // Buttons.
    Node::Ptr UpgradeBtn, BuyBtn, EquipBtn, imgEquipBtn, textEquip, GemBtn, BackButton;
    std::array<Picture, 2> colorBtn;  ///< 0 "Equip", 1 "Equiped"
    std::vector<std::string> spriteHeros, iconHeros;
    ShopGem* shopGem = nullptr;
    Node::Ptr transaction, textGem, textShard;
    ShopGame* game = nullptr;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void UpdateShop();
    void UpdateTextGem();
    void CreateHero(int id, const std::string& name, int price, int state, const std::string& skill,
                    bool isComming);
    void OnBuyBtn();
    void OnEquipBtn();
    void OnUpdateBtn();
    void OnGemBtn();
    void BackBtn();

    /// Shows the hero shop (the PVP lobby's change-hero panel and the gem shop open it).
    void Open();
    bool IsOpen() const;
    /// The large picture of hero `id` (the first one stands in for unknown ids).
    std::string HeroPicture(int id) const;

    void ListNodePaths(NodePathList& out) const;

private:
    static inline ShopController* current_ = nullptr;
    void OpenGemShopInstead();
    void SetEquipLook(bool equipped);
};

}  // namespace ma
