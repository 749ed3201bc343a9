/*
 * Drives the screens of the PVP mode: lobby, opponent choice, battle start, results, leaderboard,
 * name entry and popups. The screens hold little state of their own; they ask the rules and game
 * interfaces in PvpScreenLinks, write the answers into nodes and forward presses. The playPVP
 * value selects what a page does when it is enabled, so it is set before a state change. Larger
 * changes run behind the FindOpponent curtain, which the newly prepared page lifts again.
 * OnChangeText messages make the visible pages read tickets, gems and fragments afresh.
 */
#include "pvp/screens/pvp_screens.h"

#include <algorithm>

#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/game_context.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "screens/home_state.h"
#include "screens/ui_controller.h"

namespace ma {

namespace {

// Ignores a null node, so callers can pass optional parts of a layout unchecked.
void show(const Node::Ptr& n, bool shown) {
    if (n) n->setActive(shown);
}

void sendChangeText() {
    if (auto* bus = MessageManager::Instance())
        bus->SendMessage(Message(TeeMessageType::OnChangeText));
}

/// The guided first match is running: its first PVP visit on the PVP stage.
bool inIntroduction(const PvpScreenGame* game, int step) {
    // The steps advance one page at a time: the lobby acts on 1 and sets 2, the choose screen acts
    // on 2 and sets 3. Once DoneLevel9 is set, no step matches any more.
    return StaticData::level == StaticData::levelShowPVP && !keys::DoneLevel9.get() && game &&
           game->countPVP() == step;
}

// With a curtain the action runs later, after its delay; without one it runs before this returns.
// Callers therefore put everything that depends on the action inside it. A curtain that is already
// covering the screen drops the action.
void curtain(std::function<void()> action) {
    if (FindOpponent::instance)
        FindOpponent::instance->Show(std::move(action));
    else if (action)
        action();
}

void hideCurtain() {
    if (FindOpponent::instance) FindOpponent::instance->Hide();
}

// With the bands of TypeRank, 42 cups fall into Gold and read "42/59".
std::string cupText(const PvpScreenRules& rules, int cup) {
    return std::to_string(cup) + "/" + std::to_string(rules.MaxCupRank(rules.TierOf(cup)));
}

/// A popup made from its template under `parent`, registered for the driver by its class.
Node::Ptr instantiate(const std::function<Node::Ptr()>& make, Node* parent) {
    // The result is null when the template, the parent or the created node is missing, so callers
    // test it before looking for a behaviour.
    if (!make || !parent) return nullptr;
    Node::Ptr popup = make();
    if (popup) parent->addChild(popup);
    return popup;
}

}  // namespace

// Names and texts ------------------------------------------------------------------------------

const char* PvpTierName(int tier) {
    static const char* names[] = {"Iron",     "Bronze",  "Sliver", "Gold",
                                  "Platinum", "Diamond", "Master"};
    return names[std::clamp(tier, 0, kPvpTierCount - 1)];
}

std::string PvpTierIcon(int tier) {
    return "rank:" + std::to_string(std::clamp(tier, 0, kPvpTierCount - 1));
}

std::string PvpTierRangeText(const PvpTierView& tier) {
    // The top tier has no upper end, so its cupMax is ignored: tier 6 from 130 gives "130+", while
    // tier 1 with 10 and 19 gives "10-19".
    if (tier.tier >= kPvpTierCount - 1) return std::to_string(tier.cupMin) + "+";
    return std::to_string(tier.cupMin) + "-" + std::to_string(tier.cupMax);
}

std::string SafePlayerName(const std::string& typed, bool typing) {
    // Whole UTF-8 characters only: a cut never splits one, and bytes that start no valid
    // character are dropped with the control characters.
    std::string out;
    // Counts characters rather than bytes, so a name in a multi-byte script may be as long as a
    // Latin one.
    size_t count = 0;
    for (size_t i = 0; i < typed.size() && count < SetUpNameState::kMaxName;) {
        const auto c = static_cast<unsigned char>(typed[i]);
        // The leading bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A stray continuation byte such as 0x80 matches no pattern and gets 0.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xe  ? 3
                     : (c >> 3) == 0x1e ? 4
                                        : 0;
        // Moving on by a single byte lets the scan pick up again at the next valid lead byte,
        // instead of swallowing good characters after a broken one.
        if (len == 0 || i + len > typed.size()) {
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k < len; ++k)
            valid = valid && (static_cast<unsigned char>(typed[i + k]) & 0xc0) == 0x80;
        if (!valid) {
            ++i;
            continue;
        }
        // Besides the ASCII controls and DEL, this catches U+0080 to U+009F, which UTF-8 encodes
        // as 0xC2 followed by 0x80 to 0x9F. A control character is skipped without using up the
        // length limit.
        const bool control =
            (len == 1 && (c < 0x20 || c == 0x7f)) ||
            (len == 2 && c == 0xc2 && static_cast<unsigned char>(typed[i + 1]) < 0xa0);
        if (!control) {
            out.append(typed, i, len);
            ++count;
        }
        i += len;
    }
    // Spaces at the ends stay while the player is typing; trimming them here would make it
    // impossible to type a space between two words.
    if (typing) return out;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

// The curtain ------------------------------------------------------------------------------------

void FindOpponent::awake() {
    // The first curtain to awake stays the shared one; onDestroy clears the pointer only for that
    // same object, so a second curtain going away does not unregister it.
    if (!instance) instance = this;
}

void FindOpponent::start() {
    show(anim, false);
}

void FindOpponent::onDestroy() {
    if (instance == this) instance = nullptr;
}

// Fades the curtain in and runs `action` once timedelay seconds have passed. A call made while the
// curtain is already covering is ignored together with its action, so a double press does not
// start two screen changes.
void FindOpponent::Show(std::function<void()> action) {
    if (!anim) {
        if (action) action();
        return;
    }
    // Already covering the screen and not on its way out: the change behind it is running.
    if (anim->activeSelf() && !hiding_) return;
    // Here the curtain is either down or fading out. A pending Hide must be cancelled, or its
    // delayed step would switch the node off in the middle of the new fade-in.
    if (delay_) stopRoutine(delay_);
    hiding_ = false;
    anim->setActive(true);
    anim->raycastTarget = true;
    tweens().killOf(anim);
    tweens().fade(anim, 1, 0.25f);
    log::debug("Show Anim");
    delay_ = startRoutine(Delay(std::move(action)));
}

void FindOpponent::Hide() {
    if (!anim || !anim->activeSelf()) return;
    log::debug("Hide Anim");
    // Marks the fade-out, so that a Show arriving during it takes over instead of being ignored.
    hiding_ = true;
    // The screen behind is set up: presses reach it while the curtain fades away.
    anim->raycastTarget = false;
    tweens().killOf(anim);
    // The fade takes half of timedelay and the node is switched off after the full delay, so the
    // curtain is fully transparent before it disappears.
    tweens().fade(anim, 0, timedelay * 0.5f);
    if (delay_) stopRoutine(delay_);
    delay_ = startRoutine(Delay([this] {
        hiding_ = false;
        show(anim, false);
    }));
}

Routine FindOpponent::Delay(std::function<void()> action) {
    co_await waitSeconds(timedelay);
    // The handle is cleared before the action runs, because the action often enables a page that
    // calls Hide. With the old handle still set, Hide would stop the very routine that is
    // executing.
    delay_ = 0;
    if (action) action();
    co_await nextFrame();
}

void LoadingFind::update(float dt) {
    // A quarter turn takes timeRotate seconds: a value of 2 gives 45 degrees per second. Zero or
    // less leaves the node still and avoids the division.
    if (timeRotate > 0) node()->rotation.z -= 90.f * dt / timeRotate;
}

// Tickets on a screen ----------------------------------------------------------------------------

void TicketCounter::Stop() {
    if (routine_ && owner) owner->stopRoutine(routine_);
    routine_ = 0;
}

// Shows the ticket count and restarts the reload countdown from `time` seconds; zero or less means
// a full period. With 10 or more tickets nothing reloads, so the label is hidden and no routine is
// started.
void TicketCounter::CheckTicket(int time) {
    Stop();
    if (!rules) return;
    if (textTicket) textTicket->setText(std::to_string(rules->Ticket()) + "/10");
    if (rules->Ticket() > 9) {
        show(textTimeReloadTicket, false);
        return;
    }
    show(textTimeReloadTicket, true);
    // The countdown is started only for an owner that is active in the scene; otherwise the labels
    // are set and no routine runs.
    if (owner && owner->node() && owner->node()->activeInHierarchy())
        routine_ = owner->startRoutine(
            ShowTextTimeReloadTicket(time <= 0 ? rules->timeReloadTicket() : time));
}

Routine TicketCounter::ShowTextTimeReloadTicket(int T) {
    while (T > 0) {
        // Counting down before the text is set makes 300 show as 299 at once. The last pass shows
        // 0 and still waits its second, so the ticket arrives after the full 300.
        --T;
        if (textTimeReloadTicket)
            textTimeReloadTicket->setText(rules->TicketTimeText(T, leadingZero));
        co_await waitSeconds(1);
        if (T == 0) {
            // Cleared first, because CheckTicket begins with Stop, which would otherwise stop this
            // routine while it is running. CheckTicket then starts the next period if the count is
            // still below 10.
            routine_ = 0;
            if (rules) rules->ReloadTicketArrived();
            CheckTicket(0);
            co_return;
        }
    }
}

// The information page ---------------------------------------------------------------------------

void PVPInfor::onEnable() {
    // The page sets itself up only while playPVP is 1; enabled under another value, it neither
    // subscribes nor touches the scene.
    if (!pvp || pvp->links.game->playPVP() != 1) return;
    if (!subscribed_) {
        MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnChangeText, this);
        subscribed_ = true;
    }
    // Coming back from the background runs ShowInfor again, so the refill and both countdowns are
    // taken up from the present time instead of the one at which the app was left.
    resume_ = appEvents().subscribePause([this](bool paused) {
        if (!paused && pvp && pvp->links.game->playPVP() == 1) ShowInfor();
    });
    log::debug("Đã quay về pvp infor");
    pvp->links.game->OnCreateHero();
    ShowInfor();
    pvp->SetUpPVPInfor();
    // Comes last, so the curtain lifts over a page whose hero, labels and scenery are already in
    // place.
    hideCurtain();
}

void PVPInfor::onDisable() {
    if (subscribed_)
        if (auto* bus = MessageManager::Instance())
            bus->RemoveSubcriber(TeeMessageType::OnChangeText, this);
    subscribed_ = false;
    resume_.reset();
    tickets.Stop();
    week_ = 0;
}

void PVPInfor::ShowInfor() {
    PvpScreenRules* rules = pvp ? pvp->links.rules : nullptr;
    if (!rules) return;
    // ShowInfor runs on enabling, on returning to the app and after a season claim; without this
    // stop, several week countdowns would run side by side.
    if (week_) stopRoutine(week_);
    week_ = node()->activeInHierarchy() ? startRoutine(WeekCountdown()) : 0;
    const PvpCardView me = rules->Player();
    const int tier = rules->TierOf(me.cup);
    if (iconRank) iconRank->sprite = PvpTierIcon(tier);
    if (textRank) textRank->setText(std::string("Rank ") + PvpTierName(tier));
    if (textCup) textCup->setText(cupText(*rules, me.cup));
    if (textName) textName->setText(me.namePlayer);
    if (flag) flag->sprite = "flag:" + me.country;
    if (textFragments) textFragments->setText(std::to_string(keys::Shard.get()));
    if (textGem) textGem->setText(std::to_string(keys::Gem.get()));
    tickets.owner = this;
    tickets.rules = rules;
    // RefillOnShow can change the ticket count, so it comes before the lobby's own label is
    // written below.
    tickets.CheckTicket(rules->RefillOnShow());
    if (pvp->textTicket) pvp->textTicket->setText(std::to_string(rules->Ticket()) + "/10");
}

Routine PVPInfor::WeekCountdown() {
    while (node()->activeInHierarchy()) {
        DateTime now = calendar().now();
        // Whole days left after today in a week that ends with Sunday (0): on Wednesday (3) the
        // result is 4, for Thursday to Sunday. time1Day holds the rest of today in seconds. The
        // label does not use these two fields; its text comes from CountdownText.
        day = now.dayOfWeek() == 0 ? 0 : 7 - now.dayOfWeek();
        time1Day = maxTime1Day - (now.hour() * 3600 + now.minute() * 60 + now.second());
        if (textTimeEndEvent) textTimeEndEvent->setText(HomeState::CountdownText(now));
        co_await waitSeconds(1);
    }
}

void PVPInfor::Handle(const Message& message) {
    if (message.type != TeeMessageType::OnChangeText || !pvp) return;
    if (textFragments) textFragments->setText(std::to_string(keys::Shard.get()));
    if (textGem) textGem->setText(std::to_string(keys::Gem.get()));
    const int count = pvp->links.rules->Ticket();
    if (textTicket) textTicket->setText(std::to_string(count) + "/10");
    if (pvp->textTicket) pvp->textTicket->setText(std::to_string(count) + "/10");
    // While the reload label is visible its countdown is left alone. This message also arrives for
    // gem and fragment changes, and restarting each time would set the wait back to a full period.
    if (count > 9) {
        tickets.Stop();
        show(textTimeReloadTicket, false);
    } else if (!textTimeReloadTicket || !textTimeReloadTicket->activeSelf()) {
        // A ticket spent from above the cap starts the reload it did not need before.
        tickets.CheckTicket(0);
    }
}

void PVPInfor::Back() {
    if (!pvp || !pvp->canInteract) return;
    screenAds().ShowInterstitial();
    PVP* p = pvp;
    // The lambda holds the PVP object rather than this page, so the delayed action does not depend
    // on the page that was pressed.
    curtain([p] {
        p->links.game->setPlayPVP(0);
        if (p->links.MainCanvas) p->links.MainCanvas->changeState("HomeState");
        if (p->links.subCanvas) p->links.subCanvas->changeState("NoState");
    });
}

void PVPInfor::ClickRankDetail() {
    Node::Ptr popup = instantiate(rankDetailTemplate, node());
    if (!popup || !pvp) return;
    if (auto detail = popup->getBehaviour<RankDetail>()) {
        // The rules must be set before ShowUI, which fills the tier rows from them and leaves the
        // rows alone when they are null.
        detail->rules = pvp->links.rules;
        detail->ShowUI(buttonRankDetail ? buttonRankDetail->worldPosition() : Vec3{});
    }
}

void PVPInfor::ClickViewRank() {
    if (pvp && pvp->bg) pvp->bg->changeState("ViewRank");
}

void PVPInfor::ClickRename() {
    if (pvp && pvp->bg && pvp->canInteract) pvp->bg->changeState("SetUpNameState");
}

// The lobby --------------------------------------------------------------------------------------

void PVP::onEnable() {
    // Opens the page that playPVP asks for: 1 is the information page with its full set-up, 2 and
    // 3 are the result pages after a battle. Any other value leaves everything as it is.
    PvpScreenGame* game = links.game;
    if (!game || !links.rules) return;
    switch (game->playPVP()) {
        case 1: {
            if (inIntroduction(game, 1)) {
                // Moves the guided visit from its first mask and button set to the second,
                // tolerating shorter lists; the hand then points at the find button.
                for (auto* list : {&links.listMask, &links.listBtnMaks}) {
                    if (list->size() > 0) show((*list)[0], false);
                    if (list->size() > 1) show((*list)[1], true);
                }
                game->setCountPVP(2);
                PulseHandAt(btnFind);
            }
            if (bg) bg->changeState(0);
            game->CheckInternet(nullptr);
            SetUpPVPInfor();
            links.rules->SetPowerPlayer(game->PowerOfPlayer());
            // The lobby can be entered again while the reward is still unclaimed, so an existing
            // popup is looked for before another is made.
            if (links.rules->isRewardRank() && !node()->findDeep("RewardRank")) {
                Node::Ptr popup = instantiate(rewardRank, node());
                if (popup)
                    if (auto r = popup->getBehaviour<RewardRank>()) {
                        r->rules = links.rules;
                        // Hands the popup the information page now showing, so that claiming can
                        // redraw its cups and tier.
                        if (bg && bg->currentState())
                            if (auto infor = bg->currentState()->getBehaviour<PVPInfor>())
                                r->infor = infor.get();
                    }
            }
            hideCurtain();
            break;
        }
        case 2:
            if (bg) bg->changeState(2);
            // Follows the page change, because the win page books the won cups when it is enabled
            // and the rank-up question has to be asked with the new count.
            CheckRankUp();
            break;
        case 3:
            if (bg) bg->changeState(3);
            break;
        default:
            break;
    }
}

void PVP::PulseHandAt(const Node::Ptr& target) {
    Node::Ptr hand = links.hand;
    if (!hand || !target) return;
    // The former pulse is stopped before another starts, otherwise two would scale the same hand.
    // The handle is kept so that PlayGame can end the pulse.
    motion::stop(handPulse_);
    hand->position = target->worldPosition();
    hand->setActive(true);
    handPulse_ = motion::pulse(hand, {1.3f, 1.3f, 1}, {1, 1, 1}, 0.5f);
}

// Puts camera, scenery, dragon and enemies into their lobby state. Both the lobby and its
// information page call it when enabled, so it may run twice in one entry and must stay
// repeatable. The hero button is shown only when there is an action behind it.
void PVP::SetUpPVPInfor() {
    show(buttonHero, static_cast<bool>(links.changeHero));
    if (links.camZoom) links.camZoom->SetPosPVPInfor();
    links.game->ShowPvpScenery(true);
    links.game->ShowDragon(false);
    links.rules->ClearEnemy();
}

void PVP::StartChooseOppenent() {
    if (!canInteract) return;
    links.game->CheckInternet([this] {
        // The gate runs this follow-up even after a failed probe, so the pause is what tells that
        // the connection is missing. Testing it before SpendTicket keeps the ticket from being
        // spent on a match that cannot start.
        if (links.game->IsPause()) return;
        if (links.rules->Ticket() <= 0 || !links.rules->SpendTicket()) {
            ClickShowPopupTicket();
            return;
        }
        const std::string count = std::to_string(links.rules->Ticket()) + "/10";
        if (textTicket) textTicket->setText(count);
        sendChangeText();
        if (minusTicket && btnFind) {
            if (Node::Ptr fx = minusTicket()) {
                // It rises from the find button above the curtain that is coming down, so
                // the ticket is seen to go.
                Node* host = FindOpponent::instance && FindOpponent::instance->anim
                                 ? FindOpponent::instance->node()
                                 : btnFind.get();
                host->addChild(fx);
                // The effect becomes a child of `host`, so the button's place is converted into
                // host coordinates: a button at y 500 under a host at y 100 gives 400, and the
                // effect rises to 240 within a second.
                const Vec3 at = btnFind->worldPosition() - host->worldPosition();
                fx->position = at;
                auto t = tweens().moveY(fx, at.y - 160, 1);
                // The effect may be removed with its parent before the tween ends, so the callback
                // holds it weakly and does nothing when it is gone.
                std::weak_ptr<Node> weak = fx;
                t->onComplete([weak] {
                    if (auto n = weak.lock()) n->destroy();
                });
                tweens().fade(fx, 0, 1);
            }
        }
        Choose();
    });
}

// Opens the choose screen behind the curtain. Both ways in end here, the one paid with a ticket
// and the retry paid with a video, so payment must be settled before the call.
void PVP::Choose() {
    curtain([this] {
        links.game->ShowMapPVE();
        // Set before the states change, since pages read it in onEnable and leave early for other
        // values.
        links.game->setPlayPVP(1);
        if (links.MainCanvas) links.MainCanvas->changeState(4);
        if (bg) bg->changeState(4);
        // The lobby itself stays: its backdrop page is the one shown while choosing.
        if (links.subCanvas && links.subCanvas->currentStateName() != "PVP")
            links.subCanvas->changeState("PVP");
    });
}

void PVP::ReturnGamePlay() {
    if (canInteract) ReturnToPVPInfor();
}

// Leaves the board and returns to the lobby: boxes shown, level reset, enemies cleared, then the
// pages switched. It does not test canInteract itself; ReturnGamePlay does that for the button,
// while the rank-up claim calls it directly.
void PVP::ReturnToPVPInfor() {
    curtain([this] {
        links.game->ShowBox();
        links.game->ResetLevel();
        links.rules->ClearEnemy();
        links.game->setPlayPVP(1);
        if (links.MainCanvas) links.MainCanvas->changeState("NoState");
        if (bg) bg->changeState(0);
        // Entering the lobby again runs its set-up (camera, scenery, hero, labels).
        if (links.subCanvas) links.subCanvas->changeState("PVP");
    });
}

void PVP::ClickNext() {
    if (!canInteract) return;
    // The battle just decided left the game paused; the gate alone may pause it now.
    links.game->ClearBattlePause();
    StartChooseOppenent();
}

// Replays for a watched video instead of a ticket. The pause left by the battle has to be lifted
// first, or the test after the connectivity gate would take it for a missing connection.
void PVP::TryAgain() {
    if (!canInteract) return;
    links.game->ClearBattlePause();
    links.game->CheckInternet([this] {
        if (links.game->IsPause()) return;
        // Shared by both callbacks and outliving this function: the reward callback sets it, and
        // the closing callback goes on only if it was set. A video closed early therefore starts
        // nothing.
        auto earned = std::make_shared<bool>(false);
        screenAds().ShowVideoAds([earned] { *earned = true; },
                                 [this, earned] {
                                     if (*earned) Choose();
                                 });
    });
}

void PVP::ChangeHero() {
    if (canInteract && links.changeHero) links.changeHero();
}

void PVP::ClickShowPopupTicket() {
    // Looks in both places where the popup can hang, under the sub canvas or under this node, so
    // repeated presses do not stack a second shop.
    if (node()->findDeep("ShopTicket") ||
        (links.subCanvas && links.subCanvas->node()->findDeep("ShopTicket")))
        return;
    Node::Ptr popup = instantiate(shopTicket, links.subCanvas ? links.subCanvas->node() : node());
    if (popup)
        if (auto shop = popup->getBehaviour<ShopTicket>()) shop->links = links;
}

void PVP::ClickShowShop() {}

void PVP::CheckRankUp() {
    // Tested before the question is asked, because RankUpAfterWin marks the tier as reached;
    // asking without a popup would use up the celebration unseen.
    if (!rankUpPopup) return;
    std::optional<int> tier = links.rules->RankUpAfterWin();
    if (!tier || *tier <= 0) return;
    static const char* gems[] = {"", "+10", "+15", "+20", "+25", "+30", "+35"};
    canInteract = false;
    RankUp* popup = rankUpPopup.get();
    // Iron has no rank-up, so the icon list starts at Bronze: tier 3, Gold, takes icon 2. The gem
    // texts are indexed by the tier itself, giving "+20" for it.
    const size_t icon = static_cast<size_t>(*tier - 1);
    if (popup->iconRank && icon < popup->listIconRank.size())
        popup->iconRank->sprite = popup->listIconRank[icon];
    if (popup->txtRank) popup->txtRank->setText(PvpTierName(*tier));
    if (popup->addCoin) popup->addCoin->setText(gems[std::clamp(*tier, 1, 6)]);
    // Leaves the win page two seconds for its cups before the popup appears. canInteract is off
    // during that time, so the lobby's buttons cannot leave the page first, and it comes back when
    // the sequence completes.
    auto seq = tweens().sequence();
    seq->appendInterval(2)->appendCallback([this] { show(rankUp, true); })->onComplete([this] {
        canInteract = true;
    });
    seq->setOwner(node()->shared_from_this());
}

// The choose-opponent screen ---------------------------------------------------------------------

void GamePlayPVPState::onEnable() {
    if (!subscribed_) {
        MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnDataPVPChange, this);
        subscribed_ = true;
    }
    if (!pvp) return;
    PvpScreenGame* game = pvp->links.game;
    log::debug(std::to_string(game->playPVP()));
    if (game->playPVP() != 1) return;
    inBattle_ = false;
    // The order matters: the level is reset first, RestPlayScreen then chooses the opponent and
    // spawns its army, and the cards are filled last because they read the opponent and its power.
    game->ResetLevel();
    pvp->links.rules->RestPlayScreen();
    SetUpChooseOpponentState();
    if (inIntroduction(game, 2)) {
        // Moved on after the cards are set up, which still saw step 2 and hid the change button
        // for the guided match. The masks advance from the second to the third entry.
        game->setCountPVP(3);
        for (auto* list : {&pvp->links.listMask, &pvp->links.listBtnMaks}) {
            if (list->size() > 1) show((*list)[1], false);
            if (list->size() > 2) show((*list)[2], true);
        }
        pvp->PulseHandAt(buttonStart);
    }
}

