/*
 * Builds the node trees of the home screen, the battle, the popups and the tutorial in code, and
 * connects their buttons to the behaviours that act on them. BuildGameScreens makes four canvases
 * and fills a GameScreens with the pieces later steps need, so the order of its calls matters: the
 * home screen comes before the popups and the tutorial, which reuse its buttons, coin label and
 * map pictures. Positions are offsets from the parent's centre with y growing downwards, so a
 * negative y is nearer the top. Button callbacks hold plain pointers to the behaviours and the
 * game, which therefore have to outlive the nodes.
 */
#include "screens/game_screens.h"

#include "core/static_data.h"
#include "engine/engine.h"

namespace ma {

namespace {

using namespace ui;
namespace pal = ui::palette;

Picture look(const std::string& spriteName, Color c, Visual v = Visual::RoundRect) {
    return Picture{spriteName, c, v};
}

/// A coin pill: coin icon and a label, the label returned.
Node::Ptr coinPill(const Node::Ptr& parent, Vec2 pos) {
    auto pill = panel(parent, "CoinBar", {400, 100}, pos, pal::kDark, 50);
    sprite(pill, "Icon", "icon:coin", {90, 90}, {-150, 0});
    return label(pill, "TextCoin", "0", {280, 90}, {30, 0}, 58, pal::kGold);
}

/// A popup's close button, on the top-right corner of its panel of that size: it sits over
/// the panel's edge, above the title's line, so it never covers the title's letters.
Node::Ptr closeButton(const Node::Ptr& parent, Vec2 panelSize, std::function<void()> fn) {
    // For a panel of 860 x 900 this is (390, -455). The panel's top edge is at -450, so the 100
    // pixel button straddles it.
    Vec2 pos{panelSize.x / 2 - 40, -panelSize.y / 2 - 5};
    auto b = button(parent, "ButtonX", "X", {100, 100}, pos, pal::kRed, std::move(fn), 56);
    b->cornerRadius = 50;
    return b;
}

// Returns the panel, not the backdrop, so callers place their content from the panel's centre. The
// title's centre is 90 below the top edge: a height of 1080 puts it at -540 + 90 = -450. The
// tinted edge is inset by 12 on each side.
Node::Ptr popupPanel(const Node::Ptr& backdropNode, Vec2 size, const std::string& title,
                     Color titleColor = pal::kGold) {
    auto p = panel(backdropNode, "Panel", size, {0, 0}, pal::kPanel, 48);
    auto edge = panel(p, "Edge", {size.x - 24, size.y - 24}, {0, 0}, pal::kPanelEdge, 40);
    edge->color.a = 0.25f;
    label(p, "Title", title, {size.x, 110}, {0, -size.y / 2 + 90}, 80, titleColor);
    return p;
}

/// One buy button: picture, price tag (coin icon, price label, ad marker) and caption.
Node::Ptr buyButton(const Node::Ptr& parent, const std::string& name, Vec2 pos,
                    const std::string& unitSprite, const std::string& caption,
                    std::function<void()> fn, Node::Ptr& priceLabel) {
    auto b = panel(parent, name, {200, 130}, pos, pal::kGreen, 34);
    b->raycastTarget = true;
    b->onClick = std::move(fn);
    // The parts are laid out at 200 x 130 and enlarged together, so the button covers 300 x 195 on
    // the canvas. Offsets given to its children are in the unscaled size.
    b->scale = {1.5f, 1.5f, 1};
    sprite(b, "Icon", unitSprite, {72, 72}, {-52, -18});
    label(b, "Caption", caption, {110, 40}, {35, -30}, 30);
    auto tag = group(b, "Price", {180, 44}, {0, 38});
    sprite(tag, "Coin", "icon:coin", {34, 34}, {-62, 0});
    priceLabel = label(tag, "TextPrice", "160", {130, 44}, {0, 0}, 34, pal::kGold);
    // The ad marker takes the same place as the coin icon, so only one of the two should be
    // visible at a time. The button starts with the coin.
    auto marker = sprite(tag, "Marker", "icon:ad", {38, 30}, {-62, 0});
    marker->setActive(false);
    return b;
}

void buildHome(GameScreens& s, const Node::Ptr& home, ScreenGame& game) {
    auto hs = s.homeState;
    auto uiHome = group(home, "UIHome", {1080, 1920});
    hs->textCoin = coinPill(uiHome, {-270, -850});
    hs->TextStage = label(uiHome, "TextStage", "Stage: 1", {700, 110}, {0, -720}, 84);

    auto barNode = group(uiHome, "StageBar", {900, 90}, {0, -610});
    auto base = panel(barNode, "Base", {900, 90}, {0, 0}, pal::kDark, 45);
    // Nine dots at a spacing of 88 run from x = -400 to 304, which leaves room for the map tile
    // centred at 395. Base therefore holds the dots as children 0 to 8 and the map tile as child
    // 9.
    for (int i = 0; i < 9; ++i) {
        auto dot = panel(base, "Dot" + std::to_string(i), {56, 56}, {-400.f + i * 88.f, 0},
                         pal::kGrey, 28);
        dot->visual = Visual::Circle;
    }
    panel(base, "Map", {110, 80}, {395, 0}, pal::kBlue, 20);
    s.stageBar = barNode->addBehaviour<StageBar>();
    s.stageBar->Base = base;
    // Painted pictures, drawn untinted.
    s.stageBar->sprStages = {look("stage:ahead", Color::white(), Visual::Sprite),
                             look("stage:done", Color::white(), Visual::Sprite),
                             look("stage:current", Color::white(), Visual::Sprite)};
    // The new map popup takes its pictures from this list as well, so it has to be filled before
    // buildPopups runs.
    for (int m = 0; m < 6; ++m)
        s.stageBar->sprMaps.push_back(
            look("map:" + std::to_string(m), Color::white(), Visual::Sprite));
    hs->stageBar = s.stageBar;

    // The PVP season's countdown: the days and time left in the week. Its pill is narrow
    // beside the board, so the text has it to itself.
    hs->textTimeEndEventHome =
        panel(uiHome, "TextTimeEndEvent", {460, 70}, {0, -520}, pal::kDark, 35);
    hs->textTimeEndEventHome->setText("");
    hs->textTimeEndEventHome->fontSize = 40;
    hs->textTimeEndEventHome->setActive(false);

    // The callbacks below keep this plain pointer. The state sits on home, an ancestor of the
    // buttons that use it.
    HomeState* h = hs.get();
    hs->ButtonPvp = button(
        uiHome, "ButtonPvp", "PVP", {150, 150}, {-420, -380}, pal::kPurple, [h] { h->PlayPVP(); },
        48);
    sprite(hs->ButtonPvp, "Swords", "icon:vs", {80, 80}, {0, -34});
    // The caption moves below the button's middle to make room for the swords above it.
    hs->ButtonPvp->find("Text")->position.y = 42;
    // Before the PVP stage the padlock covers the PVP button itself (and shows only with it):
    // a dim cover, the lock and the stage that opens it.
    hs->lockBtn =
        panel(hs->ButtonPvp, "LockPvp", {150, 150}, {0, 0}, Color(0.1f, 0.1f, 0.16f, 0.72f), 45);
    sprite(hs->lockBtn, "Lock", "icon:lock", {84, 84}, {0, -18});
    // The stored level counts from 0 and the caption from 1: a levelShowPVP of 4 would read "STAGE
    // 5".
    label(hs->lockBtn, "Stage", "STAGE " + std::to_string(StaticData::levelShowPVP + 1), {150, 40},
          {0, 46}, 28, pal::kGold);
    hs->btnShop = button(
        uiHome, "ButtonShop", "SHOP", {150, 150}, {-420, -150}, pal::kGold, [h] { h->OpenShop(); },
        40);
    sprite(hs->btnShop, "Gem", "icon:gem", {60, 60}, {0, -40});
    hs->btnShop->find("Text")->position.y = 40;

    // The season countdown's place: it hangs under the PVP button it belongs to, in the left
    // column beside the board, where it covers neither the enemy's back row nor a button.
    {
        // These values replace the ones the node was created with. The PVP button ends at y = -380
        // + 75 = -305 and the countdown begins at -278 - 26 = -304, right beneath it. It ends at
        // -252, above the shop button's top edge at -225.
        Node& countdown = *hs->textTimeEndEventHome;
        countdown.position = {-406, -278, 0};
        countdown.size = {240, 52};
        countdown.cornerRadius = 26;
        countdown.fontSize = 30;
    }

    // The bottom of the screen: Fight sits just below the hero's stand so the hero stays in
    // sight at home, and the buy buttons flank it lower down, below Fight's centre where the
    // tutorial's overlay leaves touches free.
    ScreenGame* g = &game;
    Node::Ptr p0, p1;
    // Index 0 is the range unit and index 1 the melee unit; the price labels below follow the same
    // order. After its scale of 1.5 each button reaches 150 to either side, so its inner edge is
    // at x = 190, while the scaled Fight button ends at 169. The two therefore stay apart although
    // their heights overlap.
    hs->ButtonBuy[0] = buyButton(
        uiHome, "ButtonBuyRange", {-340, 820}, "unit:s1", "Range", [g] { g->ClickBuyRange(false); },
        p0);
    hs->ButtonBuy[1] = buyButton(
        uiHome, "ButtonBuyMelee", {340, 820}, "unit:m1", "Melee", [g] { g->ClickBuyMelee(false); },
        p1);
    // buyButton fills p0 and p1 through its last argument, so the labels can be collected only
    // after both calls.
    hs->TextsPrice = {p0, p1};
    hs->SprButtons = {look("button:buy", pal::kGreen), look("button:ad", pal::kOrange)};

    UIController* u = s.uiController.get();
    // The press switches the screen to the battle state first and starts the game second. If no
    // machine of that name is found, the game is still started.
    auto fight = button(
        uiHome, "ButtonStart", "FIGHT", {260, 110}, {0, 720}, pal::kRed,
        [h] {
            // Looked up at press time: the machine is built after this button.
            if (auto* main = StateMachine::find("MainCanvas")) main->changeState("GamePlayState");
            h->PlayGame();
        },
        64);
    fight->scale = {1.3f, 1.3f, 1};
    auto info = button(uiHome, "ButtonCharInfo", "", {120, 120}, {-440, 580}, pal::kBlue,
                       [u] { u->ShowInfo(); });
    sprite(info, "Icon", "icon:info", {70, 70}, {0, 0});

    // The controller gets the same nodes as the home state, not copies, so a change made through
    // one shows in the other.
    s.uiController->UIHome = uiHome;
    s.uiController->ButtonStart = fight;
    s.uiController->ButtonCharInfo = info;
    s.uiController->ButtonBuy = hs->ButtonBuy;
    s.uiController->btnShop = hs->btnShop;
    s.uiController->btnPvp = hs->ButtonPvp;
}

void buildBattle(GameScreens& s, const Node::Ptr& play) {
    // The same place as the home screen's coin pill, so the counter does not jump when the screens
    // change.
    s.gamePlayState->textCoin = coinPill(play, {-270, -850});
    auto bars = group(play, "Bars", {900, 200}, {0, -700});
    auto enemyBg = panel(bars, "EnemyBar", {800, 50}, {0, -40}, pal::kDark, 25);
    // Each fill is 790 x 40 inside a bar of 800 x 50, which leaves a rim of 5. The controller
    // keeps the fills; the dark bars behind them stay fixed.
    s.uiController->ImgEnemyHP = panel(enemyBg, "ImgEnemyHP", {790, 40}, {0, 0}, pal::kRed, 20);
    label(enemyBg, "Label", "ENEMY", {300, 50}, {0, 0}, 34);
    auto yourBg = panel(bars, "YourBar", {800, 50}, {0, 40}, pal::kDark, 25);
    s.uiController->ImgYourHP = panel(yourBg, "ImgYourHP", {790, 40}, {0, 0}, pal::kGreen, 20);
    label(yourBg, "Label", "YOU", {300, 50}, {0, 0}, 34);
}

// Victory and defeat share one layout; lose picks the title, its colour, and the caption and
// action of the lower button. The popup starts hidden, and the caller stores it in the controller.
std::shared_ptr<ResultPopup> buildResult(GameScreens& s, const Node::Ptr& parent, bool lose,
                                         ScreenGame& game) {
    auto root = backdrop(parent, lose ? "Lose" : "Victory");
    root->setActive(false);
    auto popup = root->addBehaviour<ResultPopup>();
    popup->isLose = lose;
    popup->game = &game;
    auto p =
        popupPanel(root, {900, 1080}, lose ? "DEFEAT" : "VICTORY!", lose ? pal::kRed : pal::kGold);
    sprite(p, "CoinIcon", "icon:coin", {100, 100}, {-170, -260});
    popup->TextCoin = label(p, "TextCoin", "+0", {360, 110}, {40, -260}, 88, pal::kGold);
    popup->TextX10 =
        label(p, "TextX10", "x10 COMEBACK REWARD!", {800, 70}, {0, -160}, 48, pal::kOrange);
    popup->TextX10->setActive(false);

    auto bar = group(p, "Bar", {840, 90}, {0, 0});
    const char* names[] = {"2", "3", "4", "5", "4", "3", "2"};
    const Color colors[] = {pal::kBlue,   pal::kGreen, pal::kOrange, pal::kRed,
                            pal::kOrange, pal::kGreen, pal::kBlue};
    // The segments stand 120 apart from x = -360 to 360, with the 5 in the middle at i = 3. The
    // names 2, 3 and 4 each occur twice, so a name alone does not identify a segment; its index or
    // position does.
    for (int i = 0; i < 7; ++i) {
        auto seg = panel(bar, names[i], {118, 90}, {-360.f + i * 120.f, 0}, colors[i], 18);
        seg->setText(std::string("x") + names[i]);
        seg->fontSize = 40;
        auto b = seg->addBehaviour<Bar>();
        Color dim = colors[i];
        dim.a = 0.55f;
        b->SprActive = look("bar:active", colors[i]);
        b->SprDeActive = look("bar:inactive", dim);
        ui::applyPicture(*seg, b->SprDeActive);
    }
    // Added after the segments, so the bar has eight children: 0 to 6 carry a Bar behaviour and
    // this last one does not.
    auto frame = panel(bar, "Frame", {850, 100}, {0, 0}, Color(1, 1, 1, 0.08f), 24);
    (void)frame;
    popup->Bar = bar;
    // The arrow starts above the first segment. It is a child of the panel and not of the bar, but
    // both are centred on x = 0, so their x values can be compared directly.
    popup->Arrow = sprite(p, "Arrow", "icon:arrow_down", {60, 70}, {-360, -85});
    popup->Arrow->addBehaviour<ArrowCircle>()->popup = popup.get();

    ResultPopup* rp = popup.get();
    popup->ButtonClaim = button(
        p, "ButtonClaim", "CLAIM", {560, 160}, {0, 200}, pal::kGreen, [rp] { rp->OnClickClaim(); },
        52);
    popup->ButtonClaim->find("Text")->position.y = -30;
    sprite(popup->ButtonClaim, "AdIcon", "icon:ad", {60, 48}, {-200, 0});
    popup->TextCoinClaim =
        label(popup->ButtonClaim, "TextCoinClaim", "0", {400, 60}, {0, 40}, 48, pal::kGold);

    UIController* u = s.uiController.get();
    // Both branches are wrapped in std::function because two lambdas have different types and the
    // conditional needs a common one.
    popup->ButtonContinue =
        button(p, "ButtonContinue", lose ? "Retry" : "Continue", {420, 110}, {0, 400}, pal::kBlue,
               lose ? std::function<void()>([u] { u->OnClickReplayResult(false); })
                    : std::function<void()>([u] { u->OnClickNextResult(false); }),
               48);
    // A plain group with six coins from x = -150 to 150. It is separate from the EffectCoin
    // behaviour that buildPopups creates.
    popup->EffectCoin = group(p, "EffectCoin", {400, 400}, {0, 0});
    for (int i = 0; i < 6; ++i)
        sprite(popup->EffectCoin, "Coin" + std::to_string(i), "icon:coin", {70, 70},
               {-150.f + i * 60.f, 0});
    popup->EffectCoin->setActive(false);
    return popup;
}

// Builds a unit card without a parent; the caller adds it to a tree or keeps it to make others
// from. Offsets are fractions of the card's size, so one layout serves both uses: the name is at y
// = 176 on the 600 x 800 card and at 66 on the 220 x 300 one. The padlock shares the picture's
// centre at half its size.
Node::Ptr cardTemplate(Vec2 size, float artSize, float font) {
    auto card = panel(nullptr, "Card", size, {0, 0}, pal::kPanelEdge, 28);
    auto info = card->addBehaviour<ItemInfo>();
    info->ImgReview =
        sprite(card, "ImgReview", "unit:m1", {artSize, artSize}, {0, -size.y * 0.13f});
    info->Lock =
        sprite(card, "Lock", "icon:lock", {artSize * 0.5f, artSize * 0.5f}, {0, -size.y * 0.13f});
    info->TextName = label(card, "TextName", "", {size.x, font * 1.4f}, {0, size.y * 0.22f}, font);
    info->BaseAtt = group(card, "BaseAtt", {size.x, font * 1.4f}, {0, size.y * 0.38f});
    sprite(info->BaseAtt, "HpIcon", "icon:heart", {font, font}, {-size.x * 0.38f, 0});
    info->TextHP = label(info->BaseAtt, "TextHP", "0", {size.x * 0.3f, font * 1.2f},
                         {-size.x * 0.2f, 0}, font * 0.9f);
    sprite(info->BaseAtt, "DameIcon", "icon:sword", {font, font}, {size.x * 0.08f, 0});
    info->TextDame = label(info->BaseAtt, "TextDame", "0", {size.x * 0.3f, font * 1.2f},
                           {size.x * 0.28f, 0}, font * 0.9f);
    return card;
}

// Needs the home screen and the dragon to exist already, since it reads their nodes and fills in
// their remaining links. Within it, the victory popup comes before the coin burst and the new map
// popup before the offline one, because the later parts point at the earlier ones.
void buildPopups(GameScreens& s, const Node::Ptr& pop, ScreenGame& game) {
    UIController* u = s.uiController.get();
    s.uiController->VictoryPopup = buildResult(s, pop, false, game);
    s.uiController->Victory = s.uiController->VictoryPopup->node()->shared_from_this();
    s.uiController->LosePopup = buildResult(s, pop, true, game);
    s.uiController->Lose = s.uiController->LosePopup->node()->shared_from_this();

    // New unit.
    auto newChar = backdrop(pop, "PopupNewChar");
    auto card = newChar->addChild(cardTemplate({600, 800}, 360, 56));
    // The unit just made is never a locked one: its card shows no padlock.
    if (auto info = card->getBehaviour<ItemInfo>(); info && info->Lock)
        info->Lock->setActive(false);
    card->addChild(Node::createUi("Title", {600, 100}, {0, -330}))->setText("NEW UNIT!");
    // The button hangs below the card: the card ends at y = 400 and the button begins at 470 - 55
    // = 415.
    button(card, "ButtonOk", "OK", {300, 110}, {0, 470}, pal::kGreen,
           [u] { u->OnClickXNewChar(); });
    newChar->setActive(false);
    s.uiController->PopupNewChar = newChar;

    // New map.
    auto newMapNode = backdrop(pop, "PopupNewMap");
    auto mp = popupPanel(newMapNode, {900, 900}, "NEW MAP!");
    s.newMap = newMapNode->addBehaviour<NewMap>();
    s.newMap->ImgReview = panel(mp, "ImgReview", {700, 450}, {0, 0}, pal::kBlue, 30);
    s.newMap->spriteMap = s.stageBar->sprMaps;
    button(mp, "ButtonOk", "GREAT!", {360, 120}, {0, 340}, pal::kGreen,
           [u] { u->OnClickXNewMap(); });
    newMapNode->setActive(false);
    s.uiController->PopupNewMap = newMapNode;
    s.uiController->newMap = s.newMap;

    // Settings.
    auto setting = backdrop(pop, "PopupSetting");
    auto sp = popupPanel(setting, {860, 800}, "SETTINGS");
    s.settingPopup = setting->addBehaviour<SettingPopup>();
    SettingPopup* sv = s.settingPopup.get();
    s.settingPopup->sprBoxOn = look("switch:on", Color::white(), Visual::Sprite);
    s.settingPopup->sprBoxOff = look("switch:off", Color::white(), Visual::Sprite);
    // Builds one switch and hands its box and dot back through the references, which are fields of
    // the settings popup. The name also forms the node names, so "Sound" gives "BoxViewSound" and
    // "DotSound". The dot is placed in the right half of its box.
    auto row = [&](const std::string& name, float y, Node::Ptr& box, Node::Ptr& dot,
                   std::function<void()> fn) {
        label(sp, name + "Label", name, {400, 90}, {-170, y}, 56);
        box = panel(sp, "BoxView" + name, {150, 76}, {230, y}, pal::kGreen, 38);
        box->raycastTarget = true;
        box->onClick = std::move(fn);
        dot = panel(box, "Dot" + name, {64, 64}, {32.5f, 2.399941f}, Color::white(), 32);
        dot->visual = Visual::Circle;
    };
    row("Sound", -120, s.settingPopup->BoxViewSound, s.settingPopup->DotSound,
        [sv] { sv->OnClickSound(); });
    row("Vibration", 40, s.settingPopup->BoxViewVibration, s.settingPopup->DotVibration,
        [sv] { sv->OnClickVibration(); });
    s.settingPopup->TextVersion = label(sp, "TextVersion", "", {600, 60}, {0, 300}, 36, pal::kGrey);
    closeButton(sp, {860, 800}, [u] { u->OnClickXSetting(); });
    setting->setActive(false);
    s.uiController->PopupSetting = setting;

    // Unit info.
    auto infoNode = backdrop(pop, "PopupInfo");
    auto ip = popupPanel(infoNode, {1000, 1480}, "UNITS");
    s.characterInfo = infoNode->addBehaviour<CharacterInfo>();
    CharacterInfo* ci = s.characterInfo.get();
    s.characterInfo->game = &game;
    // The tab row is y = 308 of its frame, so the highlight's own numbers (placed at
    // (-161, 308), sliding to +-161) put it behind the tab that is shown.
    constexpr float kTabRow = 308, kTabsY = -550;
    // The group is centred at -550 - 308 = -858 and its children sit 308 lower, which brings the
    // tabs to y = -550 in the panel. Moving the row means changing kTabsY; kTabRow has to stay in
    // step with the highlight.
    auto tabs = group(ip, "Tabs", {1000, 110}, {0, kTabsY - kTabRow});
    panel(tabs, "Back", {660, 116}, {0, kTabRow}, pal::kDark, 40);
    s.characterInfo->Bar = panel(tabs, "TabBar", {300, 100}, {-161, kTabRow}, pal::kGold, 30);
    // The tab buttons have no colour of their own, so the gold highlight shows behind their
    // captions. The argument 1 asks for the range units and 0 for the melee units.
    button(tabs, "TabRange", "Range", {300, 100}, {-161, kTabRow}, Color(0, 0, 0, 0),
           [ci] { ci->OnClickShow(1); });
    button(tabs, "TabMelee", "Melee", {300, 100}, {161, kTabRow}, Color(0, 0, 0, 0),
           [ci] { ci->OnClickShow(0); });
    s.characterInfo->Content = group(ip, "Content", {940, 1000}, {0, 80});
    s.characterInfo->cardTemplate = cardTemplate({220, 300}, 150, 30);
    // One picture for each entry of List_ID, in the same order, so an index into one list fits the
    // other.
    for (int i = 0; i < static_cast<int>(StaticData::List_ID.size()); ++i)
        s.characterInfo->SprChars.push_back(CharacterInfo::UnitPicture(i));
    closeButton(ip, {1000, 1480}, [u] { u->HideInfo(); });
    infoNode->setActive(false);
    s.uiController->PopupInfo = infoNode;
    s.uiController->charInfo = s.characterInfo;

    // Offline earnings.
    auto offline = backdrop(pop, "OfflinePopup");
    auto op = popupPanel(offline, {860, 900}, "WELCOME BACK!");
    label(op, "Subtitle", "Your army earned while you were away", {800, 70}, {0, -220}, 40);
    // The manager sits on the popup's parent and not on the popup, which starts inactive and is
    // switched on and off by the manager itself.
    s.offlineManager = offline->parent()->addBehaviour<OfflineManager>();
    OfflineManager* om = s.offlineManager.get();
    om->game = &game;
    om->OfflinePopup = offline;
    om->UIHome = s.uiController->UIHome;
    // The new map popup must have been assigned by now, or the list would hold a null node and the
    // welcome back would not wait for it.
    om->waitBehind = {s.uiController->PopupNewMap};
    sprite(op, "CoinIcon", "icon:coin", {110, 110}, {-160, -60});
    om->TextCoin = label(op, "TextCoin", "0", {320, 110}, {50, -60}, 90, pal::kGold);
    button(op, "ButtonCollect", "Collect", {340, 130}, {-180, 200}, pal::kBlue,
           [om] { om->OnClickCollect(); });
    auto x2 = button(op, "ButtonX2Collect", "x2", {340, 130}, {180, 200}, pal::kGreen,
                     [om] { om->OnClickX2Collect(); });
    sprite(x2, "AdIcon", "icon:ad", {56, 44}, {-110, 0});
    // Renamed because OfflineManager::ListNodePaths looks the button up as "ButtonXOffline".
    closeButton(op, {860, 900}, [om] { om->OnClickXOffline(); })->name = "ButtonXOffline";
    offline->setActive(false);

    // The dragon's offer.
    auto extra = backdrop(pop, "PopupExtraCash");
    auto ep = popupPanel(extra, {860, 900}, "BONUS CASH!");
    sprite(ep, "Dragon", "dragon", {300, 210}, {0, -170});
    auto dragon = s.dragon.get();
    dragon->PopupExtraCash = extra;
    sprite(ep, "CoinIcon", "icon:coin", {100, 100}, {-150, 40});
    dragon->TextCoin = label(ep, "TextCoin", "0", {300, 100}, {40, 40}, 84, pal::kGold);
    auto collect = button(ep, "ButtonCollect", "Collect", {420, 140}, {0, 250}, pal::kGreen,
                          [dragon] { dragon->OnClickCollect(); });
    sprite(collect, "AdIcon", "icon:ad", {56, 44}, {-150, 0});
    // The dragon keeps this button because it hides it on every tap and shows it again after a
    // delay.
    dragon->ButtonX = closeButton(ep, {860, 900}, [dragon] { dragon->OnClickX(); });
    extra->setActive(false);

    // The coins that fly to the counter after a result.
    auto fx = group(pop, "EffectCoin", {300, 300});
    // The coins begin on one spot; EffectCoin::Reset spreads them when the burst is played. The
    // burst starts from the victory popup's amount and ends at the home screen's coin label.
    for (int i = 0; i < 8; ++i)
        sprite(fx, "Coin" + std::to_string(i), "icon:coin", {64, 64}, {0, 0});
    s.effectCoin = fx->addBehaviour<EffectCoin>();
    s.effectCoin->TextCoin = s.homeState->textCoin;
    s.effectCoin->TextCoinResult = s.uiController->VictoryPopup->TextCoin;
    fx->setActive(false);
    s.uiController->EffectCoin = s.effectCoin;
}

}  // namespace

GameScreens BuildGameScreens(World& world, ScreenGame& game) {
    GameScreens s;
    // The popups have the highest sort order, then the tutorial, the dragon's canvas and the
    // screens. The gaps between the numbers leave room for a canvas in between.
    s.hudCanvas = Node::createUi("HudCanvas", {1080, 1920});
    s.bonusCanvas = Node::createUi("BonusCanvas", {1080, 1920});
    s.bonusCanvas->sortOrder = 3;
    s.tutorialCanvas = Node::createUi("TutorialCanvas", {1080, 1920});
    s.tutorialCanvas->sortOrder = 5;
    s.popupCanvas = Node::createUi("PopupCanvas", {1080, 1920});
    s.popupCanvas->sortOrder = 10;

    s.camZoom = s.hudCanvas->addBehaviour<CameraZoom>();
    s.uiController = s.hudCanvas->addBehaviour<UIController>();
    s.uiController->game = &game;
    s.uiController->camZoom = s.camZoom;
    // This node belongs to no canvas and is not spawned below; the controller holds it.
    s.uiController->TextDame = Node::create("TextDame");
    s.uiController->TextDame->setText("0");
    s.uiController->TextDame->fontSize = 44;
    s.uiController->TextDame->textColor = pal::kGold;

    // Main machine: home, battle, empty, PVP lobby, choose-opponent (filled by the PVP screens).
    auto mainNode = group(s.hudCanvas, "MainCanvas", {1080, 1920});
    auto mainMachine = mainNode->addBehaviour<ScreenMachine>("MainCanvas");
    // The children's names serve as the state names, as in the Fight button's change to
    // "GamePlayState", so renaming a node means changing its callers too. All of them start
    // inactive.
    auto home = group(mainNode, "HomeState", {1080, 1920});
    auto play = group(mainNode, "GamePlayState", {1080, 1920});
    group(mainNode, "NoState", {1080, 1920});
    group(mainNode, "PVPInfor", {1080, 1920});
    group(mainNode, "GamePlayPVPState", {1080, 1920});
    for (auto& c : mainNode->children()) c->setActive(false);

    s.homeState = home->addBehaviour<HomeState>();
    s.homeState->game = &game;
    s.homeState->camZoom = s.camZoom;
    s.gamePlayState = play->addBehaviour<GamePlayState>();
    s.gamePlayState->camZoom = s.camZoom;
    buildHome(s, home, game);
    buildBattle(s, play);

    UIController* u = s.uiController.get();
    s.ButtonSetting = button(s.hudCanvas, "ButtonSetting", "", {110, 110}, {450, -850}, pal::kDark,
                             [u] { u->OnClickSetting(); });
    s.ButtonSetting->cornerRadius = 55;
    sprite(s.ButtonSetting, "Icon", "icon:settings", {72, 72}, {0, 0});

    // The flying dragon.
    auto dragonNode = sprite(s.bonusCanvas, "Dragon", "dragon", {260, 180}, {-700, -250});
    dragonNode->raycastTarget = true;
    s.dragon = dragonNode->addBehaviour<Dragon>();
    s.dragon->game = &game;
    Dragon* d = s.dragon.get();
    dragonNode->onClick = [d] { d->OnClickDragon(); };
    s.homeState->dragon = s.dragon;

    // Secondary machine: tutorial, PVP screens, empty.
    auto subNode = group(s.tutorialCanvas, "subCanvas", {1080, 1920});
    auto subMachine = subNode->addBehaviour<ScreenMachine>("subCanvas", -1, true);
    auto tut = group(subNode, "Tutorial", {1080, 1920});
    group(subNode, "PVP", {1080, 1920});
    group(subNode, "NoState", {1080, 1920});
    for (auto& c : subNode->children()) c->setActive(false);

    TutorialParts parts;
    parts.game = &game;
    // As built here the cover reaches from y = -960 to 560 and takes touches, which leaves the
    // lowest 400 pixels free. The Fight and buy buttons, centred at 720 and 820, lie in that
    // strip.
    parts.BlackScreen =
        panel(tut, "BlackScreen", {1080, 1520}, {0, -200}, Color(0, 0, 0, 0.72f), 0);
    parts.BlackScreen->raycastTarget = true;
    parts.BlackScreen->setActive(false);
    auto canvasNode = group(tut, "canvas", {1080, 1920});
    auto tutMachine = canvasNode->addBehaviour<ScreenMachine>("canvas");
    group(canvasNode, "Free", {1080, 1920});
    auto lesson = group(canvasNode, "Lesson", {1080, 1920});
    lesson->setActive(false);
    parts.Arrow = sprite(tut, "Arrow", "icon:arrow", {88.144f, 69}, {0, 0});
    parts.Arrow->setActive(false);
    parts.Hand = sprite(tut, "Hand", "icon:hand", {150, 150}, {0, 0});
    parts.Hand->setActive(false);
    // The tutorial points at the real buttons of the home screen, so buildHome has to have run.
    parts.ButtonFight = s.uiController->ButtonStart;
    parts.ButtonBuy = s.homeState->ButtonBuy;

    s.tutorialControl = s.tutorialCanvas->addBehaviour<TutorialControl>();
    s.tutorialState = tut->addBehaviour<TutorialState>();

    // Runs once the home screen and the dragon are in place, since it uses both.
    buildPopups(s, s.popupCanvas, game);

    world.spawn(s.hudCanvas);
    world.spawn(s.bonusCanvas);
    world.spawn(s.tutorialCanvas);
    world.spawn(s.popupCanvas);

    // These are plain pointers and do not keep the machines alive; they are valid only as long as
    // the canvases' nodes are.
    s.MainCanvas = mainMachine.get();
    s.subCanvas = subMachine.get();
    s.canvas = tutMachine.get();
    parts.canvas = s.canvas;
    // The control and the state each receive their own copy, so canvas is filled in just before. A
    // field of parts set after this point would reach neither.
    s.tutorialControl->parts = parts;
    s.tutorialState->parts = parts;
    s.tutorialControl->parts.SizeOverlay();
    s.uiController->MainCanvas = s.MainCanvas;
    s.homeState->subCanvas = s.subCanvas;
    return s;
}

// Gathers the paths in a fixed order and skips parts that were not built. The settings button is
// listed without a check, so its entry can hold a null node if s is empty.
NodePathList GameScreensNodePaths(const GameScreens& s) {
    NodePathList out;
    if (s.uiController) s.uiController->ListNodePaths(out);
    if (s.homeState) s.homeState->ListNodePaths(out);
    if (s.tutorialControl) s.tutorialControl->ListNodePaths(out);
    if (s.dragon) s.dragon->ListNodePaths(out);
    if (s.offlineManager) s.offlineManager->ListNodePaths(out);
    out.push_back({"UIController/ButtonSetting", s.ButtonSetting});
    if (s.settingPopup) {
        out.push_back({"SettingPopup/BoxViewSound", s.settingPopup->BoxViewSound});
        out.push_back({"SettingPopup/BoxViewVibration", s.settingPopup->BoxViewVibration});
        out.push_back({"SettingPopup/TextVersion", s.settingPopup->TextVersion});
    }
    if (s.characterInfo) out.push_back({"CharacterInfo/Content", s.characterInfo->Content});
    if (s.gamePlayState) out.push_back({"GamePlayState/textCoin", s.gamePlayState->textCoin});
    return out;
}

}  // namespace ma
