// The hero shop and the gem shop over a recording stand-in of the battle controller: what a
// player sees on the buttons and entries, what is saved, and what is reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "battle/hero_damage.h"
#include "core/event_journal.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/ui_hit_test.h"
#include "screens/screen_seams.h"
#include "shop/hero_list.h"
#include "shop/shop_save.h"
#include "shop/shop_screens.h"

namespace ma::test {
namespace {

// The value the damage tests expect once a result no longer fits a 32-bit integer: it stops here
// instead of wrapping round to a negative number.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Stands in for the battle controller by counting calls. The flag is written and read through the
// same member, so a shop that asks ShopIsOpen gets back what was last set by either shop or by the
// test.
struct FakeShopGame : ShopGame {
    int heroBuilds = 0;
    int hintHidden = 0;
    bool open = false;
    void OnCreateHero() override { ++heroBuilds; }
    void SetShopIsOpen(bool o) override { open = o; }
    bool ShopIsOpen() const override { return open; }
    void HideHintHand() override { ++hintHidden; }
};

/// Rewarded videos whose callbacks the test runs when it likes.
struct DeferredAds : ScreenAds {
    // Each pair holds the earned callback first and the closed callback second, in the order of
    // the requests. Nothing runs by itself, so several videos can be pending at once, which
    // LocalScreenAds cannot show because it answers within the press.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> requests;
    void ShowVideoAds(std::function<void()> earned, std::function<void()> closed) override {
        requests.emplace_back(std::move(earned), std::move(closed));
    }
    void ShowInterstitial() override {}
};

/// Counts the OnChangeText messages.
struct ChangeTextCounter : IMessageHandle {
    int count = 0;
    void Handle(const Message& m) override {
        if (m.type == TeeMessageType::OnChangeText) ++count;
    }
};

// Ids equal positions here, so one index serves for Entry(i), keys::Hero(i) and the sprite names.
// Prices 300 and 350 are the thresholds the purchase cases test one gem below, at and above; the
// last entry covers the unreleased state.
const char* kList = R"({"heroItems":[
  {"id":0,"name":"Rowan","price":0,"skill":"Strikes the nearest foe.","isComming":false},
  {"id":1,"name":"Sable","price":300,"skill":"Fans the fire.","isComming":false},
  {"id":2,"name":"Thornbeard","price":350,"skill":"Wraps in bark.","isComming":false},
  {"id":3,"name":"Coming soon","price":0,"skill":"On the road.","isComming":true}]})";

class ShopTest : public ::testing::Test {
protected:
    // The clock starts at a fixed moment because the gift tests depend on it: the day is saved as
    // 20261223 and midnight is 14 hours away.
    ShopTest() : eng(EngineOptions{.now = DateTime::parse("2026-12-23T10:00:00")}) {}
    ~ShopTest() override { s = {}; }
    void SetUp() override {
        StaticData::Reset();
        localScreenAds() = LocalScreenAds{};
        setScreenAds(&localScreenAds());
        EventJournal::instance().clear();
        MessageManager::Ensure()->AddSubcriber(TeeMessageType::OnChangeText, &changes);
    }
    // The bus and the advertisement setting hold plain pointers to objects that end with the test,
    // so both are detached here. The bus may already be gone, hence the check. Clearing the
    // advertisements also drops the local provider that one test installs.
    void TearDown() override {
        if (auto* bus = MessageManager::Instance())
            bus->RemoveSubcriber(TeeMessageType::OnChangeText, &changes);
        setScreenAds(nullptr);
    }
    // Tests that need a certain save at the start set their keys before calling this. The short
    // run of frames lets the new nodes start up before anything is opened or tapped.
    void Build() {
        plus = Node::createUi("ShopButton", {150, 150});
        s = BuildShopScreens(eng.world(), game, kList, plus);
        Tick(0.1f);
    }
    void Tick(float seconds) {
        // Rounds to the nearest whole frame at 60 per second and runs at least one: 0.1 s gives
        // 6.5, cut to 6 frames, and 1.1 s gives 66. A tiny duration still advances the world once.
        int frames = std::max(1, static_cast<int>(seconds * 60.f + 0.5f));
        for (int i = 0; i < frames; ++i) eng.tick(1 / 60.f);
    }
    /// A player's touch on the node's centre; returns the node that took the click.
    Node* Tap(const Node::Ptr& n) {
        // A touch goes to whatever lies at the point, so tapping a hidden node could press
        // something else. This check reports that as a failure of the test rather than leaving a
        // puzzling result later.
        EXPECT_TRUE(n && n->activeInHierarchy()) << (n ? n->name : "null") << " is not shown";
        Vec2 p = n->canvasCenter();
        UiPointer ptr;
        ptr.press(eng.world(), p);
        // One frame passes between press and release, as with a real finger. Both use the same
        // point, so the touch counts as a click and not as a drag.
        eng.tick(1 / 60.f);
        return ptr.release(eng.world(), p);
    }
    // A missing node counts as not shown, and so does one whose parent is hidden. Tests that care
    // about a node's own switch ask activeSelf instead.
    static bool Shown(const Node::Ptr& n) { return n && n->activeInHierarchy(); }
    void OpenHeroShop() {
        s.shop->Open();
        Tick(0.1f);
    }
    HeroItem& Entry(size_t i) { return *s.shop->list.at(i); }
    // Tap takes a shared pointer, so the entry's node is turned back into one that shares
    // ownership with the existing holders.
    Node::Ptr EntryNode(size_t i) { return Entry(i).node()->shared_from_this(); }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (auto& e : EventJournal::instance().analytics) names.push_back(e.name);
        return names;
    }

    // The stand-ins outlive the engine: the shops call them as the world takes them down.
    FakeShopGame game;
    ChangeTextCounter changes;
    Engine eng;
    ShopScreens s;
    Node::Ptr plus;
};