void GamePlayPVPState::onDisable() {
    if (subscribed_)
        if (auto* bus = MessageManager::Instance())
            bus->RemoveSubcriber(TeeMessageType::OnDataPVPChange, this);
    subscribed_ = false;
    // A search interrupted by leaving the page must not keep the buttons blocked on the next
    // visit.
    searching_ = false;
    // Leaving this screen by any route ends the guided match, as inIntroduction requires this key
    // to be unset.
    keys::DoneLevel9.set(true);
}

void GamePlayPVPState::LayOutCards(bool battle) {
    // One card with its place and fighting scale: `choose` is where it stands before the battle,
    // at full size, and `fight` is where it moves when the battle starts.
    struct Place {
        Node::Ptr node;
        Vec3 choose, fight;
        float fightScale;
    };
    for (const Place& p : {Place{playerBG, {-255, -650, 0}, {-335, -815, 0}, 0.7f},
                           Place{opponentBG, {255, -650, 0}, {105, -815, 0}, 0.7f},
                           Place{vsBadge, {0, -480, 0}, {-115, -815, 0}, 0.6f}}) {
        if (!p.node) continue;
        // A move still running from the last battle would pull the card away again after its
        // position is set directly below.
        tweens().killOf(p.node);
        if (battle) {
            tweens().move(p.node, p.fight, 0.4f);
            tweens().scale(p.node, {p.fightScale, p.fightScale, 1}, 0.4f);
        } else {
            p.node->position = p.choose;
            p.node->scale = {1, 1, 1};
        }
    }
}

