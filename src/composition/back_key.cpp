#include "composition/back_key.h"

#include <optional>

#include "engine/game_context.h"
#include "engine/ui_hit_test.h"
#include "pvp/screens/pvp_screens.h"
#include "screens/result_popup.h"
#include "services/local_ad_service.h"

namespace ma {

namespace {

/// What a node is to the back key: not a popup (nullopt), a popup with the button Esc
/// presses, or a blocking popup (a null button).
using PopupClose = std::optional<Node::Ptr>;

const PopupClose kBlocking{Node::Ptr{}};

/// The test advertisements: a video's close before its end throws the reward away, so Esc
/// leaves the video to its own Close; an interstitial or app-open ad risks nothing, and Esc
/// presses its Close.
PopupClose testAd(const Node& n) {
    auto& ads = LocalAdService::shared();
    if (Node::Ptr video = ads.rewardedPanel(); video && video.get() == &n) return kBlocking;
    for (const auto& panel : {ads.interstitialPanel(), ads.appOpenPanel()})
        if (panel && panel.get() == &n) return PopupClose{panel->find("ButtonClose")};
    return std::nullopt;
}

/// The popups and pages of the PVP screens, made from templates or kept in the lobby's
/// machine: recognised by their components.
PopupClose pvpPopup(const Node& n) {
    if (auto detail = n.getBehaviour<RankDetail>()) {
        // Being hidden: its backdrop lets touches through and it is gone in a moment.
        if (detail->bg && !detail->bg->raycastTarget) return kBlocking;
        return detail->dialog ? detail->dialog->find("ButtonX") : kBlocking;
    }
    if (auto ticket = n.getBehaviour<ShopTicket>())
        return ticket->panel ? ticket->panel->find("ButtonX") : kBlocking;
    if (auto board = n.getBehaviour<ViewRank>())
        return board->board ? board->board->find("ButtonX") : kBlocking;
    if (n.getBehaviour<SetUpNameState>()) {
        auto panel = n.find("Panel");
        return panel ? panel->find("ButtonX") : kBlocking;
    }
    if (n.getBehaviour<RankUp>() || n.getBehaviour<RewardRank>()) return kBlocking;
    if (auto curtain = n.getBehaviour<FindOpponent>(); curtain && curtain->Shown())
        return kBlocking;
    return std::nullopt;
}

PopupClose popupAt(const Node& n) {
    if (auto ad = testAd(n)) return ad;
    if (n.getBehaviour<ResultPopup>()) return kBlocking;
    for (const auto& e : backKeyPopups().entries())
        if (e.root.lock().get() == &n)
            return e.blocking ? kBlocking : PopupClose{e.closeButton.lock()};
    return pvpPopup(n);
}

}  // namespace

void BackKeyPopups::add(const Node::Ptr& root, const Node::Ptr& closeButton) {
    if (root) entries_.push_back({root, closeButton, false});
}

void BackKeyPopups::addBlocking(const Node::Ptr& root) {
    if (root) entries_.push_back({root, {}, true});
}

bool BackKeyPopups::anyOpen() const {
    for (const auto& e : entries_)
        if (auto root = e.root.lock(); root && root->activeInHierarchy()) return true;
    return false;
}

BackKeyPopups& backKeyPopups() {
    auto& context = gameContext();
    if (auto* p = context.find<BackKeyPopups>()) return *p;
    return context.own<BackKeyPopups>();
}

bool closeTopPopup(const World& world) {
    const std::vector<Node*> order = uiDrawOrder(world);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        PopupClose close = popupAt(**it);
        if (!close) continue;
        // The topmost popup decides: its button, pressed as a touch would press it.
        Node::Ptr button = *close;
        if (!button || !button->onClick || !button->interactable || !button->activeInHierarchy())
            return false;
        auto fn = button->onClick;  // the handler may destroy the button
        fn();
        return true;
    }
    return false;
}

}  // namespace ma