// No key is set beforehand, so everything checked here comes from building and opening the shop on
// an empty save, including the ownership of hero 0.
TEST_F(ShopTest, AFirstStartOwnsAndEquipsHeroZeroAtLevelOneWithUpgradePriceTen) {
    Build();
    OpenHeroShop();
    EXPECT_EQ(keys::Hero(0).get(), keys::kHeroOwned);
    ASSERT_EQ(s.shop->list.size(), 4u);
    // State 0 is a hero not owned, 1 one that is owned but not in use, and 2 the equipped one.
    EXPECT_EQ(Entry(0).state, 2);
    EXPECT_EQ(Entry(1).state, 0);
    EXPECT_EQ(Entry(2).state, 0);
    EXPECT_EQ(s.shop->choosingHero, &Entry(0));
    EXPECT_EQ(s.shop->textEquip->text, "Equiped");
    // colorBtn[1] goes with the "Equiped" label and colorBtn[0] with "Equip", so label and colour
    // must change together.
    EXPECT_EQ(s.shop->EquipBtn->color, s.shop->colorBtn[1].color);
    EXPECT_EQ(s.shop->textLevel->text, "Level 1");
    EXPECT_EQ(s.shop->textPrice->text, "10");
    EXPECT_EQ(keys::GemRequired.get(), 10);
    EXPECT_FALSE(Shown(s.shop->BuyBtn));
    EXPECT_TRUE(Shown(s.shop->UpgradeBtn));
    EXPECT_TRUE(Shown(Entry(0).BgEquip));
    EXPECT_FALSE(Shown(Entry(1).BgEquip));
    // Locked heroes show their outline in black behind a lock, with their price.
    EXPECT_EQ(Entry(1).ImgReview->color, Color(0, 0, 0, 1));
    EXPECT_TRUE(Shown(Entry(1).lockImg));
    EXPECT_EQ(Entry(1).textPrice->text, "300");
    EXPECT_EQ(Entry(0).ImgReview->color, Color::white());
    EXPECT_EQ(Entry(0).ImgReview->sprite, "hero_icon:0");
    EXPECT_TRUE(game.open) << "an open hero shop blocks the board";
}

TEST_F(ShopTest, ADetailPanelShowsTheDamageAndTheNextLevelsDamage) {
    Build();
    OpenHeroShop();
    // Without a configured factor the shop grows the damage by 2.3 per level.
    EXPECT_EQ(s.shop->textDame->text, "5");
    // The bracket holds the whole damage of the next level, not the gain: 5 x 2.3 = 11.5, floored
    // to 11, while the gain would be 6.
    EXPECT_EQ(s.shop->textDameNext->text, "(+11)");
    EXPECT_EQ(s.shop->textSkill->text, "Strikes the nearest foe.");
    EXPECT_EQ(s.shop->spriteReview->sprite, "hero:0");
    // The keys change while the shop is already open, so the tap below must read them afresh. The
    // level is one key shared by the heroes, which is why hero 1 shows level 3 without being
    // owned.
    keys::HeroUpgradeAttack.set(1.5f);
    keys::LevelHero.set(3);
    Tap(EntryNode(1));
    EXPECT_EQ(s.shop->textDame->text, "11");  // floor(1.5^2 * 5)
    EXPECT_EQ(s.shop->textDameNext->text, "(+16)");
    EXPECT_EQ(s.shop->textLevel->text, "Level 3");
    EXPECT_EQ(s.shop->spriteReview->sprite, "hero:1");
    EXPECT_EQ(s.shop->spriteReview->color, Color(0, 0, 0, 1)) << "not owned: a silhouette";
}

// At level 40 the damage would be 5 x 2.3^39, far past 32 bits. Both the current and the next
// figure must stop at the limit, the second being computed from a value already there.
TEST_F(ShopTest, AtLevelsPastTheIntegerRangeTheShownDamageStaysAtItsLargestValue) {
    keys::HeroUpgradeAttack.set(2.3f);
    keys::LevelHero.set(40);
    Build();
    OpenHeroShop();
    EXPECT_EQ(s.shop->textDame->text, std::to_string(kMax));
    EXPECT_EQ(s.shop->textDameNext->text, "(+" + std::to_string(kMax) + ")");
}

struct BuyCase {
    const char* name;
    int32_t gems;
    bool bought;
    int32_t gemsAfter;
};
class HeroShopBuy : public ShopTest, public ::testing::WithParamInterface<BuyCase> {};