// Fills both cards and shows the buttons of the choosing phase; flag[0] is the opponent, flag[1]
// the player. Call it after RestPlayScreen. Without an opponent, the texts of the opponent's card
// stay as they were.
void GamePlayPVPState::SetUpChooseOpponentState() {
    LayOutCards(false);
    PvpScreenGame* game = pvp->links.game;
    PvpScreenRules* rules = pvp->links.rules;
    game->ShowBox();
    if (pvp->links.camZoom) pvp->links.camZoom->ZoomOut();
    for (const auto& b : {buttonBack, buttonStart, buttonNext}) show(b, true);
    show(loadingFindOpponet, false);
    show(opponentBG, true);
    if (inIntroduction(game, 2) || inIntroduction(game, 3)) show(buttonNext, false);

    const PvpCardView me = rules->Player();
    const bool cupsShown = game->playPVP() == 1;
    if (auto them = rules->Opponent()) {
        FlagInfor& f = flag[0];
        if (f.flag) f.flag->sprite = "flag:" + them->country;
        if (f.textName) f.textName->setText(them->namePlayer);
        if (f.sprHP) f.sprHP->fill = 1;
        // The cups on the card come from the rules and may differ from the opponent's own count in
        // them->cup.
        const int c = rules->ShownOpponentCup();
        if (f.textCup) {
            f.textCup->setText(cupText(*rules, c));
            f.textCup->setActive(cupsShown);
        }
        if (f.textPower) f.textPower->setText(std::to_string(rules->powerOpponent()));
    }
    FlagInfor& p = flag[1];
    if (p.flag) p.flag->sprite = "flag:" + me.country;
    if (p.textName) p.textName->setText(me.namePlayer);
    if (p.sprHP) p.sprHP->fill = 1;
    if (p.textCup) {
        p.textCup->setText(cupText(*rules, me.cup));
        p.textCup->setActive(cupsShown);
    }
    if (p.textPower) p.textPower->setText(std::to_string(rules->powerPlayer()));
    log::debug("Hide Animation");
    hideCurtain();
}

