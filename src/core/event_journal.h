#pragma once
// What the game has reported to the outside during this run: analytics events and user
// properties, and the tracking bodies posted. The analytics sink and the tracking poster
// write here; the driver's `events` command reads and clears it.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ma {

struct AnalyticsEventRecord {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
};

class EventJournal {
public:
    static EventJournal& instance() {
        static EventJournal j;
        return j;
    }
    std::vector<AnalyticsEventRecord> analytics;
    std::map<std::string, std::string> properties;
    std::vector<std::string> trackingBodies;  ///< compact JSON texts, in the order posted

    void clear() {
        analytics.clear();
        properties.clear();
        trackingBodies.clear();
    }
};

}  // namespace ma
