#pragma once
// The gem shop: two heroes offered for gems with their information popups, thirty free gems
// a day for a rewarded advertisement, and the gem and shard bar of the hero shop.
#include <array>
#include <cstdint>
#include <string>

#include "engine/date_time.h"
#include "engine/node.h"
#include "screens/screen_widgets.h"
#include "shop/shop_seams.h"

namespace ma {

class ShopController;

class ShopGem : public Behaviour {
public:
    /// The running game's gem shop, or null (registered when the shops are built).
    static ShopGem* Current();
    static void SetCurrent(ShopGem& shop);

    static constexpr int32_t kPriceHero1 = 300;
    static constexpr int32_t kPriceHero2 = 350;
    static constexpr int32_t kDailyGems = 30;
    static constexpr float kContentScroll = 630;

    Node::Ptr content;
    std::array<Node::Ptr, 2> listBuyHero;  ///< 0 offers hero 1, 1 offers hero 2
    Node::Ptr soldOutText;
    ShopController* shop = nullptr;
    Node::Ptr PopUpInfo, infoDame, infoSkill, heroImg;
    Node::Ptr imgAds, freeText, imgv, timerText, btnFreeGem;
    bool isCounting = false;
    Node::Ptr plusimg;
    Node::Ptr btnHeroShop, BackButton;
    std::array<Node::Ptr, 2> btnBuy, btnInfo;
    ShopGame* game = nullptr;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void BuyHero(int id);
    void BtnInfo(int idHero);
    void closeBtn();
    void BackBtn();
    void BuyGem(int id);
    void CheckSoldOut();
    void DisplayTime(float timeToDisplay);
    /// Leaves the gem shop for the hero shop (the way in from the home screen).
    void OpenHeroShop();

    /// Shows the gem shop (the home screen's shop button, the ticket popup, the hero shop).
    void Open();
    bool IsOpen() const;

    /// The form "DayTake" is written in: the whole date as yyyymmdd.
    static int32_t DayStamp(DateTime day);
    /// Whether the gift stored as `dayTake` was taken on `today`. Earlier saves stored the day
    /// of the month alone (1 to 31): such a value counts as today when the day matches, so an
    /// update never hands out a second gift on the same day.
    static bool TakenToday(int32_t dayTake, DateTime today);

    void ListNodePaths(NodePathList& out) const;

private:
    static inline ShopGem* current_ = nullptr;
    void ShowGiftTaken(bool taken);
    Routine Countdown();
    RoutineId countdown_ = 0;
};

}  // namespace ma
