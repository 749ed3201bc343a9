/*
 * Gives the game's moments their event names and parameters and hands them to whichever analytics
 * service is in use. The level and gem methods build parameters and pass through LogEvent or
 * SetUserProperty, which look the service up on each call, so a replacement takes effect at once.
 * Nothing is stored here between reports; the stage number comes from StaticData at the moment of
 * the call.
 */
#include "telemetry/analytics_controller.h"

#include "core/static_data.h"
#include "engine/engine.h"

namespace ma {

namespace {
// Not owned: whoever installs a service must keep it alive until it is replaced or removed.
IAnalyticsService* g_installed = nullptr;
}  // namespace

IAnalyticsService& analyticsService() {
    return g_installed ? *g_installed : gameContext().get<IAnalyticsService>();
}
void setAnalyticsService(IAnalyticsService* service) {
    g_installed = service;
}

std::string Parameter::valueText() const {
    // The variant holds just text or a 64-bit integer, so once the text case is ruled out the
    // std::get below cannot throw.
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return std::to_string(std::get<int64_t>(value));
}

// These texts are sent as the event's "source", so changing one changes the reported data, not
// just a label.
std::string_view NameOf(Spent_gem value) {
    switch (value) {
        case Spent_gem::Buy_Ticket:
            return "Buy_Ticket";
        case Spent_gem::Up_Hero:
            return "Up_Hero";
    }
    // Reached only by a number cast to the enumeration that matches no member.
    return "Unknown";
}

std::string_view NameOf(Earn_Gem value) {
    switch (value) {
        case Earn_Gem::Up_Rank:
            return "Up_Rank";
        case Earn_Gem::Win_PvP:
            return "Win_PvP";
        case Earn_Gem::End_Session:
            return "End_Session";
    }
    return "Unknown";
}

// The result serves as the event name itself, unlike the other two overloads, whose results are
// parameter values.
std::string_view NameOf(TypeOfMethod value) {
    switch (value) {
        case TypeOfMethod::earn_gem:
            return "earn_gem";
        case TypeOfMethod::spend_gem:
            return "spend_gem";
    }
    return "Unknown";
}

AnalyticsController& AnalyticsController::Instance() {
    static AnalyticsController controller;
    return controller;
}

std::string AnalyticsController::LevelNumberText() {
    // The stored level counts from 0, so level 0 is sent as "1".
    return std::to_string(StaticData::level + 1);
}

void AnalyticsController::SetUserProperty(const std::string& name, const std::string& property) {
    analyticsService().setUserProperty(name, property);
}

void AnalyticsController::LogEvent(const std::string& name, const Parameter& nameParameter) {
    // The braces make a one-element list, since the service accepts only lists.
    analyticsService().logEvent(name, {nameParameter});
}

void AnalyticsController::LogEvent(const std::string& name,
                                   const std::vector<Parameter>& nameParameter) {
    analyticsService().logEvent(name, nameParameter);
}

void AnalyticsController::EarnCoin(const std::string& value) {
    // Reports the source of the coins only; the balance is not touched here.
    LogEvent("Video_Ad", {Parameter("stage", LevelNumberText()), Parameter("source", value)});
}

void AnalyticsController::SpendGem(Spent_gem spentOn, int value, TypeOfMethod type) {
    // With the default type, Up_Hero and 50 send "spend_gem" with source "Up_Hero" and the integer
    // amount 50. The type alone picks the event name, so passing earn_gem here would file the
    // spending as income.
    LogEvent(std::string(NameOf(type)), {Parameter("source", std::string(NameOf(spentOn))),
                                         Parameter("amount", int64_t{value})});
}

void AnalyticsController::EarnGem(Earn_Gem earnOn, int value, TypeOfMethod type) {
    LogEvent(std::string(NameOf(type)), {Parameter("source", std::string(NameOf(earnOn))),
                                         Parameter("amount", int64_t{value})});
}

void AnalyticsController::LogLevelStart() {
    // The event and the user property both read the current level, so it must be set before this
    // call.
    LogEvent("Start", Parameter("stage", LevelNumberText()));
    SetUserProperty("stage_user", LevelNumberText());
}

void AnalyticsController::LogLevelVictory() {
    LogEvent("Victory", Parameter("stage", LevelNumberText()));
}

void AnalyticsController::LogLevelDefeated() {
    LogEvent("Defeated", Parameter("stage", LevelNumberText()));
}

void AnalyticsController::LogEnterPvP() {
    LogEvent("PvP", Parameter("stage", LevelNumberText()));
}

void AnalyticsController::LogHeroBought(int heroId) {
    // The id goes out as text, unlike the gem amounts, which are sent as integers.
    LogEvent("Hero", Parameter("Hero", std::to_string(heroId)));
}

void AnalyticsController::SetAdUserTier(const std::string& tier) {
    SetUserProperty("ad_user", tier);
}

}  // namespace ma