void GamePlayPVPState::BackToPVP() {
    // Refused during a search, because the search would finish after the player had left and spawn
    // an army behind the lobby.
    if (searching_) return;
    show(pvp->links.hand, false);
    PVP* p = pvp;
    curtain([p, this] {
        p->links.rules->ClearOpponent();
        p->links.game->ResetLevel();
        p->links.rules->ClearEnemy();
        p->links.game->ShowBox();
        p->links.game->setPlayPVP(1);
        if (p->bg) p->bg->changeState("PVPInfor");
        if (p->links.subCanvas) p->links.subCanvas->changeState("PVP");
        ScreenMachine::changeFromState(node(), "NoState");
    });
}

// Exchanges the opponent for a watched video. The conditions are tested again at each stage, since
// the gate and the video take time in which the page may close or another search may begin.
void GamePlayPVPState::ChangeOpponent() {
    if (searching_) return;
    PvpScreenGame* game = pvp->links.game;
    game->CheckInternet([this, game] {
        if (game->IsPause() || searching_) return;
        auto earned = std::make_shared<bool>(false);
        screenAds().ShowVideoAds(
            [earned] { *earned = true; },
            [this, earned] {
                if (!*earned || searching_ || !node()->activeInHierarchy()) return;
                // The old opponent is forgotten before the wait, so that RestPlayScreen at its end
                // draws a new one instead of keeping the present one.
                pvp->links.rules->ClearOpponent();
                pvp->links.rules->ClearEnemy();
                show(loadingFindOpponet, true);
                // Back waits too: the search ends by itself.
                for (const auto& b : {buttonNext, buttonStart, opponentBG, buttonBack})
                    show(b, false);
                searching_ = true;
                startRoutine(ChangeAfterSearch());
            });
    });
}

