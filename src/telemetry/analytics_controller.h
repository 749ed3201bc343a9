#pragma once
// The game's analytics vocabulary: turns the game's enumerations and moments into the event
// names, parameters and user properties the reports are keyed on.
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/analytics_service.h"

namespace ma {

/// Sources of gem spending (only these members are ever sent).
enum class Spent_gem { Buy_Ticket = 5, Up_Hero = 6 };
/// Sources of gem income.
enum class Earn_Gem { Up_Rank = 0, Win_PvP = 1, End_Session = 2 };
/// Kind of currency movement; the member's name is the event name.
enum class TypeOfMethod { earn_gem = 1, spend_gem = 3 };

std::string_view NameOf(Spent_gem value);
std::string_view NameOf(Earn_Gem value);
std::string_view NameOf(TypeOfMethod value);

/// Stateless wrapper every screen calls to report play to the analytics service.
class AnalyticsController {
public:
    static AnalyticsController& Instance();

    void SetUserProperty(const std::string& name, const std::string& property);
    void LogEvent(const std::string& name, const Parameter& nameParameter);
    void LogEvent(const std::string& name, const std::vector<Parameter>& nameParameter);

    /// "Video_Ad" with "stage" and "source" = value ("BuyMonster", "BuyWarrior",
    /// "ExtraCash", "MultipleCoin").
    void EarnCoin(const std::string& value);
    /// Event named after `type` with "source" = the name of `spentOn` and "amount".
    void SpendGem(Spent_gem spentOn, int value, TypeOfMethod type = TypeOfMethod::spend_gem);
    /// Event named after `type` with "source" = the name of `earnOn` and "amount".
    void EarnGem(Earn_Gem earnOn, int value, TypeOfMethod type = TypeOfMethod::earn_gem);

    // The rest of the event catalogue, so every caller sends the same names ------------------
    /// "Start" with "stage", and the user property "stage_user" (PVE level set-up only).
    void LogLevelStart();
    /// "Victory" with "stage" (a PVE level won).
    void LogLevelVictory();
    /// "Defeated" with "stage" (a PVE level lost, or a fight started with an empty board).
    void LogLevelDefeated();
    /// "PvP" with "stage" (PVP entered from the home screen, curtain closed).
    void LogEnterPvP();
    /// "Hero" with "Hero" = the hero id in decimal (a hero bought with gems).
    void LogHeroBought(int heroId);
    /// The "ad_user" tier ("tier2", "tier3", "tier4").
    void SetAdUserTier(const std::string& tier);

    /// The current level number as sent: StaticData::level + 1 in decimal.
    static std::string LevelNumberText();
};

}  // namespace ma