// The hero is tapped first because the buy button acts on the chosen entry, and opening the shop
// chooses the equipped one. Comparing the ownership with c.bought lets one line check both
// outcomes.
TEST_P(HeroShopBuy, ThePriceInGemsBuysTheHeroAndLessOpensTheGemShop) {
    const BuyCase& c = GetParam();
    keys::Gem.set(c.gems);
    Build();
    OpenHeroShop();
    Tap(EntryNode(1));
    ASSERT_TRUE(Shown(s.shop->BuyBtn));
    EXPECT_EQ(s.shop->textPriceBuy->text, "300");
    Tap(s.shop->BuyBtn);
    EXPECT_EQ(keys::Gem.get(), c.gemsAfter);
    EXPECT_EQ(keys::Hero(1).get() == keys::kHeroOwned, c.bought);
    if (c.bought) {
        // Buying does not equip: the hero ends as owned, and the button offers "Equip".
        EXPECT_EQ(Entry(1).state, 1);
        EXPECT_TRUE(Shown(s.shop->EquipBtn));
        EXPECT_EQ(s.shop->textEquip->text, "Equip");
        EXPECT_FALSE(Shown(s.shop->BuyBtn));
        EXPECT_EQ(s.shop->textGem->text, std::to_string(c.gemsAfter));
        EXPECT_EQ(changes.count, 1);
        ASSERT_EQ(EventJournal::instance().analytics.size(), 1u);
        auto& e = EventJournal::instance().analytics[0];
        EXPECT_EQ(e.name, "Hero");
        ASSERT_EQ(e.params.size(), 1u);
        EXPECT_EQ(e.params[0], (std::pair<std::string, std::string>{"Hero", "1"}));
        EXPECT_TRUE(s.shop->IsOpen());
    } else {
        EXPECT_FALSE(s.shop->IsOpen());
        EXPECT_TRUE(s.shopGem->IsOpen());
        // The hero shop has closed and the gem shop has opened within one press. The flag must
        // come out true, or the board would take touches beneath the gem shop.
        EXPECT_TRUE(game.open);
        EXPECT_TRUE(EventJournal::instance().analytics.empty());
        EXPECT_EQ(changes.count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeroShopBuy,
                         ::testing::Values(BuyCase{"exactly_the_price", 300, true, 0},
                                           BuyCase{"one_more", 301, true, 1},
                                           BuyCase{"one_short", 299, false, 299},
                                           BuyCase{"none", 0, false, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// The price rises by 10 once, then by 20 a level until it reaches 100, where it stays. The name
// lists the prices actually paid, so the saved next price is one step ahead of them.
TEST_F(ShopTest, UpgradePricesStepTenTwentyFortySixtyEightyHundredHundred) {
    keys::Gem.set(1000);
    Build();
    OpenHeroShop();
    std::vector<int32_t> charged, levels;
    for (int i = 0; i < 7; ++i) {
        // The charge is measured as the difference in the balance, so it checks what was really
        // taken and not what the label said.
        const int32_t before = keys::Gem.get();
        Tap(s.shop->UpgradeBtn);
        charged.push_back(before - keys::Gem.get());
        levels.push_back(keys::LevelHero.get());
    }
    EXPECT_EQ(charged, (std::vector<int32_t>{10, 20, 40, 60, 80, 100, 100}));
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.shop->textPrice->text, "100");
    EXPECT_EQ(s.shop->textLevel->text, "Level 8");
    // The seven charges add up to 410, so the entry reads 590/100: gems left over the price of the
    // next level.
    EXPECT_EQ(Entry(0).textUpgrade->text, std::to_string(keys::Gem.get()) + "/100");
    EXPECT_EQ(game.heroBuilds, 7) << "every upgrade reaches the hero on the board";
    EXPECT_EQ(changes.count, 7);
    // Each upgrade reports the price of the next one.
    std::vector<std::string> amounts;
    for (auto& e : EventJournal::instance().analytics) {
        ASSERT_EQ(e.name, "spend_gem");
        ASSERT_EQ(e.params.size(), 2u);
        EXPECT_EQ(e.params[0], (std::pair<std::string, std::string>{"source", "Up_Hero"}));
        amounts.push_back(e.params[1].second);
    }
    EXPECT_EQ(amounts, (std::vector<std::string>{"20", "40", "60", "80", "100", "100", "100"}));
}

// A price of 95 is still under 100, so it takes a full step of 20 to 115, and 115 is charged in
// full: 905 - 115 = 790. From there the price returns to 100 and no longer grows.
TEST_F(ShopTest, AStepThatPassesTheLimitIsChargedOnceAndThenTheLimitHolds) {
    keys::Gem.set(1000);
    keys::LevelHero.set(5);
    keys::GemRequired.set(95);
    Build();
    OpenHeroShop();
    Tap(s.shop->UpgradeBtn);
    EXPECT_EQ(keys::Gem.get(), 905);
    EXPECT_EQ(keys::GemRequired.get(), 115);
    Tap(s.shop->UpgradeBtn);
    EXPECT_EQ(keys::Gem.get(), 790);
    EXPECT_EQ(keys::GemRequired.get(), 100);
}

// Nine gems are one short of the starting price of 10. The refusal must come before anything is
// written, so gems, level, the board's hero and the journal are all checked for being untouched.
TEST_F(ShopTest, TooFewGemsForAnUpgradeOpensTheGemShopAndSpendsNothing) {
    keys::Gem.set(9);
    Build();
    OpenHeroShop();
    Tap(s.shop->UpgradeBtn);
    EXPECT_EQ(keys::Gem.get(), 9);
    EXPECT_EQ(keys::LevelHero.get(), 1);
    EXPECT_TRUE(s.shopGem->IsOpen());
    EXPECT_FALSE(s.shop->IsOpen());
    EXPECT_EQ(game.heroBuilds, 0);
    EXPECT_TRUE(EventJournal::instance().analytics.empty());
}

TEST_F(ShopTest, EquippingSwapsTheEquippedMarkAndRebuildsTheBoardsHero) {
    keys::Hero(2).set(keys::kHeroOwned);
    Build();
    OpenHeroShop();
    Tap(EntryNode(2));
    EXPECT_EQ(s.shop->textEquip->text, "Equip");
    EXPECT_EQ(s.shop->EquipBtn->color, s.shop->colorBtn[0].color);
    Tap(s.shop->EquipBtn);
    EXPECT_EQ(keys::HeroUse.get(), 2);
    EXPECT_EQ(game.heroBuilds, 1);
    EXPECT_EQ(Entry(2).state, 2);
    EXPECT_EQ(Entry(0).state, 1);
    EXPECT_TRUE(Shown(Entry(2).BgEquip));
    EXPECT_FALSE(Shown(Entry(0).BgEquip));
    EXPECT_EQ(s.shop->textEquip->text, "Equiped");
    EXPECT_EQ(s.shop->EquipBtn->color, s.shop->colorBtn[1].color);
    // The equipped hero again, or a hero not owned: nothing happens.
    Tap(s.shop->EquipBtn);
    Tap(EntryNode(1));
    // Calls the handler directly because the refusal of a hero not owned has to sit in the method
    // itself, whatever the button happens to show.
    s.shop->OnEquipBtn();
    EXPECT_EQ(keys::HeroUse.get(), 2);
    EXPECT_EQ(game.heroBuilds, 1);
    // A later visit starts on the equipped hero.
    s.shop->BackBtn();
    // Hero 1 was the last one tapped, so finding hero 2 chosen proves that opening resets the
    // choice to the equipped hero instead of keeping the old one.
    OpenHeroShop();
    EXPECT_EQ(s.shop->choosingHero, &Entry(2));
    EXPECT_EQ(s.shop->textEquip->text, "Equiped");
}

TEST_F(ShopTest, TheComingSoonEntryHasNoButtonsAndNoDamage) {
    keys::Gem.set(1000);
    Build();
    OpenHeroShop();
    Tap(EntryNode(3));
    EXPECT_EQ(Entry(3).TextName->text, "Coming soon");
    EXPECT_FALSE(Shown(Entry(3).ImgReview));
    EXPECT_FALSE(Shown(Entry(3).lockImg));
    EXPECT_FALSE(Shown(Entry(3).BaseAtt));
    EXPECT_EQ(s.shop->textDame->text, "???");
    EXPECT_EQ(s.shop->textSkill->text, "On the road.");
    EXPECT_FALSE(Shown(s.shop->BuyBtn));
    EXPECT_FALSE(Shown(s.shop->EquipBtn));
    EXPECT_FALSE(Shown(s.shop->UpgradeBtn));
    EXPECT_EQ(s.shop->spriteReview->color, Color(0, 0, 0, 1));
    s.shop->OnBuyBtn();
    EXPECT_EQ(keys::Gem.get(), 1000);
}

// Hero 1 has price 300 and its own skill text in kList. The saved values must win in the entry as
// well as in the detail panel.
TEST_F(ShopTest, ConfiguredPricesAndSkillTextsReplaceTheListsOwn) {
    keys::HeroPrice(1, 0).set(120);
    keys::HeroSkillStringData(1, "").set("Configured text");
    Build();
    OpenHeroShop();
    EXPECT_EQ(Entry(1).price, 120);
    EXPECT_EQ(Entry(1).textPrice->text, "120");
    Tap(EntryNode(1));
    EXPECT_EQ(s.shop->textSkill->text, "Configured text");
}

// Text that cannot be parsed does not give an empty list: one entry for hero 0 remains, so the
// shop still has the hero a first start equips.
TEST(HeroList, AnUnreadableListStillOffersTheFirstHero) {
    auto list = ParseHeroList("{not json");
    ASSERT_EQ(list.heroItems.size(), 1u);
    EXPECT_EQ(list.heroItems[0].id, 0);
    EXPECT_FALSE(list.heroItems[0].isComming);
}

TEST(HeroList, TheShippedListHasThreeHeroesAndAComingSoonEntry) {
    auto list = ParseHeroList(BuiltInHeroList());
    // Stops the test at once when the list is too short, because the price checks at the end index
    // entries 1 and 2 directly.
    ASSERT_GE(list.heroItems.size(), 4u);
    int heroes = 0, coming = 0;
    for (size_t i = 0; i < list.heroItems.size(); ++i) {
        const auto& h = list.heroItems[i];
        if (h.isComming) {
            ++coming;
            continue;
        }
        ++heroes;
        // The shops use one number as both list position and hero id, so reordering the shipped
        // list would make an entry show or sell a different hero.
        EXPECT_EQ(h.id, static_cast<int>(i)) << "a hero's position is its id";
        EXPECT_FALSE(h.name.empty());
        EXPECT_FALSE(h.skill.empty());
    }
    EXPECT_GE(heroes, 3);
    EXPECT_GE(coming, 1);
    // The gem shop sells heroes 1 and 2 at its own prices; the hero shop asks the same.
    EXPECT_EQ(list.heroItems[1].price, ShopGem::kPriceHero1);
    EXPECT_EQ(list.heroItems[2].price, ShopGem::kPriceHero2);
}

// Gem shop --------------------------------------------------------------------------------

struct OfferCase {
    const char* name;
    int id;
    int32_t gems;
    bool bought;
    int32_t gemsAfter;
};
class GemShopOffer : public ShopTest, public ::testing::WithParamInterface<OfferCase> {};

// Runs the same limits as the hero shop's purchase, but through the offer cards, and checks that
// the closed hero shop keeps up: both its gem text and its entry's state change without a new
// visit.
TEST_P(GemShopOffer, TheShownPriceBuysTheHero) {
    const OfferCase& c = GetParam();
    keys::Gem.set(c.gems);
    Build();
    OpenHeroShop();  // the entries exist, as after any visit
    s.shop->BackBtn();
    s.shopGem->Open();
    Tick(0.1f);
    // Hero 0 is not on offer, so card 0 sells hero 1 and card 1 sells hero 2.
    const size_t card = static_cast<size_t>(c.id - 1);
    Tap(s.shopGem->btnBuy[card]);
    // With too few gems the content scrolls over several frames. These 36 frames let it arrive, so
    // that the exact position can be compared below.
    Tick(0.6f);
    EXPECT_EQ(keys::Gem.get(), c.gemsAfter);
    EXPECT_EQ(keys::Hero(c.id).get() == keys::kHeroOwned, c.bought);
    EXPECT_EQ(Shown(s.shopGem->listBuyHero[card]), !c.bought);
    EXPECT_EQ(s.shop->textGem->text, std::to_string(c.gemsAfter));
    if (c.bought) {
        EXPECT_EQ(Entry(static_cast<size_t>(c.id)).state, 1) << "the hero shop's entry follows";
        EXPECT_FLOAT_EQ(s.shopGem->content->position.y, 0);
    } else {
        EXPECT_FLOAT_EQ(s.shopGem->content->position.y, -ShopGem::kContentScroll)
            << "the gem offers scroll into view";
    }
    EXPECT_TRUE(EventJournal::instance().analytics.empty()) << "the gem shop reports nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, GemShopOffer,
                         ::testing::Values(OfferCase{"hero1_exactly_300", 1, 300, true, 0},
                                           OfferCase{"hero1_299", 1, 299, false, 299},
                                           OfferCase{"hero1_301", 1, 301, true, 1},
                                           OfferCase{"hero2_exactly_350", 2, 350, true, 0},
                                           OfferCase{"hero2_349", 2, 349, false, 349}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ShopTest, TappingAnOfferCardBuysLikeItsPriceButton) {
    keys::Gem.set(300);
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    // The click must be taken by the card node itself. If another node at the card's centre took
    // it, the purchase could succeed without the card's own handler being tested.
    EXPECT_EQ(Tap(s.shopGem->listBuyHero[0]), s.shopGem->listBuyHero[0].get());
    EXPECT_EQ(keys::Hero(1).get(), keys::kHeroOwned);
    EXPECT_EQ(keys::Gem.get(), 0);
}

// The hero shop has hero 1 chosen with its buy button showing when the gem shop sells that same
// hero, so its picture of the save is out of date until the player returns.
TEST_F(ShopTest, AHeroSoldInTheGemShopIsNotChargedAgainByAStaleBuyButton) {
    keys::Gem.set(700);
    Build();
    OpenHeroShop();
    Tap(EntryNode(1));
    ASSERT_TRUE(Shown(s.shop->BuyBtn));
    s.shopGem->Open();  // over the hero shop, from its gem button
    Tick(0.1f);
    Tap(s.shopGem->btnBuy[0]);
    EXPECT_EQ(keys::Gem.get(), 400);
    Tap(s.shopGem->BackButton);
    EXPECT_TRUE(s.shop->IsOpen());
    EXPECT_TRUE(Shown(s.shop->transaction)) << "the bar stays for the hero shop";
    EXPECT_FALSE(Shown(s.shop->BuyBtn));
    // Plays a press that still reaches the old button. Ownership has to be checked again in the
    // handler: 700 - 300 = 400 must not become 100.
    s.shop->OnBuyBtn();
    EXPECT_EQ(keys::Gem.get(), 400);
}

struct SoldOutCase {
    const char* name;
    bool own1, own2;
    bool card0, card1, soldOut;
};
class GemShopSoldOut : public ShopTest, public ::testing::WithParamInterface<SoldOutCase> {};

// The ownership is saved before the shop is built, so this covers how the shelf looks on opening.
// The four cases are all combinations of the two heroes, and just the last shows the sold-out
// text.
TEST_P(GemShopSoldOut, OwnedHeroesLeaveTheShelfAndBothOwnedShowSoldOut) {
    const SoldOutCase& c = GetParam();
    if (c.own1) keys::Hero(1).set(keys::kHeroOwned);
    if (c.own2) keys::Hero(2).set(keys::kHeroOwned);
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    EXPECT_EQ(Shown(s.shopGem->listBuyHero[0]), c.card0);
    EXPECT_EQ(Shown(s.shopGem->listBuyHero[1]), c.card1);
    EXPECT_EQ(Shown(s.shopGem->soldOutText), c.soldOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, GemShopSoldOut,
                         ::testing::Values(SoldOutCase{"none", false, false, true, true, false},
                                           SoldOutCase{"first", true, false, false, true, false},
                                           SoldOutCase{"second", false, true, true, false, false},
                                           SoldOutCase{"both", true, true, false, false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Here the last hero is bought while the shop is open, with exactly its price in gems. The text
// must appear right after the purchase, without closing and reopening.
TEST_F(ShopTest, BuyingTheSecondHeroWhenTheFirstIsOwnedShowsSoldOut) {
    keys::Hero(1).set(keys::kHeroOwned);
    keys::Gem.set(350);
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    Tap(s.shopGem->btnBuy[1]);
    EXPECT_TRUE(Shown(s.shopGem->soldOutText));
}

TEST_F(ShopTest, TheInfoPopupShowsTheOfferedHero) {
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    Tap(s.shopGem->btnInfo[1]);
    EXPECT_TRUE(Shown(s.shopGem->PopUpInfo));
    EXPECT_EQ(s.shopGem->infoDame->text, "5");
    EXPECT_EQ(s.shopGem->heroImg->sprite, "hero:2");
    // The popup has texts of its own: for hero 2 it does not show "Wraps in bark." from the hero
    // list. Button i describes hero i + 1, as with the offer cards.
    EXPECT_EQ(s.shopGem->infoSkill->text, "Tăng máu quân nhiều máu nhất");
    s.shopGem->closeBtn();
    EXPECT_FALSE(Shown(s.shopGem->PopUpInfo));
    Tap(s.shopGem->btnInfo[0]);
    EXPECT_EQ(s.shopGem->heroImg->sprite, "hero:1");
    EXPECT_EQ(s.shopGem->infoSkill->text, "Tăng sát thương quân mạnh nhất");
}

TEST_F(ShopTest, AnOpenShopBlocksTheBoardUntilTheLastShopCloses) {
    Build();
    EXPECT_FALSE(game.open);
    s.shopGem->Open();
    Tick(0.1f);
    EXPECT_TRUE(game.open);
    EXPECT_EQ(game.hintHidden, 1);
    ASSERT_NE(s.shopGem->plusimg, nullptr);
    // Asks for the sign's own switch. Shown would also be false if a parent were hidden, and would
    // then pass for the wrong reason.
    EXPECT_FALSE(s.shopGem->plusimg->activeSelf())
        << "the plus sign hides while the gem shop is open";
    Tap(s.shopGem->btnHeroShop);
    EXPECT_TRUE(s.shop->IsOpen());
    EXPECT_FALSE(s.shopGem->IsOpen());
    EXPECT_TRUE(game.open) << "the hero shop took over";
    Tap(s.shop->BackButton);
    EXPECT_FALSE(game.open);
    EXPECT_FALSE(Shown(s.shop->transaction));
    EXPECT_TRUE(s.shopGem->plusimg->activeSelf());
    // Closing by other means clears the flag too.
    s.shopGem->Open();
    Tick(0.1f);
    // Hides the node without going through the shop's back handler. The flag must still clear, so
    // clearing it has to hang on the node being switched off; otherwise the board would stay
    // blocked.
    s.shopGem->node()->setActive(false);
    EXPECT_FALSE(game.open);
}

// The daily gift ----------------------------------------------------------------------------

struct GiftCase {
    const char* name;
    LocalScreenAds::Answer answer;
    int32_t gemsAfter;
    bool taken;
};
class DailyGift : public ShopTest, public ::testing::WithParamInterface<GiftCase> {};

// The balance starts at 5, so a gift gives 35 and the other answers leave 5. A video closed early
// or failing must also leave the day unsaved, so that the player can try again the same day.
TEST_P(DailyGift, OnlyAnEarnedAdvertisementGivesThirtyGems) {
    const GiftCase& c = GetParam();
    keys::Gem.set(5);
    localScreenAds().rewarded = c.answer;
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    ASSERT_TRUE(Shown(s.shopGem->freeText));
    Tap(s.shopGem->btnFreeGem);
    EXPECT_EQ(localScreenAds().rewardedRequests, 1);
    EXPECT_EQ(keys::Gem.get(), c.gemsAfter);
    // The day is saved as year, month and day in one number; -1 means no gift was ever taken.
    EXPECT_EQ(keys::DayTake.get(), c.taken ? 20261223 : -1);
    EXPECT_EQ(Shown(s.shopGem->imgv), c.taken);
    EXPECT_EQ(Shown(s.shopGem->imgAds), !c.taken);
    EXPECT_EQ(s.shop->textGem->text, std::to_string(c.gemsAfter));
    // A lower bound, since opening and refreshing may send messages too; what matters is that a
    // gift adds at least one more than a refused video.
    EXPECT_GE(changes.count, c.taken ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DailyGift,
    ::testing::Values(GiftCase{"earned", LocalScreenAds::Answer::Earn, 35, true},
                      GiftCase{"closed_early", LocalScreenAds::Answer::Close, 5, false},
                      GiftCase{"failed", LocalScreenAds::Answer::Fail, 5, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ShopTest, ADoublePressGivesTheGiftOnceAndTheSecondAsksNoAdvertisement) {
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    Tap(s.shopGem->btnFreeGem);
    // The local advertisement answers within the first press, so the gift is already saved when
    // this second press comes, and it is turned away before any video is asked for.
    Tap(s.shopGem->btnFreeGem);
    EXPECT_EQ(keys::Gem.get(), 30);
    EXPECT_EQ(localScreenAds().rewardedRequests, 1);
    // Reopened the same day: taken, and still no advertisement.
    s.shopGem->BackBtn();
    s.shopGem->Open();
    Tick(0.1f);
    EXPECT_TRUE(Shown(s.shopGem->imgv));
    EXPECT_TRUE(s.shopGem->isCounting);
    Tap(s.shopGem->btnFreeGem);
    EXPECT_EQ(localScreenAds().rewardedRequests, 1);
    EXPECT_EQ(keys::Gem.get(), 30);
}

TEST_F(ShopTest, TwoPressesWhileTheFirstVideoPlaysStillGiveOneGift) {
    DeferredAds ads;
    // Replaces the provider that SetUp installed, so the presses below leave their videos pending.
    setScreenAds(&ads);
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    Tap(s.shopGem->btnFreeGem);
    Tap(s.shopGem->btnFreeGem);
    // Both presses get through because no gift is saved until a video is earned. The check at the
    // button cannot stop the second one, so the earned callback has to look at the saved day
    // again; without that the balance would be 60.
    ASSERT_EQ(ads.requests.size(), 2u);
    for (auto& [earned, closed] : ads.requests) {
        earned();
        closed();
    }
    EXPECT_EQ(keys::Gem.get(), 30);
}

TEST_F(ShopTest, AfterTheGiftTheCountdownShowsTheTimeToMidnight) {
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    Tap(s.shopGem->btnFreeGem);
    Tick(1.1f);
    EXPECT_TRUE(Shown(s.shopGem->timerText));
    EXPECT_FALSE(Shown(s.shopGem->freeText));
    // At 10:00:00 midnight is 14 hours off, so a second or so later the text has dropped to 13:59
    // and some seconds. The seconds are left out because they depend on how many frames have run.
    EXPECT_EQ(s.shopGem->timerText->text.substr(0, 5), "13:59");
    // Past midnight the gift is on offer again.
    calendar().set(*DateTime::parse("2026-12-24T00:00:01"));
    // Runs for more than a second so that the countdown gets to update after the jump and notice
    // the new day, with the shop left open.
    Tick(1.1f);
    EXPECT_TRUE(Shown(s.shopGem->freeText));
    EXPECT_FALSE(Shown(s.shopGem->imgv));
}

TEST_F(ShopTest, DisplayTimeFormatsHoursMinutesAndSeconds) {
    Build();
    // Comes to 18429 seconds. Hours are written without padding, minutes and seconds with two
    // digits.
    s.shopGem->DisplayTime(5 * 3600 + 7 * 60 + 9);
    EXPECT_EQ(s.shopGem->timerText->text, "5:07:09");
    s.shopGem->DisplayTime(59);
    EXPECT_EQ(s.shopGem->timerText->text, "0:00:59");
    // Set by hand because no gift was taken in this test; reaching zero must end the countdown.
    s.shopGem->isCounting = true;
    s.shopGem->DisplayTime(0);
    EXPECT_FALSE(s.shopGem->isCounting);
}

struct TakenCase {
    const char* name;
    int32_t dayTake;
    const char* today;
    bool taken;
};
class GiftTaken : public ::testing::TestWithParam<TakenCase> {};

TEST_P(GiftTaken, TheWholeDateDecidesAndAnEarlierSavesDayOfMonthIsRead) {
    const TakenCase& c = GetParam();
    EXPECT_EQ(ShopGem::TakenToday(c.dayTake, *DateTime::parse(c.today)), c.taken);
}

// The number 20261123 shares its last two digits with today but differs as a whole, so it does not
// count. A bare 23 is a day of the month from an earlier save and matches the 23rd, while 5 does
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GiftTaken,
    ::testing::Values(TakenCase{"never", -1, "2026-12-23T10:00:00", false},
                      TakenCase{"today", 20261223, "2026-12-23T23:59:59", true},
                      TakenCase{"yesterday", 20261222, "2026-12-23T00:00:00", false},
                      TakenCase{"same_day_last_month", 20261123, "2026-12-23T10:00:00", false},
                      TakenCase{"same_day_last_year", 20251223, "2026-12-23T10:00:00", false},
                      TakenCase{"earlier_save_same_day", 23, "2026-12-23T10:00:00", true},
                      TakenCase{"earlier_save_other_day", 5, "2026-12-23T10:00:00", false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ShopTest, AGiftTakenOnTheSameDayOfTheNextMonthIsGivenAgain) {
    keys::DayTake.set(20261123);
    keys::Gem.set(0);
    Build();
    s.shopGem->Open();
    Tick(0.1f);
    EXPECT_TRUE(Shown(s.shopGem->freeText));
    Tap(s.shopGem->btnFreeGem);
    EXPECT_EQ(keys::Gem.get(), 30);
}

// Hero damage ---------------------------------------------------------------------------------

struct DameCase {
    const char* name;
    float attack;
    int level;
    int32_t dame;
};
class HeroDamage : public ::testing::TestWithParam<DameCase> {};

// The damage is 5 x attack^(level - 1), floored: level 3 at 2.3 gives 5 x 5.29 = 26.45, so 26.
// Level 0 divides once and gives 2, and a factor of 1 stays at 5 however high the level.
TEST_P(HeroDamage, GrowsWithTheLevelAndNeverWraps) {
    const DameCase& c = GetParam();
    EXPECT_EQ(HeroDame(c.attack, c.level), c.dame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeroDamage,
    ::testing::Values(DameCase{"level1", 2.3f, 1, 5}, DameCase{"level2", 2.3f, 2, 11},
                      DameCase{"level3", 2.3f, 3, 26},
                      // 5 x 2.3^23 still fits a 32-bit integer; 5 x 2.3^24 does not.
                      DameCase{"level24_fits", 2.3f, 24,
                               static_cast<int32_t>(std::floor(std::pow(2.3f, 23.f) * 5.f))},
                      DameCase{"level25_saturates", 2.3f, 25, kMax},
                      DameCase{"level26_saturates", 2.3f, 26, kMax},
                      DameCase{"level1000_infinite", 2.3f, 1000, kMax},
                      DameCase{"slow_growth_level50", 1.5f, 50,
                               static_cast<int32_t>(std::floor(std::pow(1.5f, 49.f) * 5.f))},
                      DameCase{"slow_growth_level52", 1.5f, 52, kMax},
                      DameCase{"level0", 2.3f, 0, 2}, DameCase{"no_growth", 1.f, 90, 5}),
    [](const auto& i) { return std::string(i.param.name); });

// The limit applies to the product too: 1000000000 x 2.3 is past 2147483647 although the input
// fits. Not-a-number and negative values give 0; they must be caught before the cast, since
// converting a not-a-number to an integer is undefined in C++.
TEST(HeroDamageNext, TheNextLevelsDamageSaturatesToo) {
    EXPECT_EQ(HeroDameNext(5, 2.3f), 11);
    EXPECT_EQ(HeroDameNext(kMax, 2.3f), kMax);
    EXPECT_EQ(HeroDameNext(1000000000, 2.3f), kMax);
    EXPECT_EQ(SaturatedDame(std::nan("")), 0);
    EXPECT_EQ(SaturatedDame(-3.5), 0);
}

}  // namespace
}  // namespace ma::test

namespace ma::test {
namespace {

// Each call closes one layer, the topmost, and returns true if it did. False means nothing was
// open, so the caller can use the key for something else. Both shops are open here, with the popup
// over the gem shop.
TEST_F(ShopTest, TheBackKeyClosesThePopupThenTheGemShopThenTheHeroShop) {
    Build();
    EXPECT_FALSE(CloseTopShop());
    s.shop->Open();
    s.shopGem->Open();
    Tick(0.1f);
    s.shopGem->BtnInfo(1);
    EXPECT_TRUE(CloseTopShop());
    EXPECT_FALSE(Shown(s.shopGem->PopUpInfo));
    EXPECT_TRUE(s.shopGem->IsOpen());
    EXPECT_TRUE(CloseTopShop());
    EXPECT_FALSE(s.shopGem->IsOpen());
    EXPECT_TRUE(s.shop->IsOpen());
    EXPECT_TRUE(CloseTopShop());
    EXPECT_FALSE(s.shop->IsOpen());
    EXPECT_FALSE(game.open);
    EXPECT_FALSE(CloseTopShop());
}

}  // namespace
}  // namespace ma::test

namespace ma::test {
namespace {

/// The shops' writes against a save on disk.
class ShopSaveOnDisk : public ::testing::Test {
protected:
    // The folder name joins the process id with the line of the running test, so neither parallel
    // runs nor two tests of one run share a save.
    ShopSaveOnDisk()
        : dir_(std::filesystem::temp_directory_path() /
               ("ma-shop-save-" + std::to_string(getpid()) + "-" +
                std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()))),
          eng_(makeOptions(dir_)) {}
    ~ShopSaveOnDisk() override {
        // The error code overload keeps a failed clean-up from throwing out of the destructor,
        // which would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static EngineOptions makeOptions(const std::filesystem::path& dir) {
        // Clears the folder first, because a run that was killed may have left a save under the
        // same name, and its values would be loaded as if they were the test's own.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        EngineOptions o;
        o.dataDir = dir.string();
        return o;
    }
    // Must stay declared before eng_: members are initialised in this order, and the engine's
    // options are made from this path.
    std::filesystem::path dir_;
    Engine eng_;
};

TEST_F(ShopSaveOnDisk, APurchaseAnUpgradeAndTheGiftEachReachTheFileAsOneCommit) {
    keys::Gem.set(1000);
    // Read after the gems are set, so that a commit made by the set-up is not counted with the
    // purchases.
    const uint64_t start = store().commitCount();
    // One commit per action means an interruption cannot save half of it, such as gems spent
    // without the hero. The balance runs 1000 - 300 - 10 + 30 = 720.
    ASSERT_TRUE(shop_save::BuyHero(1, 300));
    EXPECT_EQ(store().commitCount(), start + 1) << "gems and ownership together";
    ASSERT_TRUE(shop_save::UpgradeHero(10, 20));
    EXPECT_EQ(store().commitCount(), start + 2) << "gems, level and next price together";
    shop_save::TakeDailyGift(30, 20261223);
    EXPECT_EQ(store().commitCount(), start + 3) << "gems and the day together";
    EXPECT_EQ(keys::Gem.get(), 720);
    EXPECT_EQ(keys::LevelHero.get(), 2);
    EXPECT_EQ(keys::GemRequired.get(), 20);
}

TEST(ShopSave, BalancesAndLevelsStayInsideWhatTheSaveKeeps) {
    Engine eng;
    // A gift on a nearly full balance is held at the largest balance the save keeps.
    keys::Gem.set(keys::Gem.hi - 10);
    shop_save::TakeDailyGift(30, 20261223);
    EXPECT_EQ(keys::Gem.get(), keys::Gem.hi);
    // At the highest level nothing more is bought and nothing is spent.
    keys::LevelHero.set(keys::LevelHero.hi);
    keys::Gem.set(500);
    // 500 gems would cover the price of 100, so the level alone is the reason for the refusal.
    EXPECT_FALSE(shop_save::UpgradeHero(100, 100));
    EXPECT_EQ(keys::Gem.get(), 500);
    EXPECT_EQ(keys::LevelHero.get(), keys::LevelHero.hi);
    // A next price past the key's range is held at its end, not read back as the default.
    keys::LevelHero.set(5);
    ASSERT_TRUE(shop_save::UpgradeHero(100, keys::GemRequired.hi + 5));
    EXPECT_EQ(keys::GemRequired.get(), keys::GemRequired.hi);
    // An owned hero is not sold twice; a negative price sells nothing.
    keys::Hero(2).set(keys::kHeroOwned);
    // A price of 0 is always affordable, so the refusal must come from the ownership. Below, hero
    // 1 is not owned, and a price of -5 would add gems if it were simply subtracted.
    EXPECT_FALSE(shop_save::BuyHero(2, 0));
    EXPECT_FALSE(shop_save::BuyHero(1, -5));
    // The 500 gems less the one upgrade that succeeded; the refused calls took and gave nothing.
    EXPECT_EQ(keys::Gem.get(), 400);
}

}  // namespace
}  // namespace ma::test
