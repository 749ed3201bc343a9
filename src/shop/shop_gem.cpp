/*
 * Sells two fixed heroes for gems and grants a daily gem gift after a rewarded video. The saved
 * DayTake decides how the gift looks: while it counts as today, a routine shows the time left to
 * midnight once a second, then puts the offer back. Purchases and gifts are written through
 * shop_save, after which the hero shop redraws its gem bar and, for a purchase, the matching
 * entry. The two screens share that bar and the game's shop flag, which stays set while the other
 * one is open.
 */
#include "shop/shop_gem.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/sole_instance.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"
#include "shop/shop_controller.h"
#include "shop/shop_save.h"

namespace ma {

namespace {

void show(const Node::Ptr& n, bool on) {
    if (n) n->setActive(on);
}

void sendChangeText() {
    if (auto* bus = MessageManager::Instance())
        bus->SendMessage(Message(TeeMessageType::OnChangeText));
}

/// Seconds left until the next local midnight, when the next gift can be taken.
float secondsToMidnight(DateTime now) {
    // At 23:59:30 this is 86400 - 86370 = 30, and at 00:00:00 it is the full 86400.
    return static_cast<float>(86400 - (now.hour() * 3600 + now.minute() * 60 + now.second()));
}

}  // namespace

int32_t ShopGem::DayStamp(DateTime day) {
    // Year 2024, month 3, day 5 gives 20240000 + 300 + 5 = 20240305. Such a value is far above 31,
    // so it cannot be mistaken for a bare day of the month.
    return day.year() * 10000 + day.month() * 100 + day.day();
}

bool ShopGem::TakenToday(int32_t dayTake, DateTime today) {
    if (dayTake >= 1 && dayTake <= 31) return dayTake == today.day();
    return dayTake == DayStamp(today);
}

void ShopGem::Open() {
    if (node()) node()->setActive(true);
}

bool ShopGem::IsOpen() const {
    return node() && node()->activeInHierarchy();
}

void ShopGem::onEnable() {
    show(plusimg, false);
    if (game) game->HideHintHand();
    // Each visit starts at the top of the offers.
    if (content) content->position.y = 0;
    CheckSoldOut();
    if (shop) {
        show(shop->transaction, true);
        shop->UpdateTextGem();
    }
    if (game) game->SetShopIsOpen(true);
    // Decided afresh from the save at each opening, since the day may have changed while the shop
    // was closed.
    ShowGiftTaken(TakenToday(keys::DayTake.get(), calendar().now()));
}

void ShopGem::onDisable() {
    // ShowGiftTaken takes a non-zero id as a countdown still running, so the id is cleared to let
    // the next opening start a new one.
    countdown_ = 0;
    show(PopUpInfo, false);
    if (game) game->SetShopIsOpen(shop && shop->IsOpen());
}

void ShopGem::onDestroy() {
    leaveInstance(current_, *this);
}

ShopGem* ShopGem::Current() {
    return runningInstance<ShopGem>();
}

void ShopGem::SetCurrent(ShopGem& shop) {
    becomeInstance(current_, shop);
}

void ShopGem::ShowGiftTaken(bool taken) {
    // Set before the routine starts, because its loop tests this flag first. The timer text stays
    // hidden until DisplayTime has written a time into it.
    isCounting = taken;
    show(imgAds, !taken);
    show(freeText, !taken);
    show(imgv, taken);
    show(timerText, false);
    if (taken && !countdown_ && node() && node()->activeInHierarchy())
        countdown_ = startRoutine(Countdown());
}

Routine ShopGem::Countdown() {
    while (isCounting) {
        DisplayTime(secondsToMidnight(calendar().now()));
        co_await waitSeconds(1);
        // The date is compared again after each wait, so the gift returns because the day changed,
        // not because the displayed time ran out.
        if (!TakenToday(keys::DayTake.get(), calendar().now())) {
            // A new day: the gift is on offer again.
            countdown_ = 0;
            ShowGiftTaken(false);
            co_return;
        }
    }
    countdown_ = 0;
}

void ShopGem::CheckSoldOut() {
    // The card index is one less than the hero id: hero 1 has card 0 and hero 2 has card 1. Cards
    // are only ever hidden here, and the sold-out text needs both heroes gone.
    const bool first = keys::Hero(1).get() != 0;
    const bool second = keys::Hero(2).get() != 0;
    if (first) show(listBuyHero[0], false);
    if (second) {
        show(listBuyHero[1], false);
        if (first) show(soldOutText, true);
    }
}

void ShopGem::BuyHero(int id) {
    // Runs before the ownership test, so a hero already bought in the hero shop loses its card
    // even though the purchase stops there.
    CheckSoldOut();
    if (keys::Hero(id).get() == keys::kHeroOwned) return;
    int32_t price = 0;
    size_t card = 0;
    if (id == 2) {
        price = kPriceHero2;
        card = 1;
    } else if (id == 1) {
        price = kPriceHero1;
        card = 0;
    } else {
        return;
    }
    // The price shown buys the hero: a balance equal to it is enough.
    if (!shop_save::BuyHero(id, price)) {
        // A refused purchase scrolls the offers to y = -630 and keeps x; the next opening sets y
        // back to 0.
        if (content) motion::moveTo(content, {content->position.x, -kContentScroll, 0}, 0.5f);
        return;
    }
    show(listBuyHero[card], false);
    CheckSoldOut();
    if (!shop) return;
    shop->UpdateTextGem();
    // The hero id serves as the list position. The bound covers a hero shop that has not built its
    // entries yet; it reads ownership from the save when it opens.
    if (static_cast<size_t>(id) < shop->list.size()) {
        auto& entry = shop->list[static_cast<size_t>(id)];
        entry->state = 1;
        entry->CheckState();
        // The buttons and detail panel describe the chosen entry alone, so they need a redraw only
        // when that is the hero just bought.
        if (shop->choosingHero == entry.get()) entry->OnChoose();
    }
}

void ShopGem::BtnInfo(int idHero) {
    if (!IsOpen()) return;
    std::string skill;
    int picture = 0;
    if (idHero == 2) {
        skill = "Tăng máu quân nhiều máu nhất";
        picture = 2;
    } else if (idHero == 1) {
        skill = "Tăng sát thương quân mạnh nhất";
        picture = 1;
    } else {
        return;
    }
    show(PopUpInfo, true);
    if (infoDame) infoDame->setText("5");
    if (infoSkill) infoSkill->setText(skill);
    if (heroImg && shop) heroImg->sprite = shop->HeroPicture(picture);
}

void ShopGem::closeBtn() {
    show(PopUpInfo, false);
}

void ShopGem::BackBtn() {
    // The gem bar stays visible when the hero shop is open, as that screen uses it too.
    if (!(shop && shop->IsOpen()) && shop) show(shop->transaction, false);
    show(PopUpInfo, false);
    if (node()) node()->setActive(false);
    if (game) game->SetShopIsOpen(shop && shop->IsOpen());
    show(plusimg, true);
}

void ShopGem::OpenHeroShop() {
    // The hero shop opens first, so that BackBtn finds it open and leaves the gem bar and the
    // game's shop flag on.
    if (shop) shop->Open();
    BackBtn();
}

void ShopGem::BuyGem(int) {
    if (!TakenToday(keys::DayTake.get(), calendar().now())) {
        // The first callback only records that the reward was earned and the second grants the
        // gift. Both share this flag, which outlives the call; if it is still false in the second,
        // nothing is granted.
        auto earned = std::make_shared<bool>(false);
        // A weak pointer lets the shop be destroyed while the video plays: lock then gives null
        // and the callback returns before touching it.
        std::weak_ptr<Behaviour> self = weak_from_this();
        screenAds().ShowVideoAds([earned] { *earned = true; },
                                 [earned, self] {
                                     auto alive = self.lock();
                                     if (!alive || !*earned) return;
                                     auto* gem = static_cast<ShopGem*>(alive.get());
                                     // A second press made while the first video played
                                     // finds the gift already taken and grants nothing.
                                     DateTime now = calendar().now();
                                     if (TakenToday(keys::DayTake.get(), now)) return;
                                     // Saved before ShowGiftTaken starts the countdown, which
                                     // compares the stored day with today. The day was read after
                                     // the video, so one running past midnight counts for the new
                                     // day.
                                     shop_save::TakeDailyGift(kDailyGems, DayStamp(now));
                                     gem->ShowGiftTaken(true);
                                     if (gem->shop) gem->shop->UpdateTextGem();
                                     sendChangeText();
                                 });
    }
    if (shop) shop->UpdateTextGem();
    sendChangeText();
}

void ShopGem::DisplayTime(float timeToDisplay) {
    // Clearing the flag makes Countdown leave its loop at the next test.
    if (timeToDisplay <= 0) {
        isCounting = false;
        return;
    }
    // For 3725 seconds, h is 1, the remaining 125 give m = 2 and s = 5, and the text reads
    // "1:02:05".
    const int h = static_cast<int>(std::floor(timeToDisplay / 3600));
    const int m = static_cast<int>(std::floor((timeToDisplay - static_cast<float>(h) * 3600) / 60));
    const int s =
        static_cast<int>(std::floor(std::fmod(timeToDisplay - static_cast<float>(h) * 3600, 60.f)));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", h, m, s);
    if (timerText) {
        timerText->setText(buffer);
        timerText->setActive(true);
    }
    show(freeText, false);
    show(imgAds, false);
}

void ShopGem::ListNodePaths(NodePathList& out) const {
    if (node()) out.push_back({"ShopGem", node()->shared_from_this()});
    out.push_back({"ShopGem/content", content});
    // The three arrays have two elements each, so one index serves them all.
    for (size_t i = 0; i < listBuyHero.size(); ++i) {
        const std::string n = "[" + std::to_string(i) + "]";
        out.push_back({"ShopGem/listBuyHero" + n, listBuyHero[i]});
        out.push_back({"ShopGem/btnBuy" + n, btnBuy[i]});
        out.push_back({"ShopGem/btnInfo" + n, btnInfo[i]});
    }
    out.push_back({"ShopGem/soldOutText", soldOutText});
    out.push_back({"ShopGem/PopUpInfo", PopUpInfo});
    out.push_back({"ShopGem/infoDame", infoDame});
    out.push_back({"ShopGem/infoSkill", infoSkill});
    out.push_back({"ShopGem/heroImg", heroImg});
    out.push_back({"ShopGem/imgAds", imgAds});
    out.push_back({"ShopGem/freeText", freeText});
    out.push_back({"ShopGem/imgv", imgv});
    out.push_back({"ShopGem/timerText", timerText});
    out.push_back({"ShopGem/btnFreeGem", btnFreeGem});
    out.push_back({"ShopGem/btnHeroShop", btnHeroShop});
    out.push_back({"ShopGem/BackBtn", BackButton});
}

}  // namespace ma