// Shows the search for three seconds, then repeats the reset, draw and fill order of onEnable. The
// opponent is not drawn until the wait is over.
Routine GamePlayPVPState::ChangeAfterSearch() {
    co_await waitSeconds(3);
    searching_ = false;
    pvp->links.game->ResetLevel();
    pvp->links.rules->RestPlayScreen();
    SetUpChooseOpponentState();
    for (const auto& b : {buttonNext, buttonStart, opponentBG, buttonBack}) show(b, true);
    show(loadingFindOpponet, false);
}

void GamePlayPVPState::PlayGame() {
    if (searching_ || inBattle_) return;
    PvpScreenLinks& l = pvp->links;
    keys::DoneLevel9.set(true);
    for (const auto& b : {l.startBtn, l.buyBtn1, l.buyBtn2}) show(b, true);
    show(l.blackScreenPVP, false);
    show(l.hand, false);
    motion::stop(pvp->handPulse_);
    l.game->CheckInternet([this] {
        PvpScreenLinks& k = pvp->links;
        // Tested again because the gate may answer later: two quick presses both pass the check at
        // the top, and only the first may start the battle.
        if (k.game->IsPause() || inBattle_ || !node()->activeInHierarchy()) return;
        inBattle_ = true;
        // Saved before StartGame, while the units still stand where the player placed them.
        k.game->SaveBoard();
        keys::Start.set(1);
        k.game->HideBox();
        // The opponent is met from the moment the battle starts, also when it ends at once.
        k.rules->StartMatch();
        k.game->StartGame();
        for (const auto& b : {buttonBack, buttonStart, buttonNext}) show(b, false);
        show(flag[0].textCup, false);
        show(flag[1].textCup, false);
        // A board without units loses on the spot: its result screen is already up.
        if (pvp->bg && (pvp->bg->currentIndex() == 2 || pvp->bg->currentIndex() == 3)) return;
        if (k.camZoom) k.camZoom->ZoomIn();
        LayOutCards(true);
        PlayAudio(AudioType::StartBattle, 0.5f);
        if (k.subCanvas) k.subCanvas->changeState("NoState");
    });
}

void GamePlayPVPState::Handle(const Message& message) {
    // Reacts only to the change message without a payload; one that carries data is ignored here.
    if (message.type != TeeMessageType::OnDataPVPChange || message.data || !pvp) return;
    PvpScreenGame* game = pvp->links.game;
    const float mine = game->PlayerHPSum();
    // Each bar shows the remaining share of its side's total: 150 of 600 hit points fill a
    // quarter. A total of zero leaves the bar unchanged and avoids the division.
    if (flag[1].sprHP && game->charHP() > 0)
        flag[1].sprHP->fill = std::clamp(mine / game->charHP(), 0.f, 1.f);
    if (flag[0].sprHP && game->enemyHPPVP() > 0)
        flag[0].sprHP->fill = std::clamp(game->EnemyHPSum() / game->enemyHPPVP(), 0.f, 1.f);
    log::debug(std::to_string(mine));
}

// Name entry -------------------------------------------------------------------------------------

