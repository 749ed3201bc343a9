/*
 * Builds the node trees of the hero shop and the gem shop in code, fills the controllers' fields
 * with the nodes they later change, and connects presses to controller methods. BuildShopScreens
 * parses the hero list first, then adds the hero shop, the gem shop, the shared gem bar and the
 * information popup to one canvas, in that order so that later ones lie on top. Both controllers
 * hold pointers to each other and are registered as current, which is how the free functions at
 * the end open and close the shops without a ShopScreens at hand.
 */
#include "shop/shop_screens.h"

#include "engine/node_paths.h"

namespace ma {

namespace {

using namespace ui;
namespace pal = ui::palette;

constexpr Color kShopBg = Color(0.1f, 0.09f, 0.22f, 1);
constexpr Color kGemBg = Color(0.06f, 0.16f, 0.24f, 1);
constexpr Color kHeader = Color(0.05f, 0.06f, 0.14f, 1);
// The colour of the next damage value beside the present one; 0.039 * 255 rounds to 10 (0A) and
// 0.945 * 255 to 241 (F1).
constexpr Color kNextGreen = Color(0.039f, 0.945f, 0.0f, 1);  // #0AF100

Node::Ptr backButton(const Node::Ptr& parent, std::function<void()> fn) {
    auto b = button(parent, "BackBtn", "<", {110, 110}, {-450, -860}, pal::kRed, std::move(fn), 72);
    // Half of the 110 side, which turns the square button into a circle.
    b->cornerRadius = 55;
    return b;
}

/// The gem and shard bar shared by both shops.
void buildGemBar(ShopController& shop, const Node::Ptr& canvas) {
    // The bar spans x from -230 to 410, clear of the back button, whose right edge is at -395.
    auto bar = panel(canvas, "GemBar", {640, 100}, {90, -860}, pal::kDark, 50);
    sprite(bar, "GemIcon", "icon:gem", {80, 80}, {-270, 0});
    shop.textGem = label(bar, "TextGem", "0", {190, 80}, {-145, 0}, 54, pal::kGold);
    sprite(bar, "ShardIcon", "icon:shard", {80, 80}, {20, 0});
    shop.textShard = label(bar, "TextShard", "0", {170, 80}, {140, 0}, 54, Color::hex(0xb8f0ff));
    // The press handler captures this plain pointer by value; it owns nothing, so the controller
    // has to outlive the button.
    ShopController* s = &shop;
    shop.GemBtn = button(
        bar, "GemBtn", "+", {84, 84}, {270, 0}, pal::kGreen, [s] { s->OnGemBtn(); }, 64);
    shop.GemBtn->cornerRadius = 42;
    shop.transaction = bar;
    // The bar hangs on the canvas and not on a shop root, so showing or hiding a shop does not
    // touch it; it has to be switched through `transaction`.
    bar->setActive(false);
}

/// One entry of the hero list, made when the shop first refreshes.
Node::Ptr makeHeroItem(const Node::Ptr& container) {
    // The number of children already there is the new item's index, so the container must hold
    // nothing but hero items: an extra child would shift both the grid place and the driver path.
    const int index = static_cast<int>(container->children().size());
    // Four columns, 260 apart, centred on x = 0. Index 5 gives column 1 and row 1, so x = -390 +
    // 260 = -130 and y = 360.
    const float x = -390.f + static_cast<float>(index % 4) * 260.f;
    const float y = static_cast<float>(index / 4) * 360.f;
    auto root = group(container, "HeroItem" + std::to_string(index), {250, 340}, {x, y});
    root->raycastTarget = true;
    auto item = root->addBehaviour<HeroItem>();
    HeroItem* h = item.get();
    root->onClick = [h] { h->OnChoose(); };
    // Made before the face so that it lies behind it: the face is 22 units smaller each way, which
    // leaves a gold rim 11 units wide when the item is chosen.
    item->BgChoose = panel(root, "BgChoose", {250, 340}, {0, 0}, pal::kGold, 34);
    panel(root, "Face", {228, 318}, {0, 0}, pal::kPanelEdge, 28);
    panel(root, "IconTile", {200, 200}, {0, -40}, Color(0.12f, 0.16f, 0.36f, 1), 30);
    item->ImgReview = sprite(root, "ImgReview", "hero_icon:0", {200, 200}, {0, -40});
    item->lockImg = sprite(root, "lockImg", "icon:lock", {90, 90}, {0, -40});
    item->BaseAtt = sprite(root, "BaseAtt", "icon:sword", {56, 56}, {84, 34});
    item->TextName = label(root, "TextName", "", {224, 50}, {0, 96}, 36);
    // The price and the upgrade progress below take the same place on the item, so showing both at
    // once would overlap them.
    item->Price = group(root, "Price", {220, 50}, {0, 140});
    sprite(item->Price, "Gem", "icon:gem", {44, 44}, {-60, 0});
    item->textPrice = label(item->Price, "textPrice", "0", {130, 46}, {20, 0}, 36, pal::kGold);
    item->Upgrade = group(root, "Upgrade", {220, 50}, {0, 140});
    sprite(item->Upgrade, "Gem", "icon:gem", {40, 40}, {-70, 0});
    item->textUpgrade = label(item->Upgrade, "textUpgrade", "0/10", {150, 44}, {15, 0}, 32);
    item->BgEquip = panel(root, "BgEquip", {200, 46}, {0, -146}, pal::kGreen, 23);
    label(item->BgEquip, "Text", "EQUIPPED", {190, 40}, {0, 0}, 28);
    // The sixth item is registered as "ShopController/list[5]", and its parts under that path,
    // such as "ShopController/list[5]/textPrice".
    const std::string base = "ShopController/list[" + std::to_string(index) + "]";
    NodePaths::add(base, root);
    // The temporary vector lives until the loop ends, so the references to its names and nodes
    // stay valid in the body.
    for (auto& [name, node] :
         std::vector<std::pair<std::string, Node::Ptr>>{{"ImgReview", item->ImgReview},
                                                        {"TextName", item->TextName},
                                                        {"lockImg", item->lockImg},
                                                        {"Price", item->Price},
                                                        {"textPrice", item->textPrice},
                                                        {"Upgrade", item->Upgrade},
                                                        {"textUpgrade", item->textUpgrade},
                                                        {"BgEquip", item->BgEquip},
                                                        {"BgChoose", item->BgChoose},
                                                        {"BaseAtt", item->BaseAtt}})
        NodePaths::add(base + "/" + name, node);
    return root;
}

void buildHeroShop(ShopController& s, const Node::Ptr& root) {
    ShopController* sp = &s;
    auto bg = panel(root, "Background", {1080, 1920}, {0, 0}, kShopBg, 0);
    // Takes the presses that miss the shop's own controls, so they do not fall through to what
    // lies under the shop.
    bg->raycastTarget = true;
    label(root, "Title", "HEROES", {600, 110}, {0, -740}, 84, pal::kGold);

    auto detail = panel(root, "Detail", {1000, 700}, {0, -320}, pal::kPanel, 48);
    panel(detail, "Stage", {430, 430}, {-250, -40}, Color(0.08f, 0.1f, 0.24f, 1), 40);
    s.spriteReview = sprite(detail, "spriteReview", "hero:0", {420, 420}, {-250, -40});
    s.textName = label(detail, "textName", "", {500, 90}, {230, -270}, 64, pal::kGold);
    s.textLevel = label(detail, "textLevel", "Level 1", {500, 70}, {230, -190}, 48);
    sprite(detail, "DameIcon", "icon:sword", {60, 60}, {80, -105});
    s.textDame = label(detail, "textDame", "5", {170, 70}, {190, -105}, 56);
    s.textDameNext = label(detail, "textDameNext", "", {200, 70}, {360, -105}, 50, kNextGreen);
    s.textSkill = label(detail, "textSkill", "", {500, 250}, {230, 70}, 36);
    s.textSkill->textWrap = true;

    s.UpgradeBtn = button(
        detail, "UpgradeBtn", "UPGRADE", {420, 150}, {-250, 420}, pal::kBlue,
        [sp] { sp->OnUpdateBtn(); }, 48);
    // Moves the caption up to make room for the price row at y = 36; this relies on button()
    // naming its caption node "Text".
    s.UpgradeBtn->find("Text")->position.y = -30;
    s.imgPrice = sprite(s.UpgradeBtn, "imgPrice", "icon:gem", {50, 50}, {-50, 36});
    s.textPrice = label(s.UpgradeBtn, "textPrice", "10", {160, 56}, {40, 36}, 44, pal::kGold);
    // The order matters to code that picks by index: 0 is the coin picture, 1 the gem.
    s.imgPrices = {Picture{"icon:coin", Color::white(), Visual::Sprite},
                   Picture{"icon:gem", Color::white(), Visual::Sprite}};

    s.EquipBtn = button(
        detail, "EquipBtn", "Equiped", {420, 150}, {250, 420}, pal::kGreen,
        [sp] { sp->OnEquipBtn(); }, 52);
    // The same node as the button, so changing this picture repaints the button itself.
    s.imgEquipBtn = s.EquipBtn;
    s.textEquip = s.EquipBtn->find("Text")->shared_from_this();
    // Index 0 is the green look for a hero that can be equipped, index 1 the grey one for the hero
    // already equipped.
    s.colorBtn = {Picture{"button:equip", pal::kGreen, Visual::RoundRect},
                  Picture{"button:equiped", pal::kGrey, Visual::RoundRect}};

    s.BuyBtn = button(
        detail, "BuyBtn", "BUY", {520, 150}, {0, 420}, pal::kOrange, [sp] { sp->OnBuyBtn(); }, 52);
    s.BuyBtn->find("Text")->position.y = -30;
    sprite(s.BuyBtn, "Gem", "icon:gem", {50, 50}, {-50, 36});
    s.textPriceBuy = label(s.BuyBtn, "textPriceBuy", "0", {160, 56}, {40, 36}, 44, pal::kGold);
    // The buy button spans x from -260 to 260 and overlaps both the upgrade and the equip button,
    // so it starts hidden and is meant to replace them.
    s.BuyBtn->setActive(false);

    // Stays empty here; the items are added later through the template function, with this group
    // as their container.
    s.baseHeroItem = group(root, "baseHeroItem", {1040, 360}, {0, 440});
    s.heroItemTemplate = &makeHeroItem;
    s.BackButton = backButton(root, [sp] { sp->BackBtn(); });
}

/// One hero offer card of the gem shop: the card itself buys, as does its price button.
Node::Ptr offerCard(ShopGem& g, const Node::Ptr& content, int card, const std::string& name,
                    int32_t price) {
    ShopGem* gp = &g;
    // Cards count from 0 but the offered heroes from 1: card 0 sells hero 1 and shows "hero:1",
    // card 1 sells hero 2. Hero 0 has no card.
    const int id = card + 1;
    auto c = panel(content, "listBuyHero" + std::to_string(card), {470, 500},
                   {card == 0 ? -255.f : 255.f, -240}, pal::kPanel, 40);
    c->raycastTarget = true;
    c->onClick = [gp, id] { gp->BuyHero(id); };
    label(c, "Name", name, {320, 70}, {-45, -195}, 50, pal::kGold);
    sprite(c, "Picture", "hero:" + std::to_string(id), {300, 300}, {0, -20});
    g.btnInfo[static_cast<size_t>(card)] = button(
        c, "BtnInfo", "i", {76, 76}, {180, -215}, pal::kBlue, [gp, id] { gp->BtnInfo(id); }, 48);
    g.btnInfo[static_cast<size_t>(card)]->cornerRadius = 38;
    auto buy =
        button(c, "BtnBuy", "", {360, 100}, {0, 180}, pal::kGreen, [gp, id] { gp->BuyHero(id); });
    sprite(buy, "Gem", "icon:gem", {60, 60}, {-70, 0});
    // The price is written once, from the value passed at build time, so the caption does not
    // follow later changes.
    label(buy, "Price", std::to_string(price), {180, 70}, {40, 0}, 56, pal::kGold);
    g.btnBuy[static_cast<size_t>(card)] = buy;
    return c;
}

void buildGemShop(ShopGem& g, const Node::Ptr& root, const std::string& nameHero1,
                  const std::string& nameHero2) {
    ShopGem* gp = &g;
    auto bg = panel(root, "Background", {1080, 1920}, {0, 0}, kGemBg, 0);
    bg->raycastTarget = true;
    g.content = group(root, "content", {1080, 1920}, {0, 0});
    label(g.content, "HeroesTitle", "HERO OFFERS", {700, 80}, {0, -540}, 56);
    g.listBuyHero[0] = offerCard(g, g.content, 0, nameHero1, ShopGem::kPriceHero1);
    g.listBuyHero[1] = offerCard(g, g.content, 1, nameHero2, ShopGem::kPriceHero2);
    // Lies across the middle of both offer cards, hence hidden from the start.
    g.soldOutText =
        label(g.content, "soldOutText", "SOLD OUT", {800, 140}, {0, -250}, 110, pal::kGrey);
    g.soldOutText->setActive(false);

    label(g.content, "GemsTitle", "GEMS", {700, 80}, {0, 110}, 56);
    // A plain panel rather than a button, so it needs its own raycast flag and press handler.
    g.btnFreeGem = panel(g.content, "btnFreeGem", {760, 270}, {0, 320}, pal::kPurple, 44);
    g.btnFreeGem->raycastTarget = true;
    g.btnFreeGem->onClick = [gp] { gp->BuyGem(0); };
    sprite(g.btnFreeGem, "GemPile", "icon:gem", {170, 170}, {-240, 0});
    label(g.btnFreeGem, "Amount", "+" + std::to_string(ShopGem::kDailyGems) + " GEMS", {400, 90},
          {90, -55}, 68, pal::kGold);
    label(g.btnFreeGem, "Daily", "once a day", {400, 50}, {90, 5}, 34, pal::kGrey);
    g.imgAds = sprite(g.btnFreeGem, "imgAds", "icon:ad", {70, 56}, {-10, 72});
    g.freeText = label(g.btnFreeGem, "freeText", "FREE", {200, 70}, {110, 72}, 56);
    g.imgv = sprite(g.btnFreeGem, "imgv", "icon:check", {80, 80}, {-60, 72});
    g.imgv->setActive(false);
    // Overlaps the "FREE" text in the same row, so the two must not be visible together; the check
    // mark and the timer start hidden.
    g.timerText = label(g.btnFreeGem, "timerText", "", {240, 60}, {120, 72}, 44);
    g.timerText->setActive(false);

    // The header hides the offers scrolled up under it.
    auto header = panel(root, "Header", {1080, 380}, {0, -770}, kHeader, 0);
    // Without this a press on the header could reach an offer card scrolled beneath it and buy a
    // hero.
    header->raycastTarget = true;
    label(header, "Title", "GEM SHOP", {600, 110}, {0, 70}, 84, pal::kGold);
    // Made after the header, which covers y from -960 to -580, because the button at y = -860
    // would otherwise be behind it.
    g.BackButton = backButton(root, [gp] { gp->BackBtn(); });
    g.btnHeroShop = button(
        root, "btnHeroShop", "MY HEROES", {600, 140}, {0, 720}, pal::kBlue,
        [gp] { gp->OpenHeroShop(); }, 56);
}

/// The offer's information popup, over the gem bar.
void buildInfoPopup(ShopGem& g, const Node::Ptr& parent) {
    ShopGem* gp = &g;
    auto popup = backdrop(parent, "PopUpInfo");
    auto p = panel(popup, "Panel", {820, 1000}, {0, 0}, pal::kPanel, 48);
    label(p, "Title", "HERO", {600, 100}, {0, -420}, 72, pal::kGold);
    g.heroImg = sprite(p, "heroImg", "hero:1", {420, 420}, {0, -130});
    sprite(p, "DameIcon", "icon:sword", {64, 64}, {-60, 130});
    g.infoDame = label(p, "infoDame", "5", {160, 70}, {40, 130}, 56);
    g.infoSkill = label(p, "infoSkill", "", {700, 180}, {0, 280}, 42);
    g.infoSkill->textWrap = true;
    auto x = button(
        p, "closeBtn", "X", {100, 100}, {360, -450}, pal::kRed, [gp] { gp->closeBtn(); }, 56);
    x->cornerRadius = 50;
    // The popup is a child of the canvas, so hiding the gem shop's root does not hide it; it has
    // to be closed separately.
    popup->setActive(false);
    g.PopUpInfo = popup;
}

// The listed name of hero `id`. An entry marked `isComming` is skipped, so a hero that is absent
// or only announced gets the fallback, for instance "Hero 1".
std::string heroName(const HeroListShop& list, int id, const std::string& fallback) {
    for (auto& h : list.heroItems)
        if (h.id == id && !h.isComming) return h.name;
    return fallback;
}

}  // namespace

ShopScreens BuildShopScreens(World& world, ShopGame& game, const std::string& textJSON,
                             const Node::Ptr& plusParent) {
    ShopScreens s;
    s.canvas = Node::createUi("ShopCanvas", {1080, 1920});
    // Above the home screen, the dragon and the tutorial; below the popups (the connectivity
    // gate must stay on top of a shop).
    s.canvas->sortOrder = 7;

    auto heroRoot = group(s.canvas, "ShopController", {1080, 1920});
    s.shop = heroRoot->addBehaviour<ShopController>();
    s.shop->textJSON = textJSON;
    // Must come before the gem shop is built, since its card names are looked up in this list.
    s.shop->listHeroItem = ParseHeroList(textJSON);
    // Both controllers keep the address of `game` without owning it, so it must live as long as
    // the shops.
    s.shop->game = &game;
    for (int i = 0; i < 3; ++i) {
        s.shop->spriteHeros.push_back("hero:" + std::to_string(i));
        s.shop->iconHeros.push_back("hero_icon:" + std::to_string(i));
    }
    buildHeroShop(*s.shop, heroRoot);

    auto gemRoot = group(s.canvas, "ShopGem", {1080, 1920});
    s.shopGem = gemRoot->addBehaviour<ShopGem>();
    s.shopGem->game = &game;
    s.shopGem->shop = s.shop.get();
    s.shop->shopGem = s.shopGem.get();
    buildGemShop(*s.shopGem, gemRoot, heroName(s.shop->listHeroItem, 1, "Hero 1"),
                 heroName(s.shop->listHeroItem, 2, "Hero 2"));

    buildGemBar(*s.shop, s.canvas);
    buildInfoPopup(*s.shopGem, s.canvas);

    // With no parent, `plusimg` is simply left as it was.
    if (plusParent) {
        auto plus = panel(plusParent, "plusimg", {54, 54}, {52, -52}, pal::kGreen, 27);
        plus->setText("+");
        plus->fontSize = 44;
        s.shopGem->plusimg = plus;
    }

    ShopController::SetCurrent(*s.shop);
    ShopGem::SetCurrent(*s.shopGem);
    heroRoot->setActive(false);
    gemRoot->setActive(false);
    // Spawned last, so the tree enters the world fully wired and with both shops hidden.
    world.spawn(s.canvas);
    return s;
}

void OpenHeroShop() {
    if (auto* shop = ShopController::Current()) {
        // Brings the gem text up to date before the shop appears, so it does not open on an old
        // balance.
        shop->UpdateTextGem();
        shop->Open();
    }
}

void OpenGemShop() {
    if (auto* gem = ShopGem::Current()) gem->Open();
}

// Closes one layer per call. With the information popup open over the gem shop, the first call
// closes the popup, the second leaves the gem shop, and a third closes the hero shop if it is
// still open. The popup counts as closed something, so that call returns true as well.
bool CloseTopShop() {
    if (auto* gem = ShopGem::Current(); gem && gem->IsOpen()) {
        if (gem->PopUpInfo && gem->PopUpInfo->activeInHierarchy())
            gem->closeBtn();
        else
            gem->BackBtn();
        return true;
    }
    if (auto* hero = ShopController::Current(); hero && hero->IsOpen()) {
        hero->BackBtn();
        return true;
    }
    return false;
}

// A null controller is skipped, so a default ShopScreens gives an empty list; the hero shop's
// paths come before the gem shop's.
NodePathList ShopScreensNodePaths(const ShopScreens& s) {
    NodePathList out;
    if (s.shop) s.shop->ListNodePaths(out);
    if (s.shopGem) s.shopGem->ListNodePaths(out);
    return out;
}

}  // namespace ma
