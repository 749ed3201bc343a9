#pragma once
// What the game needs from an analytics service: typed events and text user properties. The
// game never observes a result, so delivery is entirely the service's concern.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/game_context.h"

namespace ma {

/// One event parameter: a name and either a text or a 64-bit integer value.
struct Parameter {
    std::string name;
    std::variant<std::string, int64_t> value;

    Parameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    Parameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    Parameter(std::string n, int64_t v) : name(std::move(n)), value(v) {}
    Parameter(std::string n, int v) : name(std::move(n)), value(int64_t{v}) {}

    /// The value as text (integers in decimal), the form the event journal keeps.
    std::string valueText() const;
};

/// The analytics backend the game reports to; the local one is the analytics sink.
class IAnalyticsService {
public:
    virtual ~IAnalyticsService() = default;
    virtual void logEvent(const std::string& name, const std::vector<Parameter>& parameters) = 0;
    virtual void setUserProperty(const std::string& name, const std::string& value) = 0;
};

/// No analytics service: every report is dropped.
class NullAnalyticsService : public IAnalyticsService {
public:
    void logEvent(const std::string&, const std::vector<Parameter>&) override {}
    void setUserProperty(const std::string&, const std::string&) override {}
};

template <>
struct NullService<IAnalyticsService> {
    using type = NullAnalyticsService;
};

/// The service in use: the one set with setAnalyticsService, else the one of the game
/// context (the local analytics sink in the game), else none.
IAnalyticsService& analyticsService();
/// Puts a service in front of the game context's (tests); nullptr removes it again.
void setAnalyticsService(IAnalyticsService* service);

}  // namespace ma
