#pragma once
// The local analytics service: every event and user property becomes one JSON line in
// analytics.jsonl in the data folder (none when the game runs without one) and an entry of
// the event journal the driver reads.
#include <fstream>
#include <string>

#include "telemetry/analytics_service.h"

namespace ma {

/// Analytics backend that writes a line per report and fills the event journal.
class AnalyticsSink : public IAnalyticsService {
public:
    static AnalyticsSink& shared();

    void logEvent(const std::string& name, const std::vector<Parameter>& parameters) override;
    void setUserProperty(const std::string& name, const std::string& value) override;

    /// The file lines go to for the running engine ("" without a data folder).
    static std::string filePath();

private:
    void appendLine(const std::string& line);
    std::string openPath_;
    std::ofstream file_;
};

}  // namespace ma
