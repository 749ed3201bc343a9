#pragma once
// The saved keys of the game, each with the one default every reader uses, so a module never
// spells a key or its default by hand. Keys built from a prefix and a number ("Price" + id)
// come from the small builder functions below.
//
// Every number read back is checked against the key's sane range: the store can be edited,
// and configuration and remote values arrive from outside. A value out of range is logged
// once and read as the key's default, so no balance, price or percent can turn negative or
// absurd through a stored value.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/date_time.h"

namespace ma::keys {

/// An integer key with its sane range (both ends included).
struct IntKey {
    std::string name;
    int32_t fallback = 0;
    int32_t lo = std::numeric_limits<int32_t>::min();
    int32_t hi = std::numeric_limits<int32_t>::max();
    int32_t get() const;
    /// For the few readers that name a default of their own.
    int32_t get(int32_t otherDefault) const;
    void set(int32_t value) const;
    bool inRange(int64_t value) const { return value >= lo && value <= hi; }
    /// Stores a value that came from outside (configuration, remote values): one out of range
    /// is logged with `source` and the default is stored instead.
    void setChecked(int64_t value, const std::string& source) const;
};

/// An integer 0/1 key: set when it reads 1, clear when 0 or absent.
struct FlagKey {
    std::string name;
    bool fallback = false;
    bool get() const;
    void set(bool value) const;
};

/// A float key with its sane range (both ends included; never infinite or not a number).
struct FloatKey {
    std::string name;
    float fallback = 0;
    float lo = -std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::max();
    float get() const;
    float get(float otherDefault) const;
    void set(float value) const;
    bool inRange(double value) const { return value >= lo && value <= hi; }
    void setChecked(double value, const std::string& source) const;
};

/// A text key (JSON texts, id lists).
struct TextKey {
    std::string name;
    std::string fallback;
    std::string get() const;
    void set(const std::string& value) const;
};

/// An amount (coins, a price) kept as decimal text: whole doubles up to the amount ceiling.
struct NumberTextKey {
    std::string name;
    double fallback = 0;
    /// Smallest sane value; below it (or not a number) reads as the default.
    double lo = 0;
    /// The stored value. A text that is not a number, or is below `lo`, reads as the default;
    /// one above the amount ceiling (even "inf", or too large for a double) reads as the
    /// ceiling, so a huge balance is never replaced by 0.
    double get() const;
    /// Stores the value saturated to lo..ceiling (a value that is not a number is refused).
    void set(double value) const;
};

/// A date-time kept as text; absent or unparsable reads as the current local time.
struct DateTimeKey {
    std::string name;
    DateTime get() const;
    void set(DateTime value) const;
};

// Progress and board -------------------------------------------------------------------------
inline const IntKey Level{"Level", 0, 0, 9999};
inline const TextKey DataYourChar{"DataYourChar", ""};
inline const TextKey CharUnlock{"CharUnlock", ""};
inline const IntKey MapUnlock{"MapUnlock", 0, 0, 1000};
inline const IntKey Start{"Start", 0, 0, 1};
inline const IntKey CreateFull{"CreateFull", -1, -1, 23};

// Coins and prices ---------------------------------------------------------------------------
inline const NumberTextKey Coin{"Coin", 0, 0};
/// Current price of a unit purchase; price id 0 is the range unit, 1 the melee unit.
NumberTextKey Price(int id);
/// The price as the game reads it: the stored value truncated toward zero. The HUD reads both
/// prices on every hit of a battle, so the parsed value is kept until the store changes.
double PriceValue(int id);
IntKey TimesBuy(int id);
TextKey RatioBuy(int id);
inline const FlagKey MulCoin{"MulCoin", false};
inline constexpr double kDefaultPrice = 160;
/// Lowest sane stored price: a price below one coin would make buying free or pay the player.
inline constexpr double kMinPrice = 1;

// Tutorial and unlock flags ------------------------------------------------------------------
inline const FlagKey DoneTutLv1{"DoneTutLv1", false};
inline const FlagKey DoneTutLv2{"DoneTutLv2", false};
inline const FlagKey DoneLevel1{"DoneLevel1", false};
inline const FlagKey DoneLevel2{"DoneLevel2", false};
inline const FlagKey DoneLevel9{"DoneLevel9", false};

// Settings (0 = on, 1 = off) -----------------------------------------------------------------
inline const IntKey Sound{"Sound", 0, 0, 1};
inline const IntKey Vibration{"Vibration", 0, 0, 1};

// Configuration written at boot --------------------------------------------------------------
inline const TextKey Monster{"Monster", ""};
inline const TextKey Logic{"Logic", ""};
inline const TextKey HeroConfig{"HeroConfig", ""};
inline const TextKey PowerRangeRank{"PowerRangeRank", ""};
inline const TextKey Data_Level{"Data_Level", ""};
inline const IntKey LevelShowAds{"LevelShowAds", 3, 0, 10000};
inline const IntKey DelayTimeFullAds{"DelayTimeFullAds", 60, 0, 86400};
/// 0 = the connectivity gate runs, 1 = it is skipped.
inline const IntKey CheckInternet{"CheckInternet", 0, 0, 1};
inline const FlagKey isPvPTurnedOn{"isPvPTurnedOn", false};
inline const FloatKey stage1{"stage1", 2.f, 0.f, 100.f};
inline const FloatKey stage6win{"stage6win", 0.8f, 0.f, 100.f};
inline const FloatKey stage6normal{"stage6normal", 1.1f, 0.f, 100.f};
inline const IntKey stage1l{"stage1l", 70, 0, 100};
inline const IntKey stage11l{"stage11l", 50, 0, 100};
inline const IntKey stage21l{"stage21l", 33, 0, 100};
inline const IntKey stage31l{"stage31l", 20, 0, 100};
inline const FloatKey pricex{"pricex", 1.75f, 1.f, 10.f};
inline const IntKey BossDame{"BossDame", 120, 0, 10000};
/// Gem price of hero i; its default is the hero list's own price.
IntKey HeroPrice(int i, int listPrice);
/// Skill strength of hero i in percent: 15 for hero 1, 10 for hero 2, else 0.
IntKey HeroSkillData(int i);
TextKey HeroSkillStringData(int i, const std::string& listText);
inline const IntKey HeroUpgradePrice{"HeroUpgradePrice", 20, 0, 1000000};
/// The battle's hero damage reads this with 1.5; the hero shop reads it with
/// kHeroUpgradeAttackShopDefault. Boot writes it, so both defaults only matter before then.
inline const FloatKey HeroUpgradeAttack{"HeroUpgradeAttack", 1.5f, 1.f, 10.f};
inline constexpr float kHeroUpgradeAttackShopDefault = 2.3f;
inline const IntKey UpgradePriceLimit{"UpgradePriceLimit", 100, 0, 1000000};
/// Upgrade price at hero level n (from 1): 10, 20, 40 for n = 1, 2, 3, else 0.
IntKey InitPrice(int n);
/// Opponent power range of rank tier j (Iron 0 ... Master 6); the upper bound is exclusive.
IntKey MinRank(int j);
IntKey MaxRank(int j);

// Heroes and gems ----------------------------------------------------------------------------
inline const IntKey Gem{"Gem", 0, 0, 2000000000};
inline const IntKey Shard{"Shard", 0, 0, 2000000000};
inline const IntKey LevelHero{"LevelHero", 1, 1, 10000};
/// Gem price of the next upgrade. The upgrade reads it with GemRequiredForUpgrade(); the
/// labels read it with the plain default 10.
inline const IntKey GemRequired{"GemRequired", 10, 0, 1000000};
int32_t GemRequiredForUpgrade();
/// 5 when hero id is owned.
IntKey Hero(int id);
inline constexpr int32_t kHeroOwned = 5;
inline const IntKey HeroUse{"HeroUse", 0, 0, 1000};
/// The day the free gems were taken: a day of the month in earlier saves, yyyymmdd now.
inline const IntKey DayTake{"DayTake", -1, -1, 99991231};

// Player versus player -----------------------------------------------------------------------
inline const TextKey PVPSAVELOAD{"PVPSAVELOAD", ""};
inline const FlagKey IsFirstLogin{"IsFirstLogin", true};
inline const DateTimeKey TimeLoadTicket{"TimeLoadTicket"};
inline const IntKey CountWatchAds{"CountWatchAds", 5, 0, 1000};
inline const TextKey RankAchived{"RankAchived", ""};

// Advertising and offline time ---------------------------------------------------------------
inline const IntKey Watch{"Watch", 0, 0, 2147483647};
inline const TextKey OfflineTime{"OfflineTime", ""};

}  // namespace ma::keys