void SetUpNameState::onEnable() {
    // A provisional id for a player without one; it is replaced below when a named player already
    // has an id, so renaming keeps the identity.
    id = random().range(1, 9999);
    const PvpCardView me = pvp ? pvp->links.rules->Player() : PvpCardView{};
    // The lobby's rename starts from the name the player has.
    typed_ = me.namePlayer.empty()
                 ? "Player." + std::string(id < 1000 ? "0" : "") + (id < 100 ? "0" : "") +
                       (id < 10 ? "0" : "") + std::to_string(id)
                 : me.namePlayer;
    if (!me.namePlayer.empty() && me.id != 0) id = me.id;
    // A keyboard types here while the entry shows.
    gameContext().set(this);
    Refresh();
}

void SetUpNameState::onDisable() {
    gameContext().release(this);
}

void SetUpNameState::Refresh() {
    // The underscore at the end stands for the text cursor and is not part of the stored name.
    if (inputName) inputName->setText(typed_.empty() ? "_" : typed_ + "_");
}

void SetUpNameState::Type(const std::string& text) {
    // The whole text is cleaned again, not just the new part, so the length limit covers the total
    // and a paste beyond it is cut.
    typed_ = SafePlayerName(typed_ + text, true);
    Refresh();
}

void SetUpNameState::Backspace() {
    if (typed_.empty()) return;
    // Steps back over continuation bytes to the start of the last character: for "é", stored as C3
    // A9, the cut moves from A9 to C3 and both bytes go.
    size_t cut = typed_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(typed_[cut]) & 0xc0) == 0x80) --cut;
    typed_.erase(cut);
    Refresh();
}

// Trims the spaces that were allowed during typing, so a name made of spaces alone counts as
// blank.
void SetUpNameState::ClickContectName() {
    const std::string name = SafePlayerName(typed_);
    if (name.empty() || !pvp) return;  // a blank name keeps the one the player has
    pvp->links.rules->Rename(id, name);
    if (pvp->bg) pvp->bg->changeState("PVPInfor");
}

void SetUpNameState::Cancel() {
    if (pvp && pvp->bg) pvp->bg->changeState("PVPInfor");
}

// The ticket popup -------------------------------------------------------------------------------

void ShopTicket::start() {
    MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnChangeText, this);
    countWatchAds = links.rules ? links.rules->CountWatchAds() : keys::CountWatchAds.get();
    Refresh();
    // The paths are registered with this object as owner, and onDestroy removes them by that owner
    // before the nodes are gone.
    NodePaths::add("ShopTicket/textWatchAds", textWatchAds, this);
    NodePaths::add("ShopTicket/buttonAds", buttonAds, this);
    NodePaths::add("ShopTicket/buttonGem", buttonGem, this);
    NodePaths::add("ShopTicket/buttonBack", node()->findDeep("ButtonX"), this);
    if (panel) {
        panel->scale = {0.6f, 0.6f, 1};
        tweens().scale(panel, {1, 1, 1}, 0.2f);
    }
}

void ShopTicket::onDestroy() {
    if (auto* bus = MessageManager::Instance())
        bus->RemoveSubcriber(TeeMessageType::OnChangeText, this);
    NodePaths::removeOwner(this);
}

void ShopTicket::Refresh() {
    if (textWatchAds) textWatchAds->setText("ADS WATCHED " + std::to_string(countWatchAds) + "/5");
    // The count is what remains of today's allowance, so the button gets its off picture at zero.
    if (buttonAds) ui::applyPicture(*buttonAds, countWatchAds <= 0 ? AdsOff : AdsOn);
}

void ShopTicket::Handle(const Message& message) {
    if (message.type != TeeMessageType::OnChangeText) return;
    Refresh();
}

void ShopTicket::BuyByGem() {
    if (closing_ || !links.rules) return;
    // Nothing was bought when this fails: the gem shop is opened instead, through the given action
    // or by showing its node, and this popup goes at once without its closing animation.
    if (!links.rules->BuyTicketsByGem()) {
        if (links.openGemShop)
            links.openGemShop();
        else
            show(links.shopGem, true);
        DestroyPopup();
        return;
    }
    sendChangeText();
    // Back on the lobby's page, which is the one under the popup already.
    Back();
}

void ShopTicket::BuyByAds() {
    if (closing_ || countWatchAds <= 0 || !links.game) return;
    // The popup can be destroyed while the gate or the video is running. Each callback tests this
    // weak pointer before it touches a member, because `this` would no longer be valid.
    std::weak_ptr<Node> self = node()->shared_from_this();
    links.game->CheckInternet([this, self] {
        if (self.expired() || closing_) return;
        auto earned = std::make_shared<bool>(false);
        screenAds().ShowVideoAds([earned] { *earned = true; },
                                 [this, self, earned] {
                                     if (!*earned || self.expired() || closing_) return;
                                     // The allowance may have changed since the press, so the
                                     // rules decide once more; on refusal the popup stays open and
                                     // the count is unchanged.
                                     if (!links.rules->GrantAdTicket()) return;
                                     countWatchAds = links.rules->CountWatchAds();
                                     Refresh();
                                     sendChangeText();
                                     Back();
                                 });
    });
}

void ShopTicket::Back() {
    if (closing_) return;
    // Set at the start of the shrinking, so that a second press on back or on a buy button during
    // those 0.2 seconds does nothing.
    closing_ = true;
    if (!panel) {
        DestroyPopup();
        return;
    }
    auto t = tweens().scale(panel, {0, 0, 1}, 0.2f);
    std::weak_ptr<Node> self = node()->shared_from_this();
    t->onComplete([this, self] {
        if (!self.expired()) DestroyPopup();
    });
}

void ShopTicket::DestroyPopup() {
    closing_ = true;
    node()->destroy();
}

// The leaderboard --------------------------------------------------------------------------------

void PlayerFake::SetUpInfor(int index, const PvpCardView& card, const Picture& bg) {
    if (textSTT) textSTT->setText(std::to_string(index));
    if (flag) flag->sprite = "flag:" + card.country;
    if (textName) textName->setText(card.namePlayer);
    if (cup) cup->setText(std::to_string(card.cup));
    // A row without a separate background node gets the picture on its own node.
    ui::applyPicture(BG ? *BG : *node(), bg);
}

