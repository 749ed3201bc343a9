#pragma once
// Builds the hero shop and the gem shop on their own canvas of the 1080 x 1920 reference
// canvas, wires them to each other and to the battle, and lists their driver paths.
#include <memory>

#include "engine/world.h"
#include "screens/screen_widgets.h"
#include "shop/shop_controller.h"
#include "shop/shop_gem.h"
#include "shop/shop_seams.h"

namespace ma {

struct ShopScreens {
    Node::Ptr canvas;
    std::shared_ptr<ShopController> shop;
    std::shared_ptr<ShopGem> shopGem;
};

/// Both shops, hidden, under the world's scene root. `textJSON` is the hero list; `plusParent`
/// (the home screen's shop button, may be null) gets the plus sign the gem shop hides.
ShopScreens BuildShopScreens(World& world, ShopGame& game, const std::string& textJSON,
                             const Node::Ptr& plusParent);

/// The entry points other screens call: the PVP lobby's change-hero button opens the hero
/// shop, the ticket popup sends a player short of gems to the gem shop. Nothing happens when
/// the game scene has no shops.
void OpenHeroShop();
void OpenGemShop();

/// The back key: closes the top open shop (the gem shop first); false when none is open.
bool CloseTopShop();

/// Every (path, node) pair of the shops the driver can address.
NodePathList ShopScreensNodePaths(const ShopScreens& screens);

}  // namespace ma
