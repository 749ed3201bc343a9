/*
 * Builds the node trees of the PvP pages and popups, attaches their behaviours and ties the
 * buttons to them. BuildPVPScreens creates the PVP behaviour first, then runs the build functions,
 * which share one PVPScreens and fill its fields. Their order matters: the leaderboard looks up a
 * button of the information page, and the guided first match reads buttons made by earlier steps.
 * The popups from the make functions are handed over as factories and begin without a parent.
 * PVPScreensNodePaths turns the finished PVPScreens into a list of paths and nodes.
 */
#include "pvp/screens/pvp_screens_build.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/node_paths.h"
#include "screens/screen_widgets.h"
#include "screens/ui_controller.h"

namespace ma {

namespace {

using namespace ui;
namespace pal = ui::palette;

// Slightly transparent, so the page behind still shows through the cards and pills.
const Color kCardDark = Color(0.07f, 0.09f, 0.2f, 0.88f);
// The row colours go in pairs: the leaderboard gets this one for BG_User and kRowOther for
// BG_opponent, and its rows start out in kRowOther.
const Color kRowMine = Color(0.2f, 0.62f, 0.32f, 1);
const Color kRowOther = Color(0.22f, 0.28f, 0.52f, 1);

/// A balance pill: an icon and its count, the count label returned.
Node::Ptr pill(const Node::Ptr& parent, const std::string& name, const std::string& icon, Vec2 pos,
               float width = 240) {
    // A corner radius of half the height gives fully round ends, so the two numbers have to change
    // together.
    auto p = panel(parent, name, {width, 90}, pos, kCardDark, 45);
    // The icon's centre stays 46 in from the left end whatever the width, and the text box takes
    // the rest. At width 220 the icon spans -106 to -22 and the text box -24 to 96.
    sprite(p, "Icon", icon, {84, 84}, {-width / 2 + 46, 0});
    return label(p, "Text", "0", {width - 100, 80}, {36, 0}, 50, Color::white());
}

// The node name ButtonX is also a lookup key: PVPScreensNodePaths finds the leaderboard's close
// button by it. The callers place the centre 40 to 50 in from the panel's top right corner.
Node::Ptr closeX(const Node::Ptr& parent, Vec2 pos, std::function<void()> fn) {
    auto b = button(parent, "ButtonX", "X", {100, 100}, pos, pal::kRed, std::move(fn), 56);
    b->cornerRadius = 50;
    return b;
}

// The panel is centred on its parent, and positive y points down, so the title lies 90 below the
// top edge: in a panel 1320 high that is y = -570. Children added by the callers use the same
// centred coordinates.
Node::Ptr titledPanel(const Node::Ptr& parent, const std::string& name, Vec2 size,
                      const std::string& title, Color titleColor = pal::kGold) {
    auto p = panel(parent, name, size, {0, 0}, pal::kPanel, 48);
    // Inset by 12 on each side; the corner radius is smaller than the panel's so the two curves
    // stay nearly parallel.
    auto edge = panel(p, "Edge", {size.x - 24, size.y - 24}, {0, 0}, pal::kPanelEdge, 40);
    edge->color.a = 0.25f;
    label(p, "Title", title, {size.x, 110}, {0, -size.y / 2 + 90}, 76, titleColor);
    return p;
}

/// A flag picture in a thin frame.
Node::Ptr flagNode(const Node::Ptr& parent, Vec2 size, Vec2 pos) {
    return sprite(parent, "Flag", "flag:", size, pos);
}

// The lobby's information page ----------------------------------------------------------------

void buildInfor(PVPScreens& s, const Node::Ptr& page) {
    // The button handlers below capture raw pointers to this behaviour and to PVP, so both have to
    // live as long as the buttons can be pressed. They sit on this page and on the lobby node
    // above it. s.pvp must be set before this function runs.
    auto infor = page->addBehaviour<PVPInfor>();
    s.pvpInfor = infor;
    PVPInfor* in = infor.get();
    PVP* pvp = s.pvp.get();
    infor->pvp = pvp;

    // Top: back, the two balances, tickets and the reload countdown.
    auto back = button(
        page, "ButtonBack", "<", {110, 110}, {-470, -860}, pal::kBlue, [in] { in->Back(); }, 70);
    back->cornerRadius = 55;
    // The settings button keeps the top right corner.
    infor->textGem = pill(page, "Gem", "icon:gem", {-290, -860}, 220);
    infor->textFragments = pill(page, "Shard", "icon:shard", {-55, -860}, 220);
    auto ticketPill = panel(page, "Ticket", {250, 90}, {190, -860}, kCardDark, 45);
    sprite(ticketPill, "Icon", "icon:ticket", {86, 86}, {-84, 0});
    infor->textTicket = label(ticketPill, "Text", "10/10", {150, 80}, {30, 0}, 46);
    auto plus = button(
        ticketPill, "ButtonAdd", "+", {70, 70}, {150, 0}, pal::kGreen,
        [pvp] { pvp->ClickShowPopupTicket(); }, 56);
    plus->cornerRadius = 35;
    infor->textTimeReloadTicket =
        label(page, "TextTimeReloadTicket", "4:59", {220, 56}, {190, -788}, 40, pal::kGold);
    infor->textTimeReloadTicket->setActive(false);

    // The rank card.
    auto card = panel(page, "RankCard", {1000, 330}, {0, -600}, kCardDark, 44);
    // Decoration only: a faint tint inside the card, which no field keeps.
    auto shine = panel(card, "Shine", {960, 290}, {0, 0}, pal::kPanelEdge, 38);
    shine->color.a = 0.22f;
    infor->iconRank = sprite(card, "IconRank", "rank:0", {250, 250}, {-350, 0});
    infor->textRank = label(card, "TextRank", "Rank Iron", {560, 90}, {90, -100}, 70, pal::kGold);
    infor->flag = flagNode(card, {96, 64}, {-140, -5});
    infor->textName = label(card, "TextName", "", {460, 70}, {120, -5}, 50);
    infor->textName->textAlign = TextAlign::Left;
    auto rename = button(card, "ButtonRename", "", {80, 80}, {400, -5}, pal::kBlue,
                         [in] { in->ClickRename(); });
    rename->cornerRadius = 40;
    sprite(rename, "Icon", "icon:pencil", {56, 56}, {0, 0});
    auto cups = panel(card, "Cups", {380, 80}, {60, 95}, Color(0, 0, 0, 0.35f), 40);
    sprite(cups, "Icon", "icon:cup", {76, 76}, {-140, 0});
    infor->textCup = label(cups, "TextCup", "0/9", {260, 70}, {30, 0}, 52);
    infor->buttonRankDetail = button(card, "ButtonRankDetail", "", {90, 90}, {430, 95},
                                     pal::kPurple, [in] { in->ClickRankDetail(); });
    infor->buttonRankDetail->cornerRadius = 45;
    sprite(infor->buttonRankDetail, "Icon", "icon:info", {64, 64}, {0, 0});

    // The season's countdown under the card.
    auto season = panel(page, "Season", {700, 80}, {0, -385}, kCardDark, 40);
    label(season, "Caption", "SEASON ENDS", {260, 60}, {-210, 0}, 30, pal::kGrey);
    infor->textTimeEndEvent = label(season, "TextTimeEndEvent", "", {380, 70}, {150, 0}, 40);

    // Bottom: the leaderboard, find, the hero.
    auto viewRank = button(
        page, "ButtonViewRank", "RANKING", {280, 150}, {-360, 520}, pal::kPurple,
        [in] { in->ClickViewRank(); }, 44);
    // The button's own caption is a child named Text. It moves down here to make room for the icon
    // above it; the other buttons with an icon or a cost row shift their caption the same way.
    viewRank->find("Text")->position.y = 40;
    sprite(viewRank, "Icon", "icon:cup", {80, 80}, {0, -25});
    auto hero = button(
        page, "ButtonHero", "HERO", {280, 150}, {360, 520}, pal::kOrange,
        [pvp] { pvp->ChangeHero(); }, 44);
    // PVP gets the node as well, because the button starts hidden and has to be shown from there
    // later.
    s.pvp->buttonHero = hero;
    // Shown once the hero shop answers the lobby.
    hero->setActive(false);
    hero->find("Text")->position.y = 40;
    sprite(hero, "Icon", "icon:sword", {80, 80}, {0, -25});

    auto find = button(
        page, "btnFind", "FIND MATCH", {560, 170}, {0, 700}, pal::kGreen,
        [pvp] { pvp->StartChooseOppenent(); }, 64);
    find->find("Text")->position.y = -22;
    // The ticket icon and the number form one group inside the button, so they move and hide with
    // it. The 1 is fixed text and no field keeps it.
    auto cost = group(find, "Cost", {200, 60}, {0, 52});
    sprite(cost, "Icon", "icon:ticket", {64, 64}, {-30, 0});
    label(cost, "Text", "1", {80, 60}, {30, 0}, 44);
    s.pvp->btnFind = find;
    // One label, several holders: PVP, the page and the page's tickets all point at the same node.
    // Replacing the label means updating each of them, or one would go on writing to the old node.
    s.pvp->textTicket = infor->textTicket;
    s.pvp->ticket = ticketPill;
    s.pvp->rank = infor->iconRank;

    // The tickets member gets both labels, so the count and the reload countdown can be written
    // from one place. The leaderboard fills its own tickets member with its own pair of labels.
    infor->tickets.textTicket = infor->textTicket;
    infor->tickets.textTimeReloadTicket = infor->textTimeReloadTicket;
}

// Rank popup ---------------------------------------------------------------------------------

Node::Ptr makeRankDetail() {
    // Made without a parent: the caller has to attach the returned root. The function takes no
    // arguments, which lets it be stored as rankDetailTemplate by both the information page and
    // the leaderboard.
    auto root = backdrop(nullptr, "RankDetail");
    // The backdrop is the popup's own node.
    auto detail = root->addBehaviour<RankDetail>();
    auto dialog = titledPanel(root, "Dialog", {940, 1320}, "RANKS");
    detail->dialog = dialog;
    RankDetail* d = detail.get();
    label(dialog, "HeadCups", "CUPS", {240, 50}, {100, -480}, 34, pal::kGrey);
    label(dialog, "HeadReward", "SEASON", {240, 50}, {310, -480}, 34, pal::kGrey);
    for (int t = 0; t < kPvpTierCount; ++t) {
        // The highest tier comes first and tier 0 last. Tier kPvpTierCount - 1 lands at y = -390,
        // the one below it at -250, and so on in steps of 140, which leaves 16 between rows 124
        // high.
        const float y = -390.f + static_cast<float>(kPvpTierCount - 1 - t) * 140.f;
        auto row = panel(dialog, "Row" + std::to_string(t), {860, 124}, {0, y}, kRowOther, 30);
        // Collects the row's nodes for the behaviour. Name, cup limit and reward are created empty
        // here, and type records which tier the entry belongs to, since the rows on screen run in
        // the opposite order to the vector.
        RankDetail::Rank r;
        r.type = t;
        r.icon = sprite(row, "Icon", PvpTierIcon(t), {116, 116}, {-360, 0});
        r.textName = label(row, "TextName", "", {280, 70}, {-160, 0}, 36);
        r.textName->textAlign = TextAlign::Left;
        r.cupLimit = label(row, "CupLimit", "", {200, 70}, {100, 0}, 40, pal::kGold);
        sprite(row, "Gem", "icon:gem", {64, 64}, {250, 0});
        r.textReward = label(row, "TextReward", "", {120, 70}, {340, 0}, 44);
        detail->rank.push_back(r);
    }
    closeX(dialog, {420, -610}, [d] { d->Back(); });
    return root;
}

// The leaderboard ----------------------------------------------------------------------------

void buildViewRank(PVPScreens& s, const Node::Ptr& page) {
    auto view = page->addBehaviour<ViewRank>();
    s.viewRank = view;
    ViewRank* v = view.get();
    view->pvp = s.pvp.get();
    // Reaches across to the sibling page, so buildInfor must have run already and the names
    // PVPInfor and ButtonViewRank must stay as they are.
    view->buttonViewRank = page->parent()->find("PVPInfor/ButtonViewRank");
    view->rankDetailTemplate = makeRankDetail;
    // The parent keeps the node; the variable is not needed afterwards, and the cast below
    // silences the unused warning.
    auto dim = backdrop(page, "Dim", 0.55f);
    (void)dim;
    auto board = titledPanel(page, "Board", {1000, 1500}, "LEADERBOARD");
    view->board = board;

    auto head = panel(board, "Head", {920, 230}, {0, -520}, kCardDark, 36);
    view->iconRank = sprite(head, "IconRank", "rank:0", {190, 190}, {-350, 0});
    view->textRank = label(head, "TextRank", "Rank Iron", {420, 70}, {-20, -60}, 54, pal::kGold);
    view->textRank->textAlign = TextAlign::Left;
    auto range = group(head, "Range", {300, 60}, {-90, 10});
    sprite(range, "Icon", "icon:cup", {56, 56}, {-110, 0});
    view->textCup = label(range, "TextCup", "0-9", {220, 60}, {20, 0}, 44);
    view->buttonRankDetail = button(head, "ButtonRankDetail", "", {84, 84}, {400, -60},
                                    pal::kPurple, [v] { v->ClickRankDetail(); });
    view->buttonRankDetail->cornerRadius = 42;
    sprite(view->buttonRankDetail, "Icon", "icon:info", {60, 60}, {0, 0});
    // Gems and shards sit in groups named after them, each with a label called Text. The groups
    // keep those equal names apart within the head.
    auto gem = group(head, "Gem", {200, 60}, {-150, 75});
    sprite(gem, "Icon", "icon:gem", {56, 56}, {-60, 0});
    view->textGem = label(gem, "Text", "0", {120, 60}, {20, 0}, 40);
    auto shard = group(head, "Shard", {200, 60}, {40, 75});
    sprite(shard, "Icon", "icon:shard", {56, 56}, {-60, 0});
    view->textFragments = label(shard, "Text", "0", {120, 60}, {20, 0}, 40);
    auto ticket = group(head, "Ticket", {240, 60}, {260, 40});
    sprite(ticket, "Icon", "icon:ticket", {64, 64}, {-80, 0});
    auto ticketText = label(ticket, "Text", "10/10", {150, 60}, {30, 0}, 40);
    auto reload = label(head, "TextTimeReloadTicket", "", {200, 50}, {290, 90}, 34, pal::kGold);
    reload->setActive(false);
    // These labels are separate nodes from the lobby's, so the leaderboard's ticket count has to
    // be refreshed on its own.
    view->tickets.textTicket = ticketText;
    view->tickets.textTimeReloadTicket = reload;

    view->BG_User = Picture{"", kRowMine, Visual::RoundRect};
    view->BG_opponent = Picture{"", kRowOther, Visual::RoundRect};
    // Ten rows, 104 high in steps of 112: the first is centred at -335 and the last at 673. The
    // last one ends at 725, within the board's half height of 750, so an eleventh would not fit
    // without changing the step or the board.
    for (int i = 0; i < 10; ++i) {
        auto row = panel(board, "Row" + std::to_string(i), {920, 104},
                         {0, -335.f + static_cast<float>(i) * 112.f}, kRowOther, 26);
        // The row is its own background (a behaviour holds no strong link to its own node).
        auto r = row->addBehaviour<PlayerFake>();
        r->textSTT = label(row, "TextSTT", "", {110, 70}, {-390, 0}, 46, pal::kGold);
        r->flag = flagNode(row, {84, 56}, {-280, 0});
        r->textName = label(row, "TextName", "", {440, 70}, {-10, 0}, 44);
        r->textName->textAlign = TextAlign::Left;
        sprite(row, "CupIcon", "icon:cup", {60, 60}, {280, 0});
        r->cup = label(row, "Cup", "", {130, 70}, {380, 0}, 46);
        // The vector order is the order on screen, from top to bottom, and the same index appears
        // in the ViewRank/rows paths.
        view->rows.push_back(r);
    }
    closeX(board, {450, -700}, [v] { v->closeBtn(); });
}

// Results ------------------------------------------------------------------------------------

void cupRow(const Node::Ptr& parent, std::array<Node::Ptr, 3>& cups, float y) {
    // Fills the caller's array with three unlit cups at x = -230, 0 and 230, each 190 wide with 40
    // between them. The y is relative to the parent, which is why the two result pages pass
    // different values for the same height.
    for (int k = 0; k < 3; ++k) {
        const float x = -230.f + static_cast<float>(k) * 230.f;
        cups[static_cast<size_t>(k)] =
            sprite(parent, "Cup" + std::to_string(k), "icon:cup_off", {190, 190}, {x, y});
    }
}

// Called after s.pvp is set, since the handlers take its raw pointer. Both exits first reset this
// page through ResetPVP and then let PVP leave it, so the page is ready for its next showing
// before control moves on.
void buildWin(PVPScreens& s, const Node::Ptr& page) {
    auto win = page->addBehaviour<WinPVP>();
    s.winPVP = win;
    PVP* pvp = s.pvp.get();
    WinPVP* w = win.get();
    win->pvp = pvp;
    backdrop(page, "Dim", 0.6f);
    win->light = sprite(page, "Light", "fx:rays", {1000, 1000}, {0, -330});
    auto banner = panel(page, "Banner", {820, 170}, {0, -690}, pal::kGold, 50);
    label(banner, "Title", "VICTORY!", {800, 150}, {0, 0}, 96, Color::hex(0x5a2a00));
    // The two pictures let the behaviour switch a cup between lit and unlit by swapping what the
    // node shows, without creating new nodes. cupRow starts all three with the unlit one.
    win->cupOn = Picture{"icon:cup", Color::white(), Visual::Sprite};
    win->cupOff = Picture{"icon:cup_off", Color::white(), Visual::Sprite};
    cupRow(page, win->imageCup, -330);
    auto gained = panel(page, "Gained", {560, 120}, {0, -90}, kCardDark, 60);
    sprite(gained, "Cup", "icon:cup", {90, 90}, {-180, 0});
    win->plusCupText = label(gained, "PlusCupText", "+3", {140, 100}, {-70, 0}, 70, pal::kGold);
    sprite(gained, "Gem", "icon:gem", {86, 86}, {70, 0});
    // Unlike the cup count beside it, this label is not stored in a field, so the page's behaviour
    // has no direct handle to change it.
    label(gained, "PlusGem", "+3", {140, 100}, {180, 0}, 70, Color::hex(0x9fe8ff));
    win->buttonNext = button(
        page, "ButtonNext", "NEXT", {420, 160}, {230, 560}, pal::kGreen,
        [w, pvp] {
            w->ResetPVP();
            pvp->ClickNext();
        },
        60);
    win->buttonNext->find("Text")->position.y = -18;
    auto cost = group(win->buttonNext, "Cost", {160, 50}, {0, 48});
    sprite(cost, "Icon", "icon:ticket", {54, 54}, {-25, 0});
    label(cost, "Text", "1", {60, 50}, {25, 0}, 38);
    win->buttonReturn = button(
        page, "ButtonReturn", "LOBBY", {420, 160}, {-230, 560}, pal::kBlue,
        [w, pvp] {
            w->ResetPVP();
            pvp->ReturnGamePlay();
        },
        60);
}

// Mirrors the victory page but has a third way out: retrying, which calls TryAgain on this page
// and then on PVP instead of resetting it.
void buildLose(PVPScreens& s, const Node::Ptr& page) {
    auto lose = page->addBehaviour<LosePVP>();
    s.losePVP = lose;
    PVP* pvp = s.pvp.get();
    LosePVP* l = lose.get();
    lose->pvp = pvp;
    backdrop(page, "Dim", 0.7f);
    lose->light = sprite(page, "Light", "fx:rays_dim", {900, 900}, {0, -330});
    auto banner = panel(page, "Banner", {820, 170}, {0, -690}, Color::hex(0x6a7384), 50);
    label(banner, "Title", "DEFEAT", {800, 150}, {0, 0}, 96, Color::white());
    lose->cupOn = Picture{"icon:cup", Color::white(), Visual::Sprite};
    lose->cupOff = Picture{"icon:cup_off", Color::white(), Visual::Sprite};
    // The cups hang in a group of their own, so they can be moved or scaled as one. The group
    // carries the -330 offset and cupRow gets 0, which puts them at the same height as on the
    // victory page.
    auto cups = group(page, "Cups", {800, 220}, {0, -330});
    cupRow(cups, lose->imageCup, 0);
    auto dropped = panel(page, "Dropped", {420, 120}, {0, -90}, kCardDark, 60);
    // The lost cup's picture is kept as a node apart from the cups in the row above, so it can be
    // animated without touching imageCup.
    lose->dropedCup = sprite(dropped, "DropedCup", "icon:cup", {90, 90}, {-90, 0});
    lose->minusCupText = label(dropped, "MinusCupText", "0", {160, 100}, {60, 0}, 70, pal::kRed);
    lose->buttonRetry = button(
        page, "ButtonRetry", "RETRY", {440, 160}, {0, 380}, pal::kOrange,
        [l, pvp] {
            l->TryAgain();
            pvp->TryAgain();
        },
        60);
    // Here the caption shifts sideways instead of down, as the video icon goes to its left.
    lose->buttonRetry->find("Text")->position.x = 30;
    sprite(lose->buttonRetry, "AdIcon", "icon:ad", {80, 64}, {-140, 0});
    lose->buttonReturn = button(
        page, "ButtonReturn", "LOBBY", {420, 150}, {-230, 590}, pal::kBlue,
        [l, pvp] {
            l->ResetPVP();
            pvp->ReturnGamePlay();
        },
        56);
    lose->buttonNext = button(
        page, "ButtonNext", "NEXT", {420, 150}, {230, 590}, pal::kGreen,
        [l, pvp] {
            l->ResetPVP();
            pvp->ClickNext();
        },
        56);
    lose->buttonNext->find("Text")->position.y = -16;
    auto cost = group(lose->buttonNext, "Cost", {160, 50}, {0, 46});
    sprite(cost, "Icon", "icon:ticket", {54, 54}, {-25, 0});
    label(cost, "Text", "1", {60, 50}, {25, 0}, 38);
}

// Hung on the lobby itself and not on bg, so it is not one of the pages the screen machine holds
// and can appear over whichever of them is showing.
void buildRankUp(PVPScreens& s, const Node::Ptr& lobby) {
    auto root = backdrop(lobby, "RankUp", 0.75f);
    auto up = root->addBehaviour<RankUp>();
    s.rankUp = up;
    // PVP needs both: the node to show or hide the popup, and the behaviour to fill it.
    s.pvp->rankUp = root;
    s.pvp->rankUpPopup = up;
    up->pvp = s.pvp.get();
    RankUp* u = up.get();
    up->light = sprite(root, "Light", "fx:rays", {1000, 1000}, {0, -200});
    up->banner = panel(root, "Banner", {820, 170}, {0, -640}, pal::kPurple, 50);
    label(up->banner, "Title", "RANK UP!", {800, 150}, {0, 0}, 96, pal::kGold);
    up->iconRank = sprite(root, "IconRank", "rank:1", {420, 420}, {0, -200});
    up->txtRank = label(root, "TxtRank", "Bronze", {700, 110}, {0, 70}, 90, pal::kGold);
    up->txtCongrat = label(root, "TxtCongrat", "Congratulations!", {800, 80}, {0, 170}, 52);
    auto gemRow = group(root, "GemRow", {400, 120}, {0, 290});
    up->Gem = sprite(gemRow, "Gem", "icon:gem", {110, 110}, {-80, 0});
    up->addCoin = label(gemRow, "AddCoin", "+10", {200, 110}, {60, 0}, 80, Color::hex(0x9fe8ff));
    up->btnClaim = button(
        root, "btnClaim", "CLAIM", {440, 160}, {0, 500}, pal::kGreen, [u] { u->BtnClaim(); }, 64);
    // Starts at tier 1 because nobody can rise to the lowest tier. The list is therefore shifted
    // by one: entry 0 is the icon of tier 1, and tier t is found at t - 1.
    for (int t = 1; t < kPvpTierCount; ++t) up->listIconRank.push_back(PvpTierIcon(t));
    // The entrance starts from nothing.
    up->banner->scale = {0, 0, 1};
    up->btnClaim->scale = {0, 0, 1};
    // One loop serves pictures and labels alike: color hides a picture and textColor hides a
    // label. For the text only the alpha is cleared, so the gold and pale blue remain for the fade
    // in, while the pictures are set to plain white so that no tint is left over.
    for (const auto& n : {up->iconRank, up->light, up->txtRank, up->Gem, up->addCoin}) {
        n->color = Color(1, 1, 1, 0);
        n->textColor.a = 0;
    }
    // Hidden from the start; the entrance values set above are what the first showing begins with.
    root->setActive(false);
}

// Takes no arguments and returns a root without a parent, so PVP can keep it as a factory and make
// the popup when a season's reward is due. The claim handler points at the behaviour on that root
// and lives no longer than the popup.
Node::Ptr makeRewardRank() {
    auto root = backdrop(nullptr, "RewardRank", 0.75f);
    auto reward = root->addBehaviour<RewardRank>();
    RewardRank* r = reward.get();
    auto p = titledPanel(root, "Panel", {880, 1100}, "SEASON REWARD");
    reward->panel = p;
    label(p, "Subtitle", "The week is over. Your rank pays:", {800, 60}, {0, -330}, 40);
    sprite(p, "Light", "fx:rays", {700, 700}, {0, -90});
    reward->iconRank = sprite(p, "IconRank", "rank:0", {330, 330}, {0, -100});
    reward->textRank = label(p, "TextRank", "Iron", {600, 100}, {0, 120}, 76, pal::kGold);
    auto gems = group(p, "Gems", {400, 110}, {0, 240});
    sprite(gems, "Gem", "icon:gem", {100, 100}, {-80, 0});
    reward->textDiamond =
        label(gems, "TextDiamond", "0", {200, 100}, {50, 0}, 76, Color::hex(0x9fe8ff));
    label(p, "Note", "A new season starts at 0 cups.", {800, 50}, {0, 330}, 34, pal::kGrey);
    button(
        p, "ButtonClaim", "CLAIM", {420, 150}, {0, 450}, pal::kGreen, [r] { r->Claim(); }, 60);
    return root;
}

// Another factory for PVP: every call builds a fresh shop with its own behaviour, so nothing
// carries over in the nodes from an earlier opening.
Node::Ptr makeShopTicket() {
    auto root = backdrop(nullptr, "ShopTicket", 0.75f);
    auto shop = root->addBehaviour<ShopTicket>();
    ShopTicket* t = shop.get();
    auto p = titledPanel(root, "Panel", {900, 1000}, "TICKETS");
    shop->panel = p;
    label(p, "Subtitle", "Each match costs one ticket.", {800, 60}, {0, -330}, 40);
    // Five for gems.
    auto gemOffer = panel(p, "GemOffer", {380, 520}, {-210, 40}, kCardDark, 36);
    sprite(gemOffer, "Ticket", "icon:ticket", {200, 200}, {0, -130});
    label(gemOffer, "Count", "x5", {200, 80}, {0, 20}, 64, pal::kGold);
    // The count x5 and the price 20 are captions. BuyByGem receives neither from the button, so
    // changing the text here does not by itself change the deal.
    shop->buttonGem = button(
        gemOffer, "ButtonGem", "20", {300, 120}, {0, 170}, pal::kBlue, [t] { t->BuyByGem(); }, 56);
    shop->buttonGem->find("Text")->position.x = 30;
    sprite(shop->buttonGem, "Gem", "icon:gem", {72, 72}, {-70, 0});
    // One per video.
    auto adOffer = panel(p, "AdOffer", {380, 520}, {210, 40}, kCardDark, 36);
    sprite(adOffer, "Ticket", "icon:ticket", {200, 200}, {0, -130});
    label(adOffer, "Count", "x1", {200, 80}, {0, 20}, 64, pal::kGold);
    shop->buttonAds = button(
        adOffer, "ButtonAds", "FREE", {300, 120}, {0, 170}, pal::kGreen, [t] { t->BuyByAds(); },
        52);
    shop->buttonAds->find("Text")->position.x = 40;
    sprite(shop->buttonAds, "AdIcon", "icon:ad", {80, 64}, {-80, 0});
    // Two backgrounds for the video button, green and grey, so the behaviour can show whether it
    // is available by swapping the picture while the button stays in place.
    shop->AdsOn = Picture{"", pal::kGreen, Visual::RoundRect};
    shop->AdsOff = Picture{"", pal::kGrey, Visual::RoundRect};
    shop->textWatchAds =
        label(p, "TextWatchAds", "ADS WATCHED 5/5", {800, 70}, {0, 380}, 44, pal::kGrey);
    closeX(p, {410, -460}, [t] { t->Back(); });
    return root;
}

// A plain node without a behaviour: nothing here moves, fades or removes it, so that is up to
// whoever calls the factory.
Node::Ptr makeMinusTicket() {
    auto fx = group(nullptr, "MinusTicket", {260, 110});
    sprite(fx, "Icon", "icon:ticket", {100, 100}, {-55, 0});
    label(fx, "Text", "-1", {130, 100}, {60, 0}, 80, pal::kRed);
    return fx;
}

// Name entry ---------------------------------------------------------------------------------

void buildName(PVPScreens& s, const Node::Ptr& page, NodePathList& keys) {
    // The on-screen keyboard feeds the behaviour: each key passes its character to Type, DEL calls
    // Backspace, and OK and the close button end the entry. The key nodes are not stored in
    // PVPScreens; they go out through the keys list, paired with their paths.
    auto name = page->addBehaviour<SetUpNameState>();
    s.setUpName = name;
    name->pvp = s.pvp.get();
    SetUpNameState* n = name.get();
    backdrop(page, "Dim", 0.7f);
    auto p = titledPanel(page, "Panel", {1000, 1200}, "YOUR NAME");
    label(p, "Hint", "Up to 16 letters", {800, 50}, {0, -400}, 36, pal::kGrey);
    auto field = panel(p, "Field", {860, 120}, {0, -300}, Color(0, 0, 0, 0.45f), 30);
    name->inputName = label(field, "InputName", "", {820, 110}, {0, 0}, 60);
    // One string per row and one key per character, so a new key needs only a new character here.
    // The character also becomes part of the node name and of the path, so it must not occur
    // twice.
    const std::vector<std::string> rowsOfKeys = {"1234567890", "QWERTYUIOP", "ASDFGHJKL.",
                                                 "ZXCVBNM_-"};
    for (size_t r = 0; r < rowsOfKeys.size(); ++r) {
        const std::string& row = rowsOfKeys[r];
        const float w = 84, gap = 4;
        // Centre of the row's first key, chosen so that the row is centred whatever its length.
        // Ten keys take 10 * 88 - 4 = 876, so the first is at -438 + 42 = -396 and the last at
        // 396; a row of nine starts at -352.
        const float x0 = -(static_cast<float>(row.size()) * (w + gap) - gap) / 2 + w / 2;
        for (size_t k = 0; k < row.size(); ++k) {
            // Captured by value in the handler, because the string ends with this pass of the loop
            // while the key is pressed much later.
            const std::string ch(1, row[k]);
            auto key = button(
                p, "Key" + ch, ch, {w, 96},
                {x0 + static_cast<float>(k) * (w + gap), -150.f + static_cast<float>(r) * 104.f},
                pal::kPanelEdge, [n, ch] { n->Type(ch); }, 48);
            key->cornerRadius = 18;
            keys.push_back({"SetUpNameState/keys/" + ch, key});
        }
    }
    // The bottom row continues the 104 step of the rows above: 162 for the last of them, then 266.
    // The path spells out the word space, while the handler types the blank itself.
    auto lower = button(
        p, "KeySpace", "SPACE", {420, 96}, {-120, 266}, pal::kPanelEdge, [n] { n->Type(" "); }, 40);
    keys.push_back({"SetUpNameState/keys/space", lower});
    auto del = button(
        p, "KeyBack", "DEL", {200, 96}, {220, 266}, pal::kOrange, [n] { n->Backspace(); }, 40);
    keys.push_back({"SetUpNameState/keys/back", del});
    auto ok = button(
        p, "ButtonOk", "OK", {360, 130}, {0, 440}, pal::kGreen, [n] { n->ClickContectName(); }, 60);
    keys.push_back({"SetUpNameState/buttonOk", ok});
    // Cancel gives a way out of the page without confirming the name through OK.
    auto x = closeX(p, {450, -550}, [n] { n->Cancel(); });
    keys.push_back({"SetUpNameState/buttonBack", x});
}

// The choose-opponent screen -----------------------------------------------------------------

GamePlayPVPState::FlagInfor playerCard(const Node::Ptr& parent, const std::string& name, float x,
                                       bool opponent) {
    // Only the nodes that change from match to match go into the result. The card itself does not,
    // so buildChoose looks it up by the name passed in here.
    GamePlayPVPState::FlagInfor f;
    auto card = panel(parent, name, {480, 240}, {x, -650}, kCardDark, 36);
    // The opponent flag changes nothing but colours: red edge and red bar for the opponent, blue
    // edge and green bar for the player.
    auto edge = panel(card, "Edge", {456, 216}, {0, 0}, opponent ? pal::kRed : pal::kBlue, 30);
    edge->color.a = 0.22f;
    f.flag = flagNode(card, {96, 64}, {-170, -70});
    f.textName = label(card, "TextName", "", {330, 64}, {50, -70}, 40);
    f.textName->textAlign = TextAlign::Left;
    auto cup = group(card, "Cup", {210, 60}, {-110, 5});
    sprite(cup, "Icon", "icon:cup", {56, 56}, {-75, 0});
    f.textCup = label(cup, "TextCup", "0/9", {150, 56}, {25, 0}, 40);
    auto power = group(card, "Power", {210, 60}, {120, 5});
    sprite(power, "Icon", "icon:sword", {50, 50}, {-75, 0});
    f.textPower = label(power, "TextPower", "0", {150, 56}, {25, 0}, 40, pal::kGold);
    auto hpBack = panel(card, "HpBar", {420, 36}, {0, 80}, Color(0, 0, 0, 0.5f), 18);
    // The fill is a child of the dark bar and 10 smaller both ways, which leaves a rim of 5 all
    // round when it is at full size.
    f.sprHP = panel(hpBack, "SprHP", {410, 26}, {0, 0}, opponent ? pal::kRed : pal::kGreen, 13);
    return f;
}

void buildChoose(PVPScreens& s, const Node::Ptr& screen) {
    auto choose = screen->addBehaviour<GamePlayPVPState>();
    s.gamePlayPVP = choose;
    GamePlayPVPState* c = choose.get();
    choose->pvp = s.pvp.get();
    // The player on the left, the opponent on the right, as the board reads from below.
    choose->flag[1] = playerCard(screen, "PlayerBG", -255, false);
    choose->flag[0] = playerCard(screen, "OpponentBG", 255, true);
    choose->opponentBG = screen->find("OpponentBG");
    choose->playerBG = screen->find("PlayerBG");
    choose->vsBadge = sprite(screen, "VS", "icon:vs", {150, 150}, {0, -480});
    // Same size and position as the opponent's card, so it can take that card's place while the
    // search runs. It starts hidden, and the behaviour switches between the two.
    auto loading = panel(screen, "LoadingFindOpponet", {480, 240}, {255, -650}, kCardDark, 36);
    auto spinner = sprite(loading, "Spinner", "icon:spinner", {110, 110}, {0, -30});
    // The same behaviour turns the rays on the curtain, with a timeRotate of 4 there.
    spinner->addBehaviour<LoadingFind>()->timeRotate = 0.25f;
    label(loading, "Text", "SEARCHING...", {440, 70}, {0, 70}, 44);
    loading->setActive(false);
    choose->loadingFindOpponet = loading;
    choose->buttonBack = button(
        screen, "buttonBack", "BACK", {260, 130}, {-370, 735}, pal::kBlue, [c] { c->BackToPVP(); },
        52);
    choose->buttonStart = button(
        screen, "buttonStart", "START", {380, 150}, {0, 735}, pal::kRed, [c] { c->PlayGame(); },
        70);
    // The caption reads CHANGE although the field is called buttonNext: it asks for another
    // opponent and does not start a match.
    choose->buttonNext = button(
        screen, "buttonNext", "CHANGE", {260, 130}, {370, 735}, pal::kOrange,
        [c] { c->ChangeOpponent(); }, 44);
    choose->buttonNext->find("Text")->position.y = 30;
    sprite(choose->buttonNext, "AdIcon", "icon:ad", {70, 56}, {0, -30});
}

// The curtain and the guided first match -------------------------------------------------------

void buildCurtain(PVPScreens& s) {
    // A canvas of its own, not part of the lobby or the main canvas. Its sort order of 20 against
    // 8 for the introduction puts the curtain above the hand and the dim. BuildPVPScreens spawns
    // it at the end.
    s.curtainCanvas = Node::createUi("CurtainCanvas", {1080, 1920});
    s.curtainCanvas->sortOrder = 20;
    auto find = s.curtainCanvas->addBehaviour<FindOpponent>();
    s.findOpponent = find;
    auto anim = panel(s.curtainCanvas, "anim", {1080, 1920}, {0, 0}, Color::hex(0x1a1f4a), 0);
    // Makes the full-size panel catch presses, so none reach the screens beneath while the curtain
    // covers them.
    anim->raycastTarget = true;
    sprite(anim, "Light", "fx:rays", {1100, 1100}, {0, -80})
        ->addBehaviour<LoadingFind>()
        ->timeRotate = 4;
    sprite(anim, "VS", "icon:vs", {520, 520}, {0, -80});
    label(anim, "Text", "PVP ARENA", {900, 120}, {0, 300}, 90, pal::kGold);
    find->anim = anim;
}

void buildIntroduction(PVPScreens& s, const GameScreens& g) {
    // Needs buildInfor and buildChoose to have run, as it reads btnFind and buttonStart, and needs
    // the home screen's nodes in g. Positions are measured once, here: a button that is moved
    // afterwards would no longer match its hole.
    s.introCanvas = Node::createUi("PvpIntroCanvas", {1080, 1920});
    s.introCanvas->sortOrder = 8;
    // The dim itself is the three masks: each darkens the whole screen but for a hole over
    // the one button the hand points at, which stays lit and pressable.
    s.blackScreenPVP = group(s.introCanvas, "blackScreenPVP", {1080, 1920});
    s.blackScreenPVP->setActive(false);
    PVP* pvp = s.pvp.get();
    GamePlayPVPState* choose = s.gamePlayPVP.get();
    HomeState* home = g.homeState.get();
    // One step of the guide: the button to light up and the action to run when it is pressed. The
    // action is called directly, so it has to match what the real button does.
    struct Target {
        Node::Ptr node;
        std::function<void()> press;
        /// Lit with the button: what hangs right against it and would be cut by the frame.
        Node::Ptr alsoLit = nullptr;
    };
    // The order is the order of the steps and fixes the indices in listMask and listBtnMaks: 0 is
    // the PvP button at home, 1 the match search, 2 the start of the match.
    const std::vector<Target> targets = {
        // The season countdown hangs just under the PVP button: the frame goes round both.
        {g.homeState->ButtonPvp, [home] { home->PlayPVP(); }, g.homeState->textTimeEndEventHome},
        {pvp->btnFind, [pvp] { pvp->StartChooseOppenent(); }},
        {choose->buttonStart, [choose] { choose->PlayGame(); }},
    };
    for (size_t i = 0; i < targets.size(); ++i) {
        const Node::Ptr& t = targets[i].node;
        // A missing button does not stop the build: the hole is then a 200 by 200 square around
        // the origin.
        const Vec3 at = t ? t->worldPosition() : Vec3{};
        const Vec2 size = t ? t->size : Vec2{200, 200};
        const float pad = 18;
        // The lit rectangle as edges, with y0 the upper one since y grows downwards. A find button
        // of 560 by 170 at (0, 700) gives x from -280 to 280 and y from 615 to 785.
        float x0 = at.x - size.x / 2, x1 = at.x + size.x / 2;
        float y0 = at.y - size.y / 2, y1 = at.y + size.y / 2;
        if (const Node::Ptr& more = targets[i].alsoLit) {
            const Vec3 m = more->worldPosition();
            // Widens the rectangle to the smallest one that holds both nodes. The press area
            // further down still covers the button alone.
            x0 = std::min(x0, m.x - more->size.x / 2);
            x1 = std::max(x1, m.x + more->size.x / 2);
            y0 = std::min(y0, m.y - more->size.y / 2);
            y1 = std::max(y1, m.y + more->size.y / 2);
        }
        // Padded, and kept far enough inside the canvas for the whole frame to show.
        constexpr float kBar = 10, kHalfWidth = 540, kHalfHeight = 960;
        // The bars are centred on the edges, so the edges may go no further than half a bar from
        // the canvas border: 535 sideways and 955 up or down. The find button at (0, 700) is clear
        // of that and ends at -298 to 298 and 597 to 803.
        x0 = std::max(x0 - pad, -kHalfWidth + kBar / 2);
        x1 = std::min(x1 + pad, kHalfWidth - kBar / 2);
        y0 = std::max(y0 - pad, -kHalfHeight + kBar / 2);
        y1 = std::min(y1 + pad, kHalfHeight - kBar / 2);
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        auto mask = group(s.blackScreenPVP, "Mask" + std::to_string(i), {1080, 1920});
        const Color dim(0, 0, 0, 0.72f);
        // Draws one dark strip from its left, top, right and bottom edges, converted to the size
        // and centre that panel expects.
        auto shade = [&](const std::string& name, float l, float t, float r, float b) {
            // A strip without width or height is left out. With a target below the canvas, say y0
            // = 1000, y1 is held at 955 and the side strips would have a negative height.
            if (r <= l || b <= t) return;
            auto n = panel(mask, name, {r - l, b - t}, {(l + r) / 2, (t + b) / 2}, dim, 0);
            // The strips catch presses, so the buttons under the dark part cannot be used during
            // the guide.
            n->raycastTarget = true;
        };
        // Top and bottom run the full width, and the sides fill only the height between them. The
        // strips must not overlap, because the colour is translucent and a shared area would come
        // out darker.
        shade("Top", -540, -960, 540, y0);
        shade("Bottom", -540, y1, 540, 960);
        shade("Left", -540, y0, x0, y1);
        shade("Right", x1, y0, 540, y1);
        const Color gold = Color::hex(0xfff27a);
        // Each bar is one bar width longer than its side, so the four meet in filled corners. For
        // a hole 596 wide the upper and lower bars are 606 long.
        for (auto [name, pos, bar] : std::vector<std::tuple<const char*, Vec2, Vec2>>{
                 {"FrameTop", {cx, y0}, {x1 - x0 + kBar, kBar}},
                 {"FrameBottom", {cx, y1}, {x1 - x0 + kBar, kBar}},
                 {"FrameLeft", {x0, cy}, {kBar, y1 - y0 + kBar}},
                 {"FrameRight", {x1, cy}, {kBar, y1 - y0 + kBar}}})
            panel(mask, name, bar, pos, gold, 5);
        // Hidden until its step comes up, when one mask is shown by its index.
        mask->setActive(false);
        s.listMask.push_back(mask);
        // The press goes through the dim only where the highlighted button is.
        auto pass = group(s.blackScreenPVP, "ButtonMask" + std::to_string(i), {size.x, size.y},
                          {at.x, at.y});
        // This invisible node catches the press over the button and calls the step's action
        // itself. It has the button's own size without the padding, and as a sibling of the mask
        // it is switched on and off separately.
        pass->raycastTarget = true;
        pass->onClick = targets[i].press;
        pass->setActive(false);
        // Pushed in the same pass as the mask, so both lists have equal length and index i means
        // the same step in each. PVPScreensNodePaths relies on this.
        s.listBtnMaks.push_back(pass);
    }
    // A child of the canvas and not of blackScreenPVP, so the hand can be shown without the dim.
    s.hand = sprite(s.introCanvas, "hand", "icon:hand", {150, 150}, {0, 0});
    s.hand->setActive(false);
}

}  // namespace

// The one entry point for building. rules and game are kept by address in PVP's links, so they
// must outlive the screens; g must already hold its canvases, home state and UI controller.
PVPScreens BuildPVPScreens(World& world, GameScreens& g, PvpScreenRules& rules,
                           PvpScreenGame& game) {
    PVPScreens s;
    // Both nodes have to exist under these names before the call, as they are used straight away
    // without a check.
    Node::Ptr lobby = g.subCanvas->node()->find("PVP");
    Node::Ptr chooseNode = g.MainCanvas->node()->find("GamePlayPVPState");
    // First of all the behaviours, because the build functions below take its raw pointer for
    // their handlers and links.
    s.pvp = lobby->addBehaviour<PVP>();

    auto bgNode = group(lobby, "bg", {1080, 1920});
    auto bg = bgNode->addBehaviour<ScreenMachine>("bg");
    auto infor = group(bgNode, "PVPInfor", {1080, 1920});
    auto view = group(bgNode, "ViewRank", {1080, 1920});
    auto win = group(bgNode, "WinPVP", {1080, 1920});
    auto lose = group(bgNode, "LosePVP", {1080, 1920});
    // Gets no content here, but it is a page like its siblings, so the machine can switch to it
    // and thereby hide the others.
    group(bgNode, "ChooseBackdrop", {1080, 1920});
    auto name = group(bgNode, "SetUpNameState", {1080, 1920});
    // Runs while bg has just its pages as children, and leaves them all inactive, so none is
    // visible until the machine shows it.
    for (auto& c : bgNode->children()) c->setActive(false);
    // A plain pointer: the behaviour belongs to bgNode, and both s and PVP merely refer to it.
    s.bg = bg.get();
    s.pvp->bg = s.bg;
    // Listed among the machines from the start, not only from the lobby's first showing.
    bg->awake();

    // From here the order counts: buildViewRank looks up a button made by buildInfor, and
    // buildIntroduction measures buttons made by buildInfor and buildChoose.
    buildInfor(s, infor);
    s.pvpInfor->rankDetailTemplate = makeRankDetail;
    buildViewRank(s, view);
    buildWin(s, win);
    buildLose(s, lose);
    NodePathList nameKeys;
    buildName(s, name, nameKeys);
    buildRankUp(s, lobby);
    buildChoose(s, chooseNode);
    buildCurtain(s);
    buildIntroduction(s, g);
    // Registered here at once, since PVPScreens has no fields for the keys. PVPScreensNodePaths
    // lists just the input label of the name page.
    for (auto& [path, node] : nameKeys) NodePaths::add(path, node);

    // The functions themselves are stored, not their results, so no popup exists until PVP calls
    // one.
    s.pvp->rewardRank = makeRewardRank;
    s.pvp->shopTicket = makeShopTicket;
    s.pvp->minusTicket = makeMinusTicket;

    // Hands PVP what it needs from outside its own page, so it can reach the canvases, the home
    // buttons and the guide without knowing PVPScreens. It has to come after buildIntroduction,
    // which creates the hand and fills the two lists.
    PvpScreenLinks& l = s.pvp->links;
    l.rules = &rules;
    l.game = &game;
    l.MainCanvas = g.MainCanvas;
    l.subCanvas = g.subCanvas;
    l.camZoom = g.camZoom;
    l.startBtn = g.uiController->ButtonStart;
    l.buyBtn1 = g.homeState->ButtonBuy[0];
    l.buyBtn2 = g.homeState->ButtonBuy[1];
    l.hand = s.hand;
    l.blackScreenPVP = s.blackScreenPVP;
    l.listMask = s.listMask;
    l.listBtnMaks = s.listBtnMaks;
    l.shopGem = g.uiController->shopGem;

    // These two canvases are roots of their own and must be put into the world explicitly; the
    // pages hang under canvases that came in through g.
    world.spawn(s.curtainCanvas);
    world.spawn(s.introCanvas);
    return s;
}

// Pairs fixed path strings with the nodes and changes nothing itself. A section whose behaviour is
// null is skipped, so a partly filled PVPScreens gives a shorter list. The paths follow field
// names rather than node names, so renaming a node does not alter them.
NodePathList PVPScreensNodePaths(const PVPScreens& s) {
    NodePathList out;
    if (s.pvp) {
        out.push_back({"PVP/btnFind", s.pvp->btnFind});
        out.push_back({"PVP/textTicket", s.pvp->textTicket});
        out.push_back({"PVP/ticket", s.pvp->ticket});
        out.push_back({"PVP/rankUp", s.pvp->rankUp});
    }
    if (auto& i = s.pvpInfor) {
        for (auto [name, node] : std::vector<std::pair<const char*, Node::Ptr>>{
                 {"iconRank", i->iconRank},
                 {"textRank", i->textRank},
                 {"textCup", i->textCup},
                 {"textFragments", i->textFragments},
                 {"textGem", i->textGem},
                 {"textTicket", i->textTicket},
                 {"textTimeReloadTicket", i->textTimeReloadTicket},
                 {"textTimeEndEvent", i->textTimeEndEvent},
                 {"buttonRankDetail", i->buttonRankDetail},
                 {"textName", i->textName},
                 {"flag", i->flag}})
            out.push_back({std::string("PVPInfor/") + name, node});
        // The buttons without a field are looked up by node name. ButtonRename lies inside the
        // rank card and ButtonAdd inside the ticket pill, hence findDeep; the others are direct
        // children of the page.
        Node* page = i->node();
        out.push_back({"PVPInfor/buttonBack", page->find("ButtonBack")});
        out.push_back({"PVPInfor/buttonViewRank", page->find("ButtonViewRank")});
        out.push_back({"PVPInfor/buttonRename", page->findDeep("ButtonRename")});
        out.push_back({"PVPInfor/buttonTicket", page->findDeep("ButtonAdd")});
        out.push_back({"PVPInfor/buttonHero", page->find("ButtonHero")});
    }
    if (auto& v = s.viewRank) {
        out.push_back({"ViewRank/board", v->board});
        out.push_back({"ViewRank/textRank", v->textRank});
        out.push_back({"ViewRank/textCup", v->textCup});
        out.push_back({"ViewRank/textGem", v->textGem});
        out.push_back({"ViewRank/textFragments", v->textFragments});
        out.push_back({"ViewRank/buttonRankDetail", v->buttonRankDetail});
        // The name comes from closeX; the board holds one such button.
        out.push_back({"ViewRank/buttonClose", v->board->findDeep("ButtonX")});
        for (size_t r = 0; r < v->rows.size(); ++r) {
            const std::string base = "ViewRank/rows[" + std::to_string(r) + "]";
            // The row's behaviour gives a plain pointer to its node, and the list needs a shared
            // one. shared_from_this joins the existing ownership, whereas wrapping the pointer
            // anew would free the node twice.
            out.push_back({base, v->rows[r]->node()->shared_from_this()});
            out.push_back({base + "/textSTT", v->rows[r]->textSTT});
            out.push_back({base + "/textName", v->rows[r]->textName});
            out.push_back({base + "/cup", v->rows[r]->cup});
        }
    }
    if (auto& w = s.winPVP) {
        out.push_back({"WinPVP/buttonNext", w->buttonNext});
        out.push_back({"WinPVP/buttonReturn", w->buttonReturn});
        out.push_back({"WinPVP/plusCupText", w->plusCupText});
        for (size_t k = 0; k < 3; ++k)
            out.push_back({"WinPVP/imageCup[" + std::to_string(k) + "]", w->imageCup[k]});
    }
    if (auto& l = s.losePVP) {
        out.push_back({"LosePVP/buttonRetry", l->buttonRetry});
        out.push_back({"LosePVP/buttonReturn", l->buttonReturn});
        out.push_back({"LosePVP/buttonNext", l->buttonNext});
        out.push_back({"LosePVP/minusCupText", l->minusCupText});
    }
    if (auto& n = s.setUpName) out.push_back({"SetUpNameState/inputName", n->inputName});
    if (auto& c = s.gamePlayPVP) {
        out.push_back({"GamePlayPVPState/buttonBack", c->buttonBack});
        out.push_back({"GamePlayPVPState/buttonStart", c->buttonStart});
        out.push_back({"GamePlayPVPState/buttonNext", c->buttonNext});
        out.push_back({"GamePlayPVPState/opponentBG", c->opponentBG});
        out.push_back({"GamePlayPVPState/loadingFindOpponet", c->loadingFindOpponet});
        // 0 is the opponent and 1 the player, as assigned in buildChoose.
        for (size_t k = 0; k < 2; ++k) {
            const std::string base = "GamePlayPVPState/flag[" + std::to_string(k) + "]";
            out.push_back({base + "/flag", c->flag[k].flag});
            out.push_back({base + "/textName", c->flag[k].textName});
            out.push_back({base + "/sprHP", c->flag[k].sprHP});
            out.push_back({base + "/textCup", c->flag[k].textCup});
            out.push_back({base + "/textPower", c->flag[k].textPower});
        }
    }
    if (auto& u = s.rankUp) {
        out.push_back({"RankUp/btnClaim", u->btnClaim});
        out.push_back({"RankUp/txtRank", u->txtRank});
        out.push_back({"RankUp/addCoin", u->addCoin});
    }
    if (s.findOpponent) out.push_back({"FindOpponent/anim", s.findOpponent->anim});
    // Added without a check, unlike the sections above, so both entries are present even if the
    // nodes are null.
    out.push_back({"GameController/hand", s.hand});
    out.push_back({"GameController/blackScreenPVP", s.blackScreenPVP});
    // One index walks both lists, which is valid because buildIntroduction adds to them in pairs.
    for (size_t i = 0; i < s.listMask.size(); ++i) {
        out.push_back({"GameController/listMask[" + std::to_string(i) + "]", s.listMask[i]});
        out.push_back({"GameController/listBtnMaks[" + std::to_string(i) + "]", s.listBtnMaks[i]});
    }
    return out;
}

}  // namespace ma