// Fills the tier rows and lets the dialog grow out of the pressed button, whose world position is
// `pos`. The starting point is kept in posTemp, so that HideUI can shrink the dialog back to the
// same spot.
void RankDetail::ShowUI(Vec3 pos) {
    for (Rank& r : rank) {
        if (!rules) break;
        const PvpTierView info = rules->Tier(r.type);
        if (r.icon) r.icon->sprite = PvpTierIcon(r.type);
        if (r.textName) r.textName->setText(std::string("Rank ") + PvpTierName(r.type));
        if (r.cupLimit) r.cupLimit->setText(PvpTierRangeText(info));
        if (r.textReward) r.textReward->setText(std::to_string(info.rewardGem));
    }
    Node* backdrop = bg ? bg.get() : node();
    // The backdrop takes no presses until the opening move has ended, so a quick second press
    // cannot close a dialog that is still growing.
    backdrop->raycastTarget = false;
    if (!dialog) return;
    // Remembered before the dialog is moved to the button, because it is the target of the opening
    // move.
    const Vec3 home = dialog->position;
    const Vec3 parentAt = dialog->parent() ? dialog->parent()->worldPosition() : Vec3{};
    // World position turned into the parent's coordinates: a button at (400, 700) under a parent
    // at (100, 200) gives (300, 500).
    posTemp = {pos.x - parentAt.x, pos.y - parentAt.y, 0};
    dialog->scale = {0, 0, 1};
    dialog->position = posTemp;
    tweens().scale(dialog, {1, 1, 1}, 0.2f);
    auto t = tweens().move(dialog, home, 0.2f);
    std::weak_ptr<Node> b = backdrop->shared_from_this();
    t->onComplete([b] {
        if (auto n = b.lock()) n->raycastTarget = true;
    });
    NodePaths::add("RankDetail/buttonBack", dialog->findDeep("ButtonX"), this);
    NodePaths::add("RankDetail/dialog", dialog, this);
}

void RankDetail::Back() {
    HideUI();
}

// Runs the opening backwards and destroys the popup when the move ends; without a dialog it goes
// at once. The backdrop is switched off first, so another press on it cannot start a second
// closing.
void RankDetail::HideUI() {
    (bg ? bg.get() : node())->raycastTarget = false;
    if (!dialog) {
        node()->destroy();
        return;
    }
    tweens().scale(dialog, {0, 0, 1}, 0.2f);
    auto t = tweens().move(dialog, posTemp, 0.2f);
    std::weak_ptr<Node> self = node()->shared_from_this();
    t->onComplete([self] {
        if (auto n = self.lock()) n->destroy();
    });
    NodePaths::removeOwner(this);
}

void ViewRank::onEnable() {
    if (!pvp || pvp->links.game->playPVP() != 1) return;
    if (!subscribed_) {
        MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnChangeText, this);
        subscribed_ = true;
    }
    SetUpShow();
    ViewListRank();
    if (board) {
        const Vec3 home{0, 0, 0};
        // The board grows from the leaderboard button towards the centre, and closeBtn shrinks it
        // back there; without a button it opens in place.
        board->position = buttonViewRank ? buttonViewRank->worldPosition() : home;
        board->scale = {0, 0, 1};
        tweens().scale(board, {1, 1, 1}, 0.2f);
        tweens().move(board, home, 0.2f);
    }
}

void ViewRank::onDisable() {
    if (subscribed_)
        if (auto* bus = MessageManager::Instance())
            bus->RemoveSubcriber(TeeMessageType::OnChangeText, this);
    subscribed_ = false;
    tickets.Stop();
}

void ViewRank::SetUpShow() {
    PvpScreenRules* rules = pvp->links.rules;
    const int tier = rules->TierOf(rules->Player().cup);
    if (iconRank) iconRank->sprite = PvpTierIcon(tier);
    if (textRank) textRank->setText(std::string("Rank ") + PvpTierName(tier));
    if (textFragments) textFragments->setText(std::to_string(keys::Shard.get()));
    if (textGem) textGem->setText(std::to_string(keys::Gem.get()));
    if (textCup) textCup->setText(PvpTierRangeText(rules->Tier(tier)));
    tickets.owner = this;
    tickets.rules = rules;
    // Must be set before CheckTicket, whose routine writes its first text with this setting.
    tickets.leadingZero = false;
    tickets.CheckTicket(rules->RefillOnShow());
}

void ViewRank::ViewListRank() {
    std::vector<PvpRankRow> list = pvp->links.rules->ViewListRank();
    // The rows are fixed nodes that get refilled. With ten rows and seven entries, the last three
    // are hidden, and they come back when the list is long enough again.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) continue;
        rows[i]->node()->setActive(i < list.size());
        if (i < list.size())
            rows[i]->SetUpInfor(list[i].place, list[i].card,
                                list[i].isPlayer ? BG_User : BG_opponent);
    }
}

void ViewRank::Handle(const Message& message) {
    if (message.type != TeeMessageType::OnChangeText) return;
    if (textFragments) textFragments->setText(std::to_string(keys::Shard.get()));
    if (textGem) textGem->setText(std::to_string(keys::Gem.get()));
    tickets.CheckTicket(0);
}

void ViewRank::ClickRankDetail() {
    Node::Ptr popup = instantiate(rankDetailTemplate, node());
    if (!popup) return;
    if (auto detail = popup->getBehaviour<RankDetail>()) {
        detail->rules = pvp->links.rules;
        detail->ShowUI(buttonRankDetail ? buttonRankDetail->worldPosition() : Vec3{});
    }
}

void ViewRank::closeBtn() {
    if (!board) {
        ScreenMachine::changeFromState(node(), "PVPInfor");
        return;
    }
    const Vec3 to = buttonViewRank ? buttonViewRank->worldPosition() : Vec3{};
    tweens().move(board, to, 0.2f);
    // The page changes when the shrinking completes; changing it at once would hide the board
    // before the animation could be seen.
    auto t = tweens().scale(board, {0, 0, 1}, 0.2f);
    Node* self = node();
    t->onComplete([self] { ScreenMachine::changeFromState(self, "PVPInfor"); });
}

// Results ----------------------------------------------------------------------------------------

namespace {

/// The shine behind a result turns a quarter every `time` seconds while it is shown.
void spinLight(const Node::Ptr& light, float time) {
    if (!light) return;
    // An existing spinner is reused, because a further one added at each showing would make the
    // light turn faster every time.
    auto spin = light->getBehaviour<LoadingFind>();
    if (!spin) spin = light->addBehaviour<LoadingFind>();
    spin->timeRotate = time;
}

}  // namespace

// Enabling this page books the win through ApplyWin, so it must be enabled once per won battle.
// The cups it returns are then lit one after another.
void WinPVP::onEnable() {
    if (!pvp) return;
    PvpScreenLinks& l = pvp->links;
    l.game->setPlayPVP(1);
    if (l.MainCanvas) l.MainCanvas->changeState("NoState");
    spinLight(light, time);
    // The images still carry the picture and size of the last win, perhaps in the middle of a
    // pulse, so they are put back first.
    for (const auto& c : imageCup)
        if (c) {
            ui::applyPicture(*c, cupOff);
            c->scale = {1, 1, 1};
        }
    // An army with no units left counts as having wholly fallen. The clamp keeps the result usable
    // as a count of images in the loop below.
    const int a = std::clamp(l.rules->ApplyWin(l.game->PlayerUnitCount() == 0), 1, 3);
    if (plusCupText) plusCupText->setText("+" + std::to_string(a));
    cups_.clear();
    for (int k = 0; k < a; ++k) {
        Node::Ptr c = imageCup[static_cast<size_t>(k)];
        if (!c) continue;
        auto seq = tweens().sequence();
        const Picture on = cupOn;
        // The cups light up half a second apart, at 0.5, 1.0 and 1.5 seconds, each with a pulse of
        // 0.6. For three cups the interstitial follows the last pulse, at about 2.1 seconds.
        seq->appendInterval(0.5f * static_cast<float>(k + 1))
            ->appendCallback([c, on] { ui::applyPicture(*c, on); })
            ->append(tweens().scale(c, {1.5f, 1.5f, 1}, 0.3f)->setEase(Ease::Linear))
            ->append(tweens().scale(c, {1, 1, 1}, 0.3f)->setEase(Ease::Linear));
        if (k == a - 1) seq->appendCallback([] { screenAds().ShowInterstitial(); });
        seq->setOwner(c);
        cups_.push_back(std::make_shared<Motion>(seq));
    }
}

void WinPVP::onDisable() {
    // Leaving early stops the pending pulses, and with them the interstitial that ends the last
    // one.
    for (auto& m : cups_) motion::stop(m);
    cups_.clear();
}

void WinPVP::ResetPVP() {
    if (pvp) pvp->links.game->setPlayPVP(1);
}

// Enabling this page books the loss through ApplyLose, so it must be enabled once per lost battle.
// The hero is set to idle and the cup images fade in from transparent.
void LosePVP::onEnable() {
    if (!pvp) return;
    PvpScreenLinks& l = pvp->links;
    l.game->setPlayPVP(1);
    if (l.MainCanvas) l.MainCanvas->changeState("NoState");
    spinLight(light, time);
    l.game->HeroIdle();
    screenAds().ShowInterstitial();
    for (const auto& c : imageCup)
        if (c) {
            c->position.y = 0;
            ui::applyPicture(*c, cupOff);
            c->color.a = 0;
            tweens().fade(c, 1, 0.2f);
        }
    const int lost = l.rules->ApplyLose();
    // A loss may cost nothing, for which the text is a plain "0" and the dropped cup is drawn in
    // its off picture.
    if (minusCupText) minusCupText->setText(lost > 0 ? "-" + std::to_string(lost) : "0");
    if (dropedCup) dropedCup->sprite = lost > 0 ? "icon:cup" : "icon:cup_off";
}

void LosePVP::onDisable() {}

void LosePVP::TryAgain() {
    if (!pvp) return;
    pvp->links.game->setPlayPVP(1);
    pvp->links.rules->Rematch();
}

void LosePVP::ResetPVP() {
    if (pvp) pvp->links.game->setPlayPVP(1);
}

void RankUp::onEnable() {
    auto seq = tweens().sequence();
    auto fadeIn = [](const Node::Ptr& n) {
        return tweens().fade(n, 1, 0.2f)->setEase(Ease::Linear);
    };
    // Reveals the popup in steps: the banner from 0.5 seconds, icon, light and name from 1.0, the
    // gems from 1.5 and the claim button from 2.0, complete at 2.2. The joined fades run together
    // with the append before them.
    seq->appendInterval(0.5f)
        ->append(tweens().scale(banner, {1.2f, 1.2f, 1}, 0.2f)->setEase(Ease::Linear))
        ->appendInterval(0.3f)
        ->append(fadeIn(iconRank))
        ->join(fadeIn(light))
        ->join(fadeIn(txtRank))
        ->appendInterval(0.3f)
        ->append(fadeIn(Gem))
        ->join(fadeIn(addCoin))
        ->appendInterval(0.3f)
        ->append(tweens().scale(btnClaim, {1, 1, 1}, 0.2f)->setEase(Ease::Linear));
    seq->setOwner(node()->shared_from_this());
    seq_ = std::make_shared<Motion>(seq);
    spinLight(light, 4);
}

void RankUp::onDisable() {
    // The sequence is stopped before the parts are hidden, or it would go on revealing them.
    // Restoring the hidden state here lets the next onEnable play from the start.
    motion::stop(seq_);
    for (const auto& n : {banner, btnClaim})
        if (n) n->scale = {0, 0, 1};
    for (const auto& n : {iconRank, light, txtRank, Gem, addCoin})
        if (n) {
            // Both colours are made transparent, since a part may be a picture or a text.
            n->color = Color(1, 1, 1, 0);
            n->textColor.a = 0;
        }
}

void RankUp::BtnClaim() {
    // The popup is switched off after payment, so a second press finds it inactive and is not paid
    // again.
    if (!pvp || !node()->activeSelf()) return;
    // Paid before the message goes out, so that pages hearing it read the new gem count.
    pvp->links.rules->ClaimRankUp();
    sendChangeText();
    node()->setActive(false);
    pvp->canInteract = true;
    pvp->ReturnToPVPInfor();
}

void RewardRank::start() {
    if (!rules) return;
    // The tier is read when the popup opens, because claiming starts the new season's cups and
    // would give another tier.
    const int tier = rules->TierOf(rules->Player().cup);
    if (iconRank) iconRank->sprite = PvpTierIcon(tier);
    if (textDiamond) textDiamond->setText(std::to_string(rules->Tier(tier).rewardGem));
    if (textRank) textRank->setText(PvpTierName(tier));
    NodePaths::add("RewardRank/buttonClaim", node()->findDeep("ButtonClaim"), this);
    NodePaths::add("RewardRank/textDiamond", textDiamond, this);
    if (panel) {
        panel->scale = {0.5f, 0.5f, 1};
        tweens().scale(panel, {1, 1, 1}, 0.25f)->setEase(Ease::OutBack);
    }
}

void RewardRank::Claim() {
    if (claimed_ || !rules) return;
    // The popup stays on screen for its closing animation, so this flag keeps a second press from
    // claiming the reward twice.
    claimed_ = true;
    rules->ClaimSeasonReward();
    sendChangeText();
    // Cups and tier have changed with the new season, which the text message alone does not redraw
    // on the information page.
    if (infor) infor->ShowInfor();
    if (!panel) {
        DestroyPopup();
        return;
    }
    auto t = tweens().scale(panel, {0, 0, 1}, 0.25f);
    std::weak_ptr<Node> self = node()->shared_from_this();
    t->onComplete([this, self] {
        if (!self.expired()) DestroyPopup();
    });
}

void RewardRank::DestroyPopup() {
    NodePaths::removeOwner(this);
    node()->destroy();
}

}  // namespace ma
